/*
 * Builds the leave and sign-in list pages and the two dialogs that add records for many users at
 * once. Each page filters by user, department and date range, reads its records through BLL->SQL
 * and fills its grid model. Its 添加 button opens a dialog that is created once and kept. That
 * dialog's 添加 saves one record per chosen user and reports the counts, and the page then queries
 * again. The helpers at the top are shared by both halves: the user picker, the 添加/关闭 button row,
 * the button lock while saving, row deletion and the user filters.
 */
#include "LeaveSignInPages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "HolidayForms.h"
#include "bll/KVBLL.h"
#include "common/TypedDateTime.h"
#include "common/UserPicker.h"
#include "common/WaitCursor.h"
#include "settings/PubData.h"

#include "common/ProgramKind.h"
#include "NumberedMessage.h"

namespace {

// Both entry dialogs build their user picker with the same options, so their user lists behave
// alike.
TUserPicker* newPicker(QWidget* parent)
{
    TUserPickerOptions o;
    o.highestFirst = false;
    o.subDepartments = false;
    return new TUserPicker(o, parent);
}

// The 添加 button must keep the object name bt13, because whileDisabled finds it by that name; the
// two callbacks are moved into the buttons.
QHBoxLayout* addClose(QDialog* d, std::function<void()> add, std::function<void()> close)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(att::NewButton(QStringLiteral("bt13"), QStringLiteral("添加"), d, std::move(add)));
    row->addWidget(att::NewButton(QStringLiteral("bt2"), QStringLiteral("关闭"), d, std::move(close)));
    return row;
}

// Disables the button while work runs; enabled again in every case.
void whileDisabled(QDialog* d, const std::function<void()>& work)
{
    // The dialog must have been built with addClose, since this is the only place that gives a
    // button the name bt13.
    QPushButton* b = d->findChild<QPushButton*>(QStringLiteral("bt13"));
    b->setEnabled(false);
    // The guard enables the button again when work returns early after an input error, when it
    // finishes normally and when it throws.
    const auto enable = qScopeGuard([b] { b->setEnabled(true); });
    work();
}

// Deletes the selected rows of a list page by the ID in their first column.
void deleteSelectedRows(TAttListPage* page, const std::function<int(int)>& remove)
{
    // With no row selected, nothing is asked and nothing is deleted. The callers query again
    // afterwards in every case.
    const QList<int> rows = att::SelectedRows(page->grid());
    if (rows.isEmpty())
        return;
    if (!AskYesNo(NumberedFormat(77, QStringLiteral("确定需要删除【%d】条记录吗？"), int(rows.size())),
                   EditionText("删除确认", "Confirm Delete")))
        return;
    // The remove callback counts as successful only when it returns 1. Every other result adds one
    // to failed, and the message shows only the SQL error left by the last call.
    int failed = 0;
    for (int r : rows)
        if (remove(page->model()->id(r)) != 1)
            ++failed;
    if (failed > 0)
        ShowError(EditionText("%1条记录删除失败：%2", "%1 records not deleted: %2").arg(failed).arg(BLL->SQL.LastError));
}

// A value of 0 or below means no filter. When both values are positive, both conditions apply and
// are joined with "and", so the user must also belong to that department.
void addUserFilters(SqlText& where, int user, int group)
{
    if (user > 0)
        where.add("and F_ConsumerId=?", user);
    if (group > 0)
        where.add("and f_ConsumerId in (select f_consumerId from t_b_consumer where f_GroupId=?)", group);
}

} // namespace

// ---- leave entry --------------------------------------------------------------------------

