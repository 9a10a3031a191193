/*
 * Lists cardholders in a grid and runs the commands on them. addCommand makes each command a
 * QAction, pairs it by name with a matching push button and keeps it in m_commands so command()
 * can find it. LoadUserList turns the department, card and name fields into a filter, query
 * fetches at most kMaxRows rows into Rows, and showRows fills both the grid model and the names
 * combo from Rows in the same order. SelectedConsumers indexes Rows with the selected grid rows,
 * so it reflects the last query. The dialogs are created on first use and reused, and the add,
 * modify, delete and batch commands reload the list once their dialog or question closes.
 */
#include "UsersPage.h"

#include "ui_UsersPage.h"

#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "BatchConsumerModify.h"
#include "CardFuzzyForm.h"
#include "CardText.h"
#include "ConsumerModifyForm.h"
#include "UserFilter.h"
#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/FormHelpers.h"
#include "common/ListExcel.h"
#include "common/ListPrint.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "common/TextTableModel.h"
#include "common/ComboItems.h"
#include "common/Utf16Text.h"
#include "common/WaitCursor.h"

#include "NumberedMessage.h"
#include "settings/PubData.h"

QString SkippedRowList(const QStringList& rows)
{
    // Lists at most 20 rows, each followed by a comma, then the count of the rest: 25 rows give 20
    // labels and 5 more.
    constexpr int kListed = 20;
    QString text;
    for (qsizetype i = 0; i < std::min<qsizetype>(rows.size(), kListed); ++i)
        text += rows[i] + QLatin1Char(',');
    if (rows.size() > kListed)
        text += EditionText("……另有%1条", "... and %1 more").arg(rows.size() - kListed);
    return text;
}

QString ImportSummary(int records, int imported, const QString& rowList)
{
    // The not-imported count is the difference, e.g. 10 records with 7 imported give 3.
    QString text = NumberedFormat(80, QStringLiteral("共有%d条记录，导入%d个用户，未导入记录：%d 条"), records, imported,
                                  records - imported);
    if (!rowList.isEmpty())
        text += QStringLiteral("\r\n\r\n") + rowList;
    return text;
}

TUsersPage::TUsersPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::UsersPage>())
    , m_model(new TTextTableModel(this))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("pnlUsers"));
    addCommand("actBaseSet_Users_Add", QStringLiteral("添加"), &TUsersPage::actBaseSet_Users_AddExecute);
    addCommand("actBaseSet_Users_Modify", QStringLiteral("修改"), &TUsersPage::actBaseSet_Users_ModifyExecute);
    addCommand("actBaseSet_Users_Delete", QStringLiteral("删除"), &TUsersPage::actBaseSet_Users_DeleteExecute);
    // Commands of other dialogs: enabled when a handler is bound to them.
    addCommand("actBaseSet_Users_AutoAdd", QStringLiteral("自动添加"), nullptr);
    addCommand("actBaseSet_Users_Loss", QStringLiteral("挂失"), nullptr);
    addCommand("actBaseSet_Users_Power", QStringLiteral("更改单用户权限"), nullptr);
    addCommand("actBaseSet_Users_BatchModify", QStringLiteral("批量修改"), &TUsersPage::actBaseSet_Users_BatchModifyExecute);
    addCommand("actBaseSet_Users_Print", QStringLiteral("打印"), &TUsersPage::actBaseSet_Users_PrintExecute);
    addCommand("actBaseSet_Users_Excel", EditionText("导出Excel", "Export to Excel"), &TUsersPage::actBaseSet_Users_ExcelExecute);
    addCommand("actBaseSet_Users_Inq", QStringLiteral("查询"), &TUsersPage::LoadUserList);
    addCommand("actBaseSet_Users_Clear", QStringLiteral("清空条件"), &TUsersPage::actBaseSet_Users_ClearExecute);

    SetupListView(ui->gd1Users, m_model);
    ui->gd1Users->horizontalHeader()->setStretchLastSection(true);
    // A double-click triggers the Modify command, so it runs the same guarded handler as its
    // button.
    connect(ui->gd1Users, &QTableView::doubleClicked, this,
            [this] { command(QStringLiteral("actBaseSet_Users_Modify"))->trigger(); });

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("pmUsers"));
    // Menu entries are commands too, so command() finds them; N15 reloads the list just as Inq
    // does.
    m_popup->addAction(addCommand("N13", QStringLiteral("卡号模糊查找"), &TUsersPage::N13Click));
    m_popup->addAction(addCommand("MenuItem9", QStringLiteral("批量修改 所选定用户"), &TUsersPage::MenuItem9Click));
    m_popup->addAction(addCommand("Excel1", EditionText("从Excel导入用户", "Import Users from Excel"), &TUsersPage::Excel1Click));
    m_popup->addAction(addCommand("N15", QStringLiteral("一次性读完"), &TUsersPage::LoadUserList));
    connect(ui->gd1Users, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(ui->gd1Users->viewport()->mapToGlobal(at)); });
}

