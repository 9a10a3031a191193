#pragma once
// "权限管理": users and doors picked, one time segment, allowed or forbidden,
// with or without uploading the affected controllers.
#include <QDialog>
#include <QList>
#include <functional>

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

    // The action buttons: the selection check and the question; the changes
    // (and upload) to run under the guard, or nothing when they ended it.
    std::function<void()> bt1Click();  // "允许 并 上传"
    std::function<void()> bt13Click(); // "允许"
    std::function<void()> bt7Click();  // "禁止"
    std::function<void()> bt14Click(); // "禁止并上传"
    TUserPicker* users() const { return m_users; }
    TPickLists* doors() const { return m_doors; }
    QComboBox* segments() const { return cbb1; }
    QComboBox* zones() const { return cbbAreas; }
    QProgressBar* progress() const { return rg1; }
    QPushButton* button(const char* name) const;

private:
    // Allows the users on the doors with the segment; the rows not saved.
    int allow(const QList<int>& users, const QList<int>& doors, int segment, bool withProgress);
    // Removes the users' rows of the segment on the doors; the rows removed.
    int forbid(const QList<int>& users, const QList<int>& doors, int segment, bool withProgress);
    // question: a template with the user and door counts as "%d".
    std::function<void()> changePrivileges(bool allowing, bool withUpload, const QString& question);
    // Connects an action button (ConnectGuarded); the progress bar is hidden
    // again however the action ends.
    void connectAction(QPushButton* button, const std::function<std::function<void()>()>& steps);
    TUserPicker* m_users;
    TPickLists* m_doors;
    QComboBox* cbb1;
    QComboBox* cbbAreas;
    QProgressBar* rg1;
};