TfmLeaveAddForm::TfmLeaveAddForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmLeaveAddForm"));
    setWindowTitle(NumberedMessage(78, QStringLiteral("请假出差")));
    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    edt3 = att::NewDateEdit(QStringLiteral("edt3"), this);
    edt2 = att::NewDateEdit(QStringLiteral("edt2"), this);
    cbb2 = new QComboBox(this);
    cbb2->setObjectName(QStringLiteral("cbb2"));
    // Both half-day lists hold the same items. LoadDialog then picks the first item for the start
    // and the second for the end, so the default entry covers whole days.
    cbb2->addItems(HalfDayItems());
    cbb3 = new QComboBox(this);
    cbb3->setObjectName(QStringLiteral("cbb3"));
    cbb3->addItems(HalfDayItems());
    edt1 = new QLineEdit(this);
    edt1->setObjectName(QStringLiteral("edt1"));
    g->addWidget(att::NewLabel(QStringLiteral("类别："), this), 0, 0);
    g->addWidget(cbb1, 0, 1);
    g->addWidget(att::NewLabel(QStringLiteral("从"), this), 1, 0);
    g->addWidget(edt3, 1, 1);
    g->addWidget(cbb2, 1, 2);
    g->addWidget(att::NewLabel(QStringLiteral("到"), this), 2, 0);
    g->addWidget(edt2, 2, 1);
    g->addWidget(cbb3, 2, 2);
    g->addWidget(att::NewLabel(QStringLiteral("备注："), this), 3, 0);
    g->addWidget(edt1, 3, 1, 1, 2);
    layout->addLayout(g);
    picker = newPicker(this);
    layout->addWidget(picker, 1);
    layout->addLayout(addClose(this, [this] { bt13Click(); }, [this] { bt2Click(); }));
    // Changing the category or either half-day reloads the picker's user choices.
    auto refill = [this] { picker->LoadUserChoices(); };
    connect(cbb1, &QComboBox::currentIndexChanged, this, refill);
    connect(cbb2, &QComboBox::currentIndexChanged, this, refill);
    connect(cbb3, &QComboBox::currentIndexChanged, this, refill);
    // the end follows a start moved past it
    connect(edt3, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // This only pushes the end forward. Moving the start earlier leaves the end where it is.
        if (edt2->date() < d)
            edt2->setDate(d);
    });
}

void TfmLeaveAddForm::LoadDialog()
{
    // The blocker stops the refill lambda from running for each item while the list is cleared and
    // filled. The picker is reloaded once, further down.
    const QSignalBlocker b1(cbb1);
    cbb1->clear();
    t_a_HolidayTypeRecordList types;
    BLL->SQL.GetHolidayTypeList({}, SqlText("order by f_No"), types);
    for (const auto& t : types.Items)
        cbb1->addItem(HolidayTypeName(t.No, t.HolidayType), t.No);
    cbb1->setCurrentIndex(cbb1->count() > 0 ? 0 : -1);
    edt3->setDate(QDate::currentDate());
    edt2->setDate(edt3->date());
    cbb2->setCurrentIndex(0);
    cbb3->setCurrentIndex(1);
    picker->LoadDepartments();
    // The consumer cache is loaded before the picker lists its users.
    BLL->LoadConsumerCache();
    picker->LoadUserChoices();
    // The read error is shown only after the rest of the dialog is set, so the dialog still opens,
    // possibly with an empty category list.
    if (types.ReadFailed)
        ShowError(EditionText("读取请假类别失败：%1", "Leave types not read: %1").arg(types.ReadError));
}