TUsersPage::~TUsersPage() = default;

QTableView* TUsersPage::grid() const
{
    return ui->gd1Users;
}

QComboBox* TUsersPage::names() const
{
    return ui->cbbNames;
}

QComboBox* TUsersPage::groups() const
{
    return ui->cbbGroups;
}

QLineEdit* TUsersPage::cardEdit() const
{
    return ui->edtBaseSet_Users_CardNo;
}

QAction* TUsersPage::addCommand(const char* name, const QString& caption, void (TUsersPage::*slot)())
{
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    if (slot)
        connect(a, &QAction::triggered, this, [this, slot] { Guarded([this, slot] { (this->*slot)(); }); });
    else
        a->setEnabled(false);
    // The button is found by name: actBaseSet_Users_Add drops its first three letters and gains
    // bt, giving btBaseSet_Users_Add.
    if (auto* b = findChild<QPushButton*>(QStringLiteral("bt") + a->objectName().mid(3))) {
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // The button follows the action's enabled state on every change, and is set to it once
        // now.
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        b->setEnabled(a->isEnabled());
    }
    m_commands.append(a);
    return a;
}

QAction* TUsersPage::command(const QString& name) const
{
    // A linear search by object name; it returns nullptr when no command has that name.
    for (QAction* a : m_commands)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

TfmConsumerModifyForm* TUsersPage::consumerForm()
{
    // Created once with the page as parent and reused by every later call.
    if (!m_consumerForm)
        m_consumerForm = new TfmConsumerModifyForm(this);
    return m_consumerForm;
}

TfmBatchConsumerModify* TUsersPage::batchForm()
{
    if (!m_batchForm)
        m_batchForm = new TfmBatchConsumerModify(this);
    return m_batchForm;
}

TfmCardFuzzyForm* TUsersPage::fuzzyForm()
{
    if (!m_fuzzyForm)
        m_fuzzyForm = new TfmCardFuzzyForm(this);
    return m_fuzzyForm;
}

void TUsersPage::InitUserPage()
{
    // The headings follow the column order that showRows builds.
    m_model->setHeadings({QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("卡号"), QStringLiteral("考勤"),
                          QStringLiteral("倒班"), QStringLiteral("门禁"), QStringLiteral("起始日期"),
                          QStringLiteral("截止日期"), QStringLiteral("部门")});
    BLL->LoadGroupCache();
    ui->cbbGroups->clear();
    // The blank first item, with data 0, means no department filter.
    ui->cbbGroups->addItem(QString(), 0);
    for (const auto& g : BLL->GroupList.Items)
        ui->cbbGroups->addItem(g.GroupName, g.GroupID);
    ui->cbbGroups->setCurrentIndex(0);
    // Rows is emptied along with the grid, so selected row indexes do not point at records of an
    // earlier query.
    Rows.clear();
    m_model->clear();
}

bool TUsersPage::readFilter(TUserFilter& f)
{
    if (const int at = ui->cbbGroups->currentIndex(); at > 0) {
        f.byGroup = true;
        // Sub-departments match by path prefix with a trailing backslash: choosing A picks A and
        // A\B but not AB.
        const QString chosen = ui->cbbGroups->itemText(at) + QLatin1Char('\\');
        for (int i = 1; i < ui->cbbGroups->count(); ++i)
            if ((ui->cbbGroups->itemText(i) + QLatin1Char('\\')).startsWith(chosen))
                f.groupIDs.append(ui->cbbGroups->itemData(i).toInt());
    }
    // A bad card text stops the query; an empty one gives 0, meaning no card filter.
    if (!ParseCardText(ui->edtBaseSet_Users_CardNo->text(), f.cardNO)) {
        ShowError(BadCardText());
        ui->edtBaseSet_Users_CardNo->setFocus();
        return false;
    }
    f.name = ui->cbbNames->currentText().trimmed().remove(QLatin1Char('\''));
    // A name chosen from the list (its text unchanged) asks for that cardholder.
    const int chosen = ui->cbbNames->findText(ui->cbbNames->currentText(), Qt::MatchExactly);
    if (chosen >= 1)
        f.consumerID = ui->cbbNames->itemData(chosen).toInt();
    return true;
}

void TUsersPage::LoadUserList()
{
    TUserFilter f;
    if (!readFilter(f))
        return;
    WaitCursor wait;
    // The dialect flag is true for any database other than SQLite.
    query(UserListWhere(f, !BLL->SQL.IsSqlite()));
}

void TUsersPage::query(const SqlText& where)
{
    // Newest cardholders come first, at most kMaxRows rows.
    BLL->SQL.GetConsumerList(where, SqlText("order by f_ConsumerID desc"), Rows, kMaxRows);
    showRows();
    // The grid is refilled from whatever Rows holds before the error shows.
    if (Rows.ReadFailed)
        ShowError(EditionText("查询用户失败：%1", "Users not read: %1").arg(Rows.ReadError));
}

void TUsersPage::showRows()
{
    const QHash<int, QString> groupNames = BLL->GroupNames();
    // Each distinct date is formatted once and reused for later rows.
    QHash<qint64, QString> days; // validity dates repeat across cardholders
    auto day = [&days](const QDateTime& d) -> QString {
        const QDate date = d.date();
        auto it = days.constFind(date.toJulianDay());
        if (it == days.constEnd())
            it = days.insert(date.toJulianDay(), date.toString(QStringLiteral("yyyy-MM-dd")));
        return *it;
    };
    QVector<QStringList> rows;
    rows.reserve(Rows.Count);
    QVector<TComboItem> names;
    names.reserve(Rows.Count + 1);
    // The names combo starts with a blank item of ID 0, which readFilter skips.
    names.append({QString(), 0});
    for (const t_b_ConsumerRecord& c : Rows.Items) {
        const QString no = c.ConsumerNO.trimmed(), name = c.ConsumerName.trimmed();
        rows.append({no, name, QString::number(c.CardNO), OpenedText(c.AttendEnabled), OpenedText(c.ShiftEnabled),
                     OpenedText(c.DoorEnabled), day(c.BeginYMD), day(c.EndYMD), groupNames.value(c.GroupID)});
        // E.g. number 58, name N and card 1234 give (58)-N-1234.
        names.append({QLatin1Char('(') + no + QStringLiteral(")-") + name + QLatin1Char('-') + QString::number(c.CardNO),
                      c.ConsumerID});
    }
    m_model->setRows(std::move(rows));
    SetComboItems(ui->cbbNames, std::move(names));
}

QList<t_b_ConsumerRecord> TUsersPage::SelectedConsumers() const
{
    QList<t_b_ConsumerRecord> out;
    for (int r : SelectedRows(ui->gd1Users))
        if (r < Rows.Count)
            out.append(Rows.Items[r]);
    return out;
}

void TUsersPage::bindSingleRowCommand(const QString& name, std::function<void(const t_b_ConsumerRecord&)> run)
{
    QAction* a = command(name);
    if (!a)
        return;
    connect(a, &QAction::triggered, this, [this, run = std::move(run)] {
        // The command runs only when exactly one cardholder is selected.
        Guarded([&] {
            const auto chosen = SelectedConsumers();
            if (chosen.size() == 1)
                run(chosen.first());
        });
    });
    // Enabled exactly when one row is selected; this is checked again on each selection change and
    // model reset.
    auto follow = [this, a] { a->setEnabled(SelectedRows(ui->gd1Users).size() == 1); };
    connect(ui->gd1Users->selectionModel(), &QItemSelectionModel::selectionChanged, a, follow);
    connect(m_model, &QAbstractItemModel::modelReset, a, follow);
    follow();
}

void TUsersPage::actBaseSet_Users_ClearExecute()
{
    ui->edtBaseSet_Users_CardNo->clear();
    // The index is -1 when a combo is empty.
    ui->cbbGroups->setCurrentIndex(ui->cbbGroups->count() > 0 ? 0 : -1);
    ui->cbbNames->setCurrentIndex(ui->cbbNames->count() > 0 ? 0 : -1);
    ui->cbbNames->setEditText(QString());
}

void TUsersPage::actBaseSet_Users_AddExecute()
{
    // The list reloads whether the dialog was accepted or cancelled.
    consumerForm()->ShowDialog(2);
    LoadUserList();
}

void TUsersPage::actBaseSet_Users_ModifyExecute()
{
    const auto chosen = SelectedConsumers();
    if (chosen.isEmpty())
        return;
    // The trimmed number is passed, and Prepare also tries its padded form.
    consumerForm()->ShowDialog(1, chosen.first().ConsumerNO.trimmed());
    LoadUserList();
}

void TUsersPage::actBaseSet_Users_DeleteExecute()
{
    const auto chosen = SelectedConsumers();
    if (chosen.isEmpty())
        return;
    const QString question = chosen.size() == 1
        ? EditionText("确定需要删除，%1(%2) 吗？", "Are you sure to delete %1(%2)?").arg(chosen[0].ConsumerNO.trimmed(), chosen[0].ConsumerName.trimmed())
        : EditionText("确定需要删除【%1】条记录吗？", "Are you sure to delete [%1] records?").arg(chosen.size());
    if (AskYesNo(question, EditionText("删除确认", "Confirm Delete"))) {
        int failed = 0;
        // Deletion goes on past failures; the error text shown is LastError after the loop.
        for (const t_b_ConsumerRecord& c : chosen)
            if (!BLL->DeleteConsumerByNO(c.ConsumerNO))
                ++failed;
        if (failed > 0)
            ShowError(EditionText("有%1个用户未能删除：%2", "%1 users not deleted: %2").arg(failed).arg(BLL->SQL.LastError));
    }
    // The list reloads even when the deletion was declined.
    LoadUserList();
}

void TUsersPage::actBaseSet_Users_BatchModifyExecute()
{
    batchForm()->ShowForDepartment();
    LoadUserList();
}

void TUsersPage::MenuItem9Click()
{
    const auto chosen = SelectedConsumers();
    if (chosen.isEmpty())
        return;
    QStringList numbers;
    for (const t_b_ConsumerRecord& c : chosen)
        numbers.append(c.ConsumerNO);
    batchForm()->ShowForNumbers(numbers);
    LoadUserList();
}

void TUsersPage::actBaseSet_Users_PrintExecute()
{
    PrintList(*m_model, QStringLiteral("用户"), this);
}

void TUsersPage::actBaseSet_Users_ExcelExecute()
{
    ExportListToExcel(*m_model, QStringLiteral("用户"), this);
}

void TUsersPage::N13Click()
{
    WaitCursor wait;
    const qint64 card = fuzzyForm()->ShowDialog();
    // Card 0, from a cancel or an empty text, runs no query.
    if (card > 0)
        query(CardContainsWhere(card, !BLL->SQL.IsSqlite()));
}

void TUsersPage::Excel1Click()
{
    ShowInfoNumbered(0, NumberedMessage(79, QStringLiteral("请注意：此功能只会导入有效的工号，姓名，卡号，部门共四项信息，文件中其他用户信息不会被导入。")));
    WaitCursor wait;
    const QString file = Prompt().openFileName(EditionText("从Excel导入用户", "Import Users from Excel"), QString(), QString());
    if (file.isEmpty())
        return;
    // The whole sheet is read (its first four columns) before anything is stored.
    QList<QStringList> sheet;
    // A read failure shows its message and imports nothing.
    try {
        sheet = ReadXlsFirstSheet(file, 4);
    } catch (const KvError& e) {
        ShowError(e.message());
        return;
    }
    BLL->LoadGroupCache();
    int records = 0, imported = 0;
    QStringList skipped;
    // Row 0 is the heading row; a skipped row is labelled by its sheet index, so the first data
    // row is L1.
    for (qsizetype r = 1; r < sheet.size(); ++r) {
        ++records;
        const QStringList& row = sheet[r];
        const QString no = row.value(0).trimmed(), name = row.value(1).trimmed(), group = row.value(3).trimmed();
        qint64 card = 0;
        // The card must be above 0 even though an empty text parses. The checks short-circuit, so
        // AutoAddConsumer runs only for rows that pass all of them.
        const bool ok = !no.isEmpty() && !name.isEmpty() && ParseCardText(row.value(2), card) && card > 0
            && !HasLoneSurrogate(no) && !HasLoneSurrogate(name) && !HasLoneSurrogate(group)
            && BLL->AutoAddConsumer(no, name, card, group);
        if (ok)
            ++imported;
        else
            skipped.append(QStringLiteral("L%1").arg(r));
    }
    ShowInfoNumbered(0, ImportSummary(records, imported, SkippedRowList(skipped)));
    // The list reloads after the summary so the imported cardholders show.
    LoadUserList();
}
