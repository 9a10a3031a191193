/*
 * Shows the shift schedule as one row per user and month with a shift cell for each day, filtered
 * by month range, department and user, and lets a single day be changed. The range dialogs share
 * TShiftRangeDialog, which fills the department and user combos and runs a job once per chosen
 * user with a progress bar; auto scheduling applies a repeating list of shift IDs, and deletion
 * clears schedules over a date range. ShiftUsers picks the users a range job touches. Each dialog
 * is created on first use, and the page queries again after it closes.
 */
#include "SchedulePage.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ShiftSchedule.h"
#include "bll/KVBLL.h"
#include "common/WaitCursor.h"
#include "settings/PubData.h"

#include "NumberedMessage.h"
#include "common/ProgramKind.h"

// A chosen user wins outright; otherwise it takes every shift-enabled user of the department, or
// of all departments when groupID is 0 or less.
QList<int> ShiftUsers(int groupID, int consumerID)
{
    // No query runs here, so the user is returned even if not shift-enabled or not in groupID.
    if (consumerID > 0)
        return {consumerID};
    t_b_ConsumerRecordList list;
    if (groupID > 0)
        BLL->SQL.GetConsumerList(SqlText("where f_GroupId=? and f_ShiftEnabled=?", groupID, 1), {}, list);
    else
        BLL->SQL.GetConsumerList(SqlText("where f_ShiftEnabled=?", 1), {}, list);
    // A failed read throws instead of returning an empty list, so a range job cannot quietly
    // process no users.
    if (list.ReadFailed)
        throw KvError(EditionText("读取用户失败：%1", "Users not read: %1").arg(list.ReadError));
    QList<int> out;
    for (const auto& c : list.Items)
        out.append(c.ConsumerID);
    return out;
}

// ---- one day ----------------------------------------------------------------------------