void TfmLeaveAddForm::bt13Click()
{
    whileDisabled(this, [this] {
        if (picker->ChosenCount() == 0) {
            ShowInputErrorNumbered(14, QStringLiteral("请选择需要添加的用户"));
            return;
        }
        // The dates are checked before any record is written, so a reversed range saves nothing
        // for anyone.
        if (edt2->date() < edt3->date()) {
            ShowError(EditionText("结束日期不能早于开始日期", "The end date must not be before the start date"));
            return;
        }
        int added = 0, failed = 0;
        QString error;
        for (int id : picker->ChosenIDs()) {
            t_b_ConsumerRecord c;
            // IDs of 0 or below, and users that GetConsumer cannot find, are skipped without being
            // counted. For example, with 5 chosen users, 1 missing and 1 failed save, the result
            // is added 3 and failed 1.
            if (id <= 0 || !BLL->GetConsumer(id, c))
                continue;
            t_d_LeaveRecord r;
            BLL->SQL.ClearLeave(r);
            r.RowState = 1;
            r.ConsumerID = id;
            r.Notes = edt1->text();
            // The category is stored as its displayed name. The statistics dialog maps names from
            // either edition back to one column.
            r.HolidayType = cbb1->currentText();
            // Value and Value2 hold the start and end dates as text, and Value1 and Value3 hold
            // their half-days. The leave page shows them in that order under 从, -, 到 and --.
            r.Value = DateToText(edt3->date());
            r.Value2 = DateToText(edt2->date());
            r.Value1 = cbb2->currentText();
            r.Value3 = cbb3->currentText();
            if (BLL->SQL.SaveLeave(r) == 1) {
                ++added;
            } else {
                ++failed;
                // Only the last failure's error is kept for the message.
                error = BLL->SQL.LastError;
            }
        }
        if (failed > 0)
            ShowError(EditionText("%1条记录添加失败：%2", "%1 records not added: %2").arg(failed).arg(error));
        // The success count is shown even when it is 0 or some saves failed.
        ShowInfoNumbered(0, NumberedFormat(15, QStringLiteral("成功添加%d条记录"), added));
    });
}

void TfmLeaveAddForm::bt2Click()
{
    // The dialog object is reused by the page's addForm, so the choices are cleared here and the
    // next opening starts with no users chosen.
    picker->ClearChosen();
    picker->LoadUserChoices();
    reject();
}

// ---- sign-in entry ------------------------------------------------------------------------

TfmManualCardAddForm::TfmManualCardAddForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmManualCardAddForm"));
    setWindowTitle(QStringLiteral("签到"));
    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    edt3 = att::NewDateEdit(QStringLiteral("edt3"), this);
    edtTime1 = new TTimeField(this);
    edtTime1->setObjectName(QStringLiteral("edtTime1"));
    edt1 = new QLineEdit(this);
    edt1->setObjectName(QStringLiteral("edt1"));
    g->addWidget(att::NewLabel(QStringLiteral("日期："), this), 0, 0);
    g->addWidget(edt3, 0, 1);
    g->addWidget(att::NewLabel(QStringLiteral("时间："), this), 1, 0);
    g->addWidget(edtTime1, 1, 1);
    g->addWidget(att::NewLabel(QStringLiteral("备注："), this), 2, 0);
    g->addWidget(edt1, 2, 1);
    layout->addLayout(g);
    picker = newPicker(this);
    layout->addWidget(picker, 1);
    layout->addLayout(addClose(this, [this] { bt13Click(); }, [this] { bt2Click(); }));
}

void TfmManualCardAddForm::LoadDialog()
{
    edt3->setDate(QDate::currentDate());
    // LoadDialog runs only when the dialog is first created, so later openings keep the last date
    // and time the user entered.
    edtTime1->setTime(QTime(8, 30, 0));
    picker->LoadDepartments();
    BLL->LoadConsumerCache();
    picker->LoadUserChoices();
}

void TfmManualCardAddForm::bt13Click()
{
    whileDisabled(this, [this] {
        if (picker->ChosenCount() == 0) {
            ShowInputErrorNumbered(26, QStringLiteral("请选择需要添加的用户"));
            return;
        }
        int added = 0, failed = 0;
        QString error;
        // One timestamp is built before the loop and shared by every chosen user.
        const QDateTime when(edt3->date(), edtTime1->time());
        for (int id : picker->ChosenIDs()) {
            t_b_ConsumerRecord c;
            if (id <= 0 || !BLL->GetConsumer(id, c))
                continue;
            t_d_ManualCardRecordRecord r;
            BLL->SQL.ClearManualCardRecord(r);
            r.RowState = 1;
            // The card number comes from the consumer record, which is one reason each ID is
            // looked up before saving.
            r.CardNO = c.CardNO;
            r.ReadDate = when;
            r.ConsumerID = id;
            r.Note = edt1->text();
            r.DutyOnOff = 3;
            r.Character = 0;
            r.ControllerSN.clear();
            r.ReaderID = 0;
            if (BLL->SQL.SaveManualCardRecord(r) == 1) {
                ++added;
            } else {
                ++failed;
                error = BLL->SQL.LastError;
            }
        }
        if (failed > 0)
            ShowError(EditionText("%1条签到记录添加失败：%2", "%1 sign-ins not added: %2").arg(failed).arg(error));
        ShowInfoNumbered(0, NumberedFormat(27, QStringLiteral("成功添加%d条签到记录"), added));
    });
}

