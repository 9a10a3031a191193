#pragma once
// The users page: filters, the list of cardholders, its commands and the
// import of users from a workbook.
#include <functional>
#include <QWidget>
#include <memory>

#include "db/Records.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QTableView;
class TMainForm;
class TTextTableModel;
class TfmBatchConsumerModify;
class TfmCardFuzzyForm;
class TfmConsumerModifyForm;
struct TUserFilter;

namespace Ui {
class UsersPage;
}

class TUsersPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 20000;

    explicit TUsersPage(QWidget* parent = nullptr);
    ~TUsersPage() override;

    // The rows of the last query, grid row n being entry n.
    t_b_ConsumerRecordList Rows;

    void InitUserPage();
    void LoadUserList();
    void actBaseSet_Users_ClearExecute();
    void actBaseSet_Users_AddExecute();
    void actBaseSet_Users_ModifyExecute();
    void actBaseSet_Users_DeleteExecute();
    void actBaseSet_Users_BatchModifyExecute();
    void actBaseSet_Users_PrintExecute();
    void actBaseSet_Users_ExcelExecute();
    void N13Click();        // 卡号模糊查找
    void MenuItem9Click();  // 批量修改 所选定用户
    void Excel1Click();     // 从Excel导入用户

    // Page and popup commands by object name ("actBaseSet_Users_Add", "N13", ...).
    QAction* command(const QString& name) const;
    QTableView* grid() const;
    TTextTableModel* model() const { return m_model; }
    QComboBox* names() const;
    QComboBox* groups() const;
    QLineEdit* cardEdit() const;
    QMenu* popup() const { return m_popup; }
    // The cardholders of the selected rows, ascending.
    QList<t_b_ConsumerRecord> SelectedConsumers() const;
    // Hangs run on the command: enabled while exactly one row is selected,
    // run with that row's cardholder.
    void bindSingleRowCommand(const QString& name, std::function<void(const t_b_ConsumerRecord&)> run);

    TfmConsumerModifyForm* consumerForm();
    TfmBatchConsumerModify* batchForm();
    TfmCardFuzzyForm* fuzzyForm();

private:
    // A command; its page button (named "bt" and the rest of its name) triggers it.
    QAction* addCommand(const char* name, const QString& caption, void (TUsersPage::*slot)());
    // Reads the filter controls; false (shown) when the card text is wrong.
    bool readFilter(TUserFilter& f);
    void query(const class SqlText& where);
    void showRows();

    std::unique_ptr<Ui::UsersPage> ui;
    TTextTableModel* m_model;
    QMenu* m_popup;
    QList<QAction*> m_commands;
    TfmConsumerModifyForm* m_consumerForm = nullptr;
    TfmBatchConsumerModify* m_batchForm = nullptr;
    TfmCardFuzzyForm* m_fuzzyForm = nullptr;
};

// The summary text of an import.
QString ImportSummary(int records, int imported, const QString& rowList);
// "L1,L2," for the first 20 skipped rows, then how many more there are.
QString SkippedRowList(const QStringList& rows);