TfmModifyShiftOneDayForm::TfmModifyShiftOneDayForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmModifyShiftOneDayForm"));
    setWindowTitle(QStringLiteral("排班修改"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    row->addWidget(att::NewLabel(QStringLiteral("新班次"), this));
    row->addWidget(cbb1, 1);
    layout->addLayout(row);
    layout->addLayout(att::OkCancelButtons(this, [this] { bt1Click(); }));
}

bool TfmModifyShiftOneDayForm::LoadDay(int recID, int day)
{
    // Reset first so that after a failed load bt1Click sees m_day < 1 and does nothing.
    m_day = 0;
    if (!BLL->SQL.GetShiftDataByID(recID, m_row)) {
        ShowError(EditionText("没有此排班记录", "No such schedule"));
        return false;
    }
    // Appending "-01" to the year-month text gives a parseable first day, so daysInMonth can bound
    // the day; if parsing fails, only the 1..31 range and kNoSuchDay apply.
    const QDate month = QDate::fromString(m_row.DateYM.trimmed() + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    // The range is tested before ShiftID[day - 1] is read, so the index stays within 0..30; for
    // example, day 31 of a 30-day month is refused.
    if (day < 1 || day > 31 || (month.isValid() && day > month.daysInMonth()) || m_row.ShiftID[day - 1] == att::kNoSuchDay) {
        ShowError(EditionText("%1没有%2日", "%1 has no day %2").arg(m_row.DateYM).arg(day));
        return false;
    }
    m_day = day;
    const int current = m_row.ShiftID[day - 1];
    cbb1->clear();
    // Data 0 stands for no shift and is also the fallback selection when the stored ID matches no
    // listed shift.
    cbb1->addItem(QStringLiteral("0*-*"), 0);
    t_b_ShiftSetRecordList shifts;
    BLL->SQL.GetShiftSetList({}, {}, shifts);
    for (const auto& s : shifts.Items)
        cbb1->addItem(QStringLiteral("%1:%2").arg(s.ShiftID).arg(s.ShiftName), s.ShiftID);
    const int at = cbb1->findData(current);
    cbb1->setCurrentIndex(at >= 0 ? at : 0);
    return true;
}

int TfmModifyShiftOneDayForm::ShowDialog(int recID, int day)
{
    bool ok = false;
    RunShowingError([&] { ok = LoadDay(recID, day); });
    // When loading fails the error has already been shown and exec is skipped, so the caller gets
    // Rejected.
    return ok ? exec() : Rejected;
}

bool TfmModifyShiftOneDayForm::bt1Click()
{
    if (m_day < 1)
        return false;
    const int chosen = cbb1->currentData().toInt();
    // An unchanged choice accepts without writing; a changed one is saved, and anything but 1 from
    // SaveShiftData keeps the dialog open with the error.
    if (chosen != m_row.ShiftID[m_day - 1]) {
        m_row.ShiftID[m_day - 1] = chosen;
        m_row.RowState = 3;
        if (BLL->SQL.SaveShiftData(m_row) != 1) {
            ShowError(EditionText("保存排班失败：%1", "Schedule not saved: %1").arg(BLL->SQL.LastError));
            return false;
        }
    }
    accept();
    return true;
}

// ---- range dialogs ----------------------------------------------------------------------

TShiftRangeDialog::TShiftRangeDialog(const QString& from, const QString& to, QWidget* parent)
    : QDialog(parent)
    , m_grid(new QGridLayout)
{
    // The two strings are the editors' object names, so each subclass keeps its own names.
    edtFrom = att::NewDateEdit(from, this);
    edtTo = att::NewDateEdit(to, this);
    cbb6 = new QComboBox(this);
    cbb6->setObjectName(QStringLiteral("cbb6"));
    cbb5 = new QComboBox(this);
    cbb5->setObjectName(QStringLiteral("cbb5"));
    pb1 = new QProgressBar(this);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setValue(0);
    // m_grid is not installed on the dialog here; each subclass adds it to its own layout, and the
    // auto form also puts labels in column 2.
    m_grid->addWidget(att::NewLabel(QStringLiteral("从："), this), 0, 0);
    m_grid->addWidget(edtFrom, 0, 1);
    m_grid->addWidget(att::NewLabel(QStringLiteral("到："), this), 1, 0);
    m_grid->addWidget(edtTo, 1, 1);
    m_grid->addWidget(att::NewLabel(QStringLiteral("部门："), this), 2, 0);
    m_grid->addWidget(cbb6, 2, 1);
    m_grid->addWidget(att::NewLabel(QStringLiteral("姓名："), this), 3, 0);
    m_grid->addWidget(cbb5, 3, 1);
    // Errors from reloading users are shown inside the slot instead of leaving it.
    connect(cbb6, &QComboBox::currentIndexChanged, this, [this] { RunShowingError([this] { cbb6Change(); }); });
}

void TShiftRangeDialog::LoadChoices()
{
    // Both dates return to today every time the dialog is loaded.
    edtFrom->setDate(QDate::currentDate());
    edtTo->setDate(QDate::currentDate());
    BLL->LoadGroupCache();
    att::FillGroupCombo(cbb6, EditionText("全部", "All"));
    // Called directly so the user list matches the shown department even if filling the combo
    // raised no index change.
    cbb6Change();
}

void TShiftRangeDialog::cbb6Change()
{
    // Same queries as ShiftUsers, but a failure is shown after filling the combo; the "All" entry
    // has data 0, so ChosenUsers falls back to the department.
    const int group = att::ComboValue(cbb6);
    t_b_ConsumerRecordList list;
    if (group > 0)
        BLL->SQL.GetConsumerList(SqlText("where f_GroupId=? and f_ShiftEnabled=?", group, 1), {}, list);
    else
        BLL->SQL.GetConsumerList(SqlText("where f_ShiftEnabled=?", 1), {}, list);
    cbb5->clear();
    cbb5->addItem(EditionText("全部", "All"), 0);
    for (const auto& c : list.Items)
        cbb5->addItem(att::UserComboText(c), c.ConsumerID);
    if (list.ReadFailed)
        ShowError(EditionText("读取用户失败：%1", "Users not read: %1").arg(list.ReadError));
}

void TShiftRangeDialog::RunForUsers(const QString& what, const std::function<bool(int, QString*)>& work)
{
    // Each subclass creates a button named bt1; it stays disabled while the loop runs so the job
    // cannot start twice.
    auto* button = findChild<QPushButton*>(QStringLiteral("bt1"));
    button->setEnabled(false);
    // Re-enables the button and empties the bar on every exit, including an exception thrown by
    // ChosenUsers.
    const auto enable = qScopeGuard([&] {
        button->setEnabled(true);
        pb1->setValue(0);
    });
    QString error;
    int failed = 0;
    {
        WaitCursor wait;
        const QList<int> users = ChosenUsers();
        // The maximum is at least 1 so an empty list still gives a valid range; the loop then does
        // nothing and success is reported.
        pb1->setRange(0, std::max<qsizetype>(1, users.size()));
        pb1->setValue(0);
        for (int i = 0; i < users.size(); ++i) {
            // One error string is passed to every call, so the message shows whatever the work
            // left in it, not one text per failed user.
            if (!work(users[i], &error))
                ++failed;
            pb1->setValue(i + 1);
            // Repaints the bar between users without accepting clicks or keys.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    // The wait cursor's scope has ended here, so the message box shows the normal cursor.
    if (failed > 0)
        ShowError(EditionText("%1个用户%2失败：%3", "%2 failed for %1 users: %3").arg(failed).arg(what, error));
    else
        ShowInfoNumbered(8, QStringLiteral("处理成功"));
}

QList<int> TShiftRangeDialog::ChosenUsers() const
{
    return ShiftUsers(att::ComboValue(cbb6), att::ComboValue(cbb5));
}

// ---- automatic scheduling -----------------------------------------------------------------

TfmAutoShiftDataForm::TfmAutoShiftDataForm(QWidget* parent)
    : TShiftRangeDialog(QStringLiteral("edt1"), QStringLiteral("edt2"), parent)
{
    setObjectName(QStringLiteral("fmAutoShiftDataForm"));
    setWindowTitle(QStringLiteral("自动排班"));
    lbl7 = att::NewLabel(QString(), this);
    lbl7->setObjectName(QStringLiteral("lbl7"));
    lbl8 = att::NewLabel(QString(), this);
    lbl8->setObjectName(QStringLiteral("lbl8"));
    m_grid->addWidget(lbl7, 0, 2);
    m_grid->addWidget(lbl8, 1, 2);
    // gd1 lists the shifts to choose from; gd2 holds the pattern, with weekday labels in column 0
    // and chosen entries in column 1.
    gd1 = new QTableWidget(0, 1, this);
    gd1->setObjectName(QStringLiteral("gd1"));
    gd1->setHorizontalHeaderLabels({QStringLiteral("可选班次：")});
    gd2 = new QTableWidget(14, 2, this);
    gd2->setObjectName(QStringLiteral("gd2"));
    gd2->setHorizontalHeaderLabels({QString(), QStringLiteral("排班规律：")});
    for (QTableWidget* g : {gd1, gd2}) {
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->horizontalHeader()->setStretchLastSection(true);
    }
    auto* lists = new QHBoxLayout;
    lists->addWidget(gd1);
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(att::NewButton(QStringLiteral("bt3"), QStringLiteral(">"), this, [this] { bt3Click(); }));
    moves->addWidget(att::NewButton(QStringLiteral("bt5"), QStringLiteral("<"), this, [this] { bt5Click(); }));
    moves->addWidget(att::NewButton(QStringLiteral("bt6"), QStringLiteral("<<"), this, [this] { bt6Click(); }));
    moves->addStretch();
    lists->addLayout(moves);
    lists->addWidget(gd2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pb1, 1);
    buttons->addWidget(att::NewButton(QStringLiteral("bt1"), QStringLiteral("排班"), this, [this] { bt1Click(); }));
    buttons->addWidget(att::NewButton(QStringLiteral("bt2"), QStringLiteral("退出"), this, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_grid);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    // A new start date relabels every pattern row, because row i stands for start + i days.
    connect(edtFrom, &QDateEdit::dateChanged, this, [this] { edt1Change(); });
    connect(edtTo, &QDateEdit::dateChanged, this, [this] { lbl8->setText(WeekText(edtTo->date())); });
    connect(gd1, &QTableWidget::cellDoubleClicked, this, [this] { bt3Click(); });
    connect(gd2, &QTableWidget::cellDoubleClicked, this, [this] { bt5Click(); });
}

void TfmAutoShiftDataForm::LoadDialog()
{
    LoadChoices();
    gd1->setRowCount(0);
    t_b_ShiftSetRecordList shifts;
    BLL->SQL.GetShiftSetList({}, {}, shifts);
    gd1->setRowCount(shifts.Count + 1);
    // Row 0 means no shift; each entry's text is "id,name", which Pattern parses up to the comma.
    gd1->setItem(0, 0, new QTableWidgetItem(QStringLiteral("0,*-*")));
    for (int i = 0; i < shifts.Count; ++i)
        gd1->setItem(i + 1, 0, new QTableWidgetItem(QStringLiteral("%1,%2").arg(shifts.Items[i].ShiftID).arg(shifts.Items[i].ShiftName)));
    gd1->setCurrentCell(0, 0);
    edt1Change();
    lbl8->setText(WeekText(edtTo->date()));
}

int TfmAutoShiftDataForm::ShowDialog()
{
    if (!RunShowingError([this] { LoadDialog(); }))
        return Rejected;
    return exec();
}

void TfmAutoShiftDataForm::edt1Change()
{
    const QDate from = edtFrom->date();
    lbl7->setText(WeekText(from));
    // Every seventh row is starred: with 14 rows, rows 6 and 13. Column 0 is rewritten for all
    // rows, so this also labels newly added rows.
    for (int i = 0; i < gd2->rowCount(); ++i) {
        QString label = ShortWeekText(from.addDays(i));
        if (i % 7 == 6)
            label += QStringLiteral("  *");
        gd2->setItem(i, 0, new QTableWidgetItem(label));
    }
}

void TfmAutoShiftDataForm::bt3Click()
{
    // The chosen entry goes into the first empty pattern cell; when all are full, gd2 grows by one
    // row, labelled start + 14 for the first extra row.
    const QTableWidgetItem* chosen = gd1->currentItem();
    if (!chosen)
        return;
    for (int i = 0; i < gd2->rowCount(); ++i) {
        const QTableWidgetItem* cell = gd2->item(i, 1);
        if (!cell || cell->text().isEmpty()) {
            gd2->setItem(i, 1, new QTableWidgetItem(chosen->text()));
            return;
        }
    }
    const int r = gd2->rowCount();
    gd2->setRowCount(r + 1);
    edt1Change();
    gd2->setItem(r, 1, new QTableWidgetItem(chosen->text()));
}

void TfmAutoShiftDataForm::bt5Click()
{
    // Entries below the selected row move up one and the last cell is blanked; the row count is
    // unchanged, so added rows remain.
    const int r = gd2->currentRow();
    if (r < 0)
        return;
    for (int i = r; i + 1 < gd2->rowCount(); ++i) {
        const QTableWidgetItem* below = gd2->item(i + 1, 1);
        gd2->setItem(i, 1, new QTableWidgetItem(below ? below->text() : QString()));
    }
    gd2->setItem(gd2->rowCount() - 1, 1, new QTableWidgetItem(QString()));
}

void TfmAutoShiftDataForm::bt6Click()
{
    // Blanks only the entries; the weekday labels and row count stay.
    for (int i = 0; i < gd2->rowCount(); ++i)
        gd2->setItem(i, 1, new QTableWidgetItem(QString()));
}

QList<int> TfmAutoShiftDataForm::Pattern() const
{
    QList<int> out;
    // Stops at the first empty cell, so a pattern is the leading run of filled rows; "0,*-*"
    // yields 0 and non-numeric text also yields 0.
    for (int i = 0; i < gd2->rowCount(); ++i) {
        const QTableWidgetItem* cell = gd2->item(i, 1);
        if (!cell || cell->text().isEmpty())
            break;
        out.append(cell->text().section(QLatin1Char(','), 0, 0).trimmed().toInt());
    }
    return out;
}

void TfmAutoShiftDataForm::bt1Click()
{
    // The pattern is read once before the loop; an empty pattern is passed to ScheduleUser as it
    // is.
    const QList<int> pattern = Pattern();
    RunForUsers(QStringLiteral("排班"), [&](int user, QString* error) {
        return att::ScheduleUser(BLL->SQL, user, edtFrom->date(), edtTo->date(), pattern, error);
    });
}

// ---- range deletion ---------------------------------------------------------------------

TfmShiftDataDeleteForm::TfmShiftDataDeleteForm(QWidget* parent)
    : TShiftRangeDialog(QStringLiteral("edt6"), QStringLiteral("edt7"), parent)
{
    setObjectName(QStringLiteral("fmShiftDataDeleteForm"));
    setWindowTitle(QStringLiteral("排班删除"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_grid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pb1, 1);
    buttons->addWidget(att::NewButton(QStringLiteral("bt1"), QStringLiteral("删除"), this, [this] { bt1Click(); }));
    buttons->addWidget(att::NewButton(QStringLiteral("bt2"), QStringLiteral("退出"), this, [this] { reject(); }));
    layout->addLayout(buttons);
}

int TfmShiftDataDeleteForm::ShowDialog()
{
    if (!RunShowingError([this] { LoadChoices(); }))
        return Rejected;
    return exec();
}

void TfmShiftDataDeleteForm::bt1Click()
{
    // Each user's schedule is cleared over the dialog's date range; failures are counted by
    // RunForUsers.
    RunForUsers(QStringLiteral("删除排班"), [&](int user, QString* error) {
        return att::ClearScheduleRange(BLL->SQL, user, edtFrom->date(), edtTo->date(), error);
    });
}

// ---- schedule page ----------------------------------------------------------------------

namespace {
QStringList scheduleHeaders()
{
    // Five fixed columns come first, then "01".."31", so day d sits in column d + 4, which
    // bt7Click relies on.
    QStringList h = {QStringLiteral("序号"), QStringLiteral("部门"), QStringLiteral("工号"), QStringLiteral("姓名"),
                     QStringLiteral("年月")};
    for (int d = 1; d <= 31; ++d)
        h << QString::asprintf("%.2d", d);
    return h;
}
} // namespace

TSchedulePage::TSchedulePage(QWidget* parent)
    : TAttListPage(QStringLiteral("tabShiftData"), scheduleHeaders(), QStringLiteral("倒班排班"), parent)
{
    buildFilters(QStringLiteral("cbb5"), QStringLiteral("cbb6"), QStringLiteral("edt6"), QStringLiteral("edt7"));
    grid()->setObjectName(QStringLiteral("gd5"));
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
    addButton(QStringLiteral("bt3"), QStringLiteral("查询"), [this] { QuerySchedule(); });
    addButton(QStringLiteral("bt4"), QStringLiteral("清空条件"), [this] { bt4Click(); });
    addButton(QStringLiteral("bt5"), QStringLiteral("打印"), [this] { Print(); });
    addButton(QStringLiteral("bt6"), QStringLiteral("导出到Excel"), [this] { Export(); });
    addButton(QStringLiteral("bt7"), QStringLiteral("修改"), [this] { bt7Click(); });
    addButton(QStringLiteral("bt8"), QStringLiteral("删除"), [this] { bt8Click(); });
    addButton(QStringLiteral("bt9"), QStringLiteral("全部清空"), [this] { bt9Click(); });
    addButton(QStringLiteral("bt10"), QStringLiteral("自动排班"), [this] { bt10Click(); });
    // A click only records the cell; a double click records it and then opens the one-day edit.
    connect(grid(), &QTableView::clicked, this, [this](const QModelIndex& i) { gd5ClickCell(i.row(), i.column()); });
    connect(grid(), &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        gd5ClickCell(i.row(), i.column());
        RunShowingError([this] { bt7Click(); });
    });
    grid()->horizontalHeader()->setDefaultSectionSize(40);
}

void TSchedulePage::InitSchedulePage()
{
    FillCombos();
    // The page opens on the whole current year.
    fromDate()->setDate(FirstDayOfYear());
    toDate()->setDate(LastDayOfYear());
    QuerySchedule();
}

void TSchedulePage::QuerySchedule()
{
    WaitCursor wait;
    // Months are compared as yyyy-MM text, where text order is date order; the day part of each
    // date edit is ignored.
    SqlText where("where f_DateYM >=? and f_DateYM<=?", fromDate()->date().toString(QStringLiteral("yyyy-MM")),
                  toDate()->date().toString(QStringLiteral("yyyy-MM")));
    // User and department filters can both apply, narrowing the rows to that user within that
    // department.
    if (chosenUser() > 0)
        where.add("and F_ConsumerId=?", chosenUser());
    if (chosenGroup() > 0)
        where.add("and f_ConsumerId in (select f_consumerId from t_b_consumer where f_GroupId=?)", chosenGroup());
    t_d_ShiftDataRecordList list;
    BLL->SQL.GetShiftDataList(where, {}, list);
    QVector<QStringList> rows;
    rows.reserve(list.Count);
    // users.find supplies the department, number and name shown for each row's user.
    att::TUserNames users;
    for (const auto& r : list.Items) {
        const auto& who = users.find(r.ConsumerID);
        QStringList cells = {QString::number(r.RecID), who.group, who.number, who.name, r.DateYM};
        for (int v : r.ShiftID)
            cells << att::ShiftCellText(v);
        rows.append(cells);
    }
    // The rows are set even after a failed read, so the grid shows whatever was read before the
    // error is reported.
    model()->setRows(std::move(rows));
    if (list.ReadFailed)
        ShowError(EditionText("读取排班失败：%1", "Schedules not read: %1").arg(list.ReadError));
}

void TSchedulePage::bt4Click()
{
    // Only resets the filters; the grid keeps its rows until the next query.
    ClearCombos();
    fromDate()->setDate(FirstDayOfYear());
    toDate()->setDate(LastDayOfYear());
}

void TSchedulePage::gd5ClickCell(int row, int column)
{
    // Kept for bt7Click; bt9Click sets both back to -1.
    m_row = row;
    m_column = column;
}

void TSchedulePage::bt7Click()
{
    if (m_row < 0 || m_row >= model()->rowCount())
        return;
    const int recID = model()->id(m_row);
    // Columns 0 to 4 give a day below 1 and are ignored; column 5 is day 1.
    const int day = m_column - 4;
    if (recID <= 0 || day < 1 || day > 31)
        return;
    modifyForm()->ShowDialog(recID, day);
    // Queries again after the dialog closes, whether or not anything was saved.
    QuerySchedule();
}

void TSchedulePage::bt8Click()
{
    deleteForm()->ShowDialog();
    QuerySchedule();
}

void TSchedulePage::bt9Click()
{
    // The button stays disabled until this method returns, by any path.
    QPushButton* b = button(QStringLiteral("bt9"));
    b->setEnabled(false);
    const auto enable = qScopeGuard([b] { b->setEnabled(true); });
    if (!AskYesNo(EditionText("您确定要 全部清空？", "Are you sure to clear all?"), EditionText("系统提示", "Information")))
        return;
    // Deletes every schedule row in the table, ignoring the page's filters.
    BLL->SQL.ExecSQL(SqlText("delete from t_d_ShiftData"));
    // Kept before QuerySchedule, which runs further SQL and could change LastError.
    const QString error = BLL->SQL.LastError;
    QuerySchedule();
    m_row = m_column = -1;
    if (!error.isEmpty())
        ShowError(EditionText("清空失败：%1", "Not cleared: %1").arg(error));
    else
        ShowInfoNumbered(8, QStringLiteral("处理成功"));
}

void TSchedulePage::bt10Click()
{
    autoForm()->ShowDialog();
    QuerySchedule();
}

TfmModifyShiftOneDayForm* TSchedulePage::modifyForm()
{
    // Created on first use with the top-level window as parent, and kept for later use.
    if (!m_modify)
        m_modify = new TfmModifyShiftOneDayForm(window());
    return m_modify;
}

TfmAutoShiftDataForm* TSchedulePage::autoForm()
{
    // Created once and reused; LoadDialog runs again on every ShowDialog.
    if (!m_auto)
        m_auto = new TfmAutoShiftDataForm(window());
    return m_auto;
}

TfmShiftDataDeleteForm* TSchedulePage::deleteForm()
{
    // Created once and reused; LoadChoices resets dates and combos on every ShowDialog.
    if (!m_delete)
        m_delete = new TfmShiftDataDeleteForm(window());
    return m_delete;
}