void TfmManualCardAddForm::bt2Click()
{
    picker->ClearChosen();
    picker->LoadUserChoices();
    reject();
}

// ---- leave page -------------------------------------------------------------------------

TLeavePage::TLeavePage(QWidget* parent)
    : TAttListPage(QStringLiteral("tabLeave"),
                   {QStringLiteral("序号"), QStringLiteral("部门"), QStringLiteral("工号"), QStringLiteral("姓名"),
                    QStringLiteral("从"), QStringLiteral("-"), QStringLiteral("到"), QStringLiteral("--"),
                    QStringLiteral("类别"), QStringLiteral("备注")},
                   NumberedMessage(78, QStringLiteral("请假出差")), parent)
{
    // The object names given here are the ones the page's filter combos and date edits carry.
    buildFilters(QStringLiteral("cbb1"), QStringLiteral("cbb2"), QStringLiteral("edt4"), QStringLiteral("edt5"));
    grid()->setObjectName(QStringLiteral("gd3"));
    addButton(QStringLiteral("btAcc3_Inq"), QStringLiteral("查询"), [this] { QueryLeave(); });
    addButton(QStringLiteral("btAcc3_Add"), QStringLiteral("添加"), [this] { btAcc3_AddClick(); });
    addButton(QStringLiteral("btAcc3_Delete"), QStringLiteral("删除"), [this] { btAcc3_DeleteClick(); });
    addButton(QStringLiteral("btAcc3_Clear"), QStringLiteral("清空条件"), [this] { btAcc3_ClearClick(); });
    addButton(QStringLiteral("btAcc3_Print"), QStringLiteral("打印"), [this] { Print(); });
    addButton(QStringLiteral("btAcc3_Excel"), QStringLiteral("导出到Excel"), [this] { Export(); });
}

// By default the page lists the whole current year.
void TLeavePage::InitLeavePage()
{
    FillCombos();
    fromDate()->setDate(FirstDayOfYear());
    toDate()->setDate(LastDayOfYear());
    QueryLeave();
}

void TLeavePage::QueryLeave()
{
    WaitCursor wait;
    // The range compares the start date text only, so a leave that starts before the from-date is
    // not listed even when it runs into the range.
    SqlText where("where f_Value >=? and f_Value<=?", DateToText(fromDate()->date()), DateToText(toDate()->date()));
    addUserFilters(where, chosenUser(), chosenGroup());
    t_d_LeaveRecordList list;
    BLL->SQL.GetLeaveList(where, SqlText("order by f_NO"), list);
    QVector<QStringList> rows;
    rows.reserve(list.Count);
    att::TUserNames users;
    for (const auto& r : list.Items) {
        // TUserNames looks up each consumer's department, number and name for the row.
        const auto& who = users.find(r.ConsumerID);
        rows.append({QString::number(r.NO), who.group, who.number, who.name, r.Value, r.Value1, r.Value2,
                     r.Value3, r.HolidayType, r.Notes});
    }
    model()->setRows(std::move(rows));
    if (list.ReadFailed)
        ShowError(EditionText("读取请假记录失败：%1", "Leave records not read: %1").arg(list.ReadError));
}

// The dialog is created on first use, parented to the window, and filled only then. Leave types
// added later do not appear in its list while this page exists.
TfmLeaveAddForm* TLeavePage::addForm()
{
    if (!m_add) {
        m_add = new TfmLeaveAddForm(window());
        m_add->LoadDialog();
    }
    return m_add;
}

void TLeavePage::btAcc3_AddClick()
{
    // The list is queried again whether the dialog added anything or not.
    addForm()->exec();
    QueryLeave();
}

