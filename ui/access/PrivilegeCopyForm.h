#pragma once
// "复制权限": several cardholders get exactly the privileges of one source cardholder.
#include <QDialog>
#include <functional>

class QPushButton;
class QTableView;
class TPickRowsModel;
class TUserPicker;

class TfmPrivilegeCopyForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmPrivilegeCopyForm(QWidget* parent = nullptr);

    void ShowDialog();
    // What ShowDialog loads before it runs the dialog.
    void LoadLists();
    void bt7Click(); // ">" of the source
    void bt8Click(); // "<" of the source
    // "复制": the checks and the question; the copy and the upload to run
    // under the guard, or nothing when they ended it.
    std::function<void()> bt1Click();

    TUserPicker* users() const { return m_users; }
    TPickRowsModel* source() const { return m_source; }
    QTableView* sourceView() const { return gd1; }
    QPushButton* button(const char* name) const;

private:
    int sourceID() const;

    TUserPicker* m_users;
    TPickRowsModel* m_source;
    QTableView* gd1;
};
