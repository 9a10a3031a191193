#pragma once
// "权限管理": users and doors picked, one time segment, allowed or forbidden,
// with or without uploading the affected controllers.
#include <QDialog>

class QComboBox;
class QProgressBar;
class QPushButton;
class TPickLists;
class TUserPicker;

class TfmPrivilegeManagerForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmPrivilegeManagerForm(QWidget* parent = nullptr);

    void ShowDialog();
    void LoadLists();
    void LoadUserChoices();
    void LoadDoorChoices();
    // False (with the error shown) when no user or no door is chosen.
    bool CheckSelection();

    void bt1Click();  // "允许 并 上传"
    void bt13Click(); // "允许"
    void bt7Click();  // "禁止"
    void bt14Click(); // "禁止并上传"

    TUserPicker* users() const { return m_users; }
    TPickLists* doors() const { return m_doors; }
    QComboBox* segments() const { return cbb1; }
    QComboBox* zones() const { return cbbAreas; }
    QProgressBar* progress() const { return rg1; }
    QPushButton* button(const char* name) const;

private:
    // Allows the chosen users on the chosen doors with segment S; the rows not saved.
    int allow(int segment, bool withProgress);
    // Removes the chosen users' rows of segment S on the chosen doors; the rows removed.
    int forbid(int segment, bool withProgress);
    // question: a template with the user and door counts as "%d".
    void changePrivileges(bool allowing, bool withUpload, const QString& question);
    void runAction(QPushButton* button, const std::function<void()>& work);

    TUserPicker* m_users;
    TPickLists* m_doors;
    QComboBox* cbb1;
    QComboBox* cbbAreas;
    QProgressBar* rg1;
};