void TLeavePage::btAcc3_DeleteClick()
{
    deleteSelectedRows(this, [](int id) { return BLL->SQL.DeleteLeave(id); });
    QueryLeave();
}

// Clearing resets the filters and the year range but does not query.
void TLeavePage::btAcc3_ClearClick()
{
    ClearCombos();
    fromDate()->setDate(FirstDayOfYear());
    toDate()->setDate(LastDayOfYear());
}

// ---- sign-in page -----------------------------------------------------------------------

TSignInPage::TSignInPage(QWidget* parent)
    : TAttListPage(QStringLiteral("tabSignIn"),
                   {QStringLiteral("序号"), QStringLiteral("部门"), QStringLiteral("工号"), QStringLiteral("姓名"),
                    QStringLiteral("时间"), QStringLiteral("备注")},
                   QStringLiteral("签到记录"), parent)
{
    buildFilters(QStringLiteral("cbb3"), QStringLiteral("cbb4"), QStringLiteral("edt2"), QStringLiteral("edt3"));
    grid()->setObjectName(QStringLiteral("gd4"));
    addButton(QStringLiteral("btAcc4_Inq"), QStringLiteral("查询"), [this] { QuerySignIns(); });
    addButton(QStringLiteral("btAcc4_Add"), QStringLiteral("添加"), [this] { btAcc4_AddClick(); });
    addButton(QStringLiteral("btAcc4_Delete"), QStringLiteral("删除"), [this] { btAcc4_DeleteClick(); });
    addButton(QStringLiteral("btAcc4_Clear"), QStringLiteral("清空条件"), [this] { btAcc4_ClearClick(); });
    addButton(QStringLiteral("btAcc4_Print"), QStringLiteral("打印"), [this] { Print(); });
    addButton(QStringLiteral("btAcc4_Excel"), QStringLiteral("导出到Excel"), [this] { Export(); });
}

void TSignInPage::InitSignInPage()
{
    FillCombos();
    fromDate()->setDate(FirstDayOfYear());
    toDate()->setDate(LastDayOfYear());
    QuerySignIns();
}

void TSignInPage::QuerySignIns()
{
    WaitCursor wait;
    SqlText where("where f_ReadDate >=? and f_ReadDate<?", QDateTime(fromDate()->date(), QTime(0, 0)),
                  QDateTime(toDate()->date().addDays(1), QTime(0, 0)));
    addUserFilters(where, chosenUser(), chosenGroup());
    t_d_ManualCardRecordRecordList list;
    // Rows are sorted by time, and by record ID when the times are equal.
    BLL->SQL.GetManualCardRecordList(where, SqlText("order by f_ReadDate, f_ManualCardRecordID"), list);
    QVector<QStringList> rows;
    rows.reserve(list.Count);
    att::TUserNames users;
    for (const auto& r : list.Items) {
        const auto& who = users.find(r.ConsumerID);
        // The time column shows the date and time with its weekday, formatted by DateTimeWeekText.
        rows.append({QString::number(r.ManualCardRecordID), who.group, who.number, who.name,
                     DateTimeWeekText(r.ReadDate), r.Note});
    }
    model()->setRows(std::move(rows));
    if (list.ReadFailed)
        ShowError(EditionText("读取签到记录失败：%1", "Sign-ins not read: %1").arg(list.ReadError));
}

// This is created lazily like the leave dialog, and its LoadDialog runs only on creation.
TfmManualCardAddForm* TSignInPage::addForm()
{
    if (!m_add) {
        m_add = new TfmManualCardAddForm(window());
        m_add->LoadDialog();
    }
    return m_add;
}

void TSignInPage::btAcc4_AddClick()
{
    addForm()->exec();
    QuerySignIns();
}

void TSignInPage::btAcc4_DeleteClick()
{
    deleteSelectedRows(this, [](int id) { return BLL->SQL.DeleteManualCardRecord(id); });
    QuerySignIns();
}

// As on the leave page, clearing resets the filters and dates without querying.
void TSignInPage::btAcc4_ClearClick()
{
    ClearCombos();
    fromDate()->setDate(FirstDayOfYear());
    toDate()->setDate(LastDayOfYear());
}
