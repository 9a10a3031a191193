/*
 * Lists the daily attendance report for a date range in one of three column layouts, picked from
 * the attendance settings, and opens three dialogs from that page. The advanced query dialog turns
 * ticked boxes into an OR condition that QueryReport adds to its filter. The statistics dialog
 * lists one row of totals per consumer plus one column per leave type, counting half-days for
 * each. The build dialog generates report rows, after which the page reads them again. Every query
 * reloads the attendance config, and each dialog is created on first use and kept.
 */
#include "ReportPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "BuildAttentReportForm.h"
#include "attendance/AttCalendar.h"
#include "attendance/AttDayRules.h"
#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/ListExcel.h"
#include "common/ListPrint.h"
#include "common/WaitCursor.h"
#include "settings/PubData.h"
#include "settings/RunValues.h"

#include "common/ProgramKind.h"
#include "NumberedMessage.h"

namespace {

// Report and statistics lists read whole: every row of the range is listed,
// printed and exported.
using TAllReportRows = TRecordList<t_d_shift_AttReportRecord, std::numeric_limits<int>::max()>;
using TAllStatisticRows = TRecordList<t_d_shift_AttStatisticRecord, std::numeric_limits<int>::max()>;

// Times that are invalid, or at or before the database's zero time, are shown as an empty cell
// rather than a clock value.
QString readTime(const QDateTime& t)
{
    if (!t.isValid() || t <= kvdb::ZeroDateTime())
        return QString();
    return t.time().toString(QStringLiteral("HH:mm:ss"));
}

QString number(int v)
{
    return QString::number(v);
}

// A zero count is shown as an empty cell, so only rows with missed swipes stand out.
QString numberOrEmpty(int v)
{
    return v == 0 ? QString() : QString::number(v);
}

// The boxes of the advanced query and the words report rows store for them.
// A report holds the words of the edition that made it, so both editions'
// are looked for; no row carries "签到".
struct QueryWord {
    // The caption is the box's label, and word points to the Words field that report rows store.
    const char* caption;
    QString kvatt::Words::*word;
};
const QueryWord kQueryWords[6] = {{"迟到", &kvatt::Words::Late},    {"早退", &kvatt::Words::LeaveEarly},
                                  {"旷工", &kvatt::Words::Absence}, {"签到", nullptr},
                                  {"未刷卡", &kvatt::Words::NoSwipe}, {"加班", &kvatt::Words::Overtime}};

// A box without a word, such as 签到, is matched on its caption alone. Each other box matches both
// editions' words, giving two values per column test.
QStringList storedWords(const QueryWord& q)
{
    if (!q.word)
        return {QString::fromUtf8(q.caption)};
    return {kvatt::Words::Chinese().*q.word, kvatt::Words::English().*q.word};
}

// The sixteen description columns of a report row.
const char kDescColumns[16][32] = {
    "f_OnDuty1AttDesc in",  "f_OnDuty1CardRecordDesc in",  "f_OffDuty1AttDesc in",  "f_OffDuty1CardRecordDesc in",
    "f_OnDuty2AttDesc in",  "f_OnDuty2CardRecordDesc in",  "f_OffDuty2AttDesc in",  "f_OffDuty2CardRecordDesc in",
    "f_OnDuty3AttDesc in",  "f_OnDuty3CardRecordDesc in",  "f_OffDuty3AttDesc in",  "f_OffDuty3CardRecordDesc in",
    "f_OnDuty4AttDesc in",  "f_OnDuty4CardRecordDesc in",  "f_OffDuty4AttDesc in",  "f_OffDuty4CardRecordDesc in"};

} // namespace

// ---- advanced query -------------------------------------------------------------------------

TfmSuperQueryForm::TfmSuperQueryForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSuperQueryForm"));
    setWindowTitle(QStringLiteral("高级搜索"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        boxes[i] = new QCheckBox(QString::fromUtf8(kQueryWords[i].caption), this);
        boxes[i]->setObjectName(QStringLiteral("ckb%1").arg(i + 1));
        row->addWidget(boxes[i]);
    }
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(att::NewButton(QStringLiteral("bt1"), QStringLiteral("查询"), this, [this] { bt1Click(); }));
    buttons->addWidget(att::NewButton(QStringLiteral("bt2"), QStringLiteral("关闭"), this, [this] { reject(); }));
    layout->addLayout(buttons);
}

// Each ticked box adds one bracketed group that tests all sixteen description columns, and the
// groups are joined by "or". For example, ticking 迟到 and 加班 gives "((16 tests for 迟到) or (16 tests
// for 加班))".
SqlText TfmSuperQueryForm::BuildCondition() const
{
    SqlText c;
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        if (!boxes[i]->isChecked())
            continue;
        // The box's words as stored, never its caption, which is the edition's.
        const QStringList words = storedWords(kQueryWords[i]);
        if (any)
            c.add("or (");
        else
            c.add("(");
        for (int k = 0; k < 16; ++k) {
            // Inside a group the sixteen column tests are joined by "or", so a single matching
            // column is enough for the row to match.
            if (k > 0)
                c.add("or");
            c.addValueList(kDescColumns[k], words);
        }
        c.add(")");
        any = true;
    }
    // With no box ticked, the result is an empty condition, and QueryReport then adds nothing.
    if (!any)
        return SqlText();
    SqlText wrapped("(");
    wrapped.add(c);
    wrapped.add(")");
    return wrapped;
}

void TfmSuperQueryForm::bt1Click()
{
    m_condition = BuildCondition();
    accept();
}

SqlText TfmSuperQueryForm::ShowDialog()
{
    // The condition is reset first, so closing the dialog without 查询 returns an empty condition
    // instead of the previous one.
    m_condition = SqlText();
    exec();
    return m_condition;
}

// ---- statistics ---------------------------------------------------------------------------

namespace {
QStringList statisticHeaders()
{
    return {QStringLiteral("部门"), QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("应出勤天数"),
            QStringLiteral("全勤天数"), QStringLiteral("迟到分钟"), QStringLiteral("迟到次数"), QStringLiteral("早退分钟"),
            QStringLiteral("早退次数"), QStringLiteral("加班小时"), QStringLiteral("旷工天数"), QStringLiteral("未刷次数"),
            QStringLiteral("签到次数")};
}
} // namespace

TfmShowAttStatisticForm::TfmShowAttStatisticForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmShowAttStatisticForm"));
    setWindowTitle(QStringLiteral("统计报表"));
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    cbbUser = new QComboBox(this);
    cbbUser->setObjectName(QStringLiteral("cbb8"));
    cbbUser->setMinimumWidth(180);
    cbbGroup = new QComboBox(this);
    cbbGroup->setObjectName(QStringLiteral("cbb10"));
    cbbGroup->setMinimumWidth(120);
    filters->addWidget(att::NewLabel(QStringLiteral("姓名："), this));
    filters->addWidget(cbbUser);
    filters->addWidget(att::NewLabel(QStringLiteral("部门："), this));
    filters->addWidget(cbbGroup);
    QPushButton* query = att::NewButton(QStringLiteral("btBaseSet_Users_Inq1"), QStringLiteral("查询"), this, [this] { QueryStatistics(); });
    filters->addWidget(query);
    EnterPresses(cbbUser, query);
    EnterPresses(cbbGroup, query);
    filters->addWidget(att::NewButton(QStringLiteral("btBaseSet_Users_Clear1"), QStringLiteral("清空条件"), this, [this] {
        cbbUser->setCurrentIndex(0);
        cbbGroup->setCurrentIndex(0);
    }));
    filters->addWidget(att::NewButton(QStringLiteral("btPower_Print1"), QStringLiteral("导出到Excel"), this,
                                      [this] { ExportListToExcel(*model, QStringLiteral("考勤报表"), this); }));
    filters->addWidget(att::NewButton(QStringLiteral("btPower_AddDelete1"), QStringLiteral("打印"), this,
                                      [this] { PrintList(*model, QStringLiteral("考勤报表"), this); }));
    filters->addWidget(att::NewButton(QStringLiteral("btPower_Modify1"), QStringLiteral("关闭"), this, [this] { reject(); }));
    filters->addStretch();
    layout->addLayout(filters);
    lblLog = att::NewLabel(QString(), this);
    lblLog->setObjectName(QStringLiteral("lblLog"));
    layout->addWidget(lblLog);
    // The leave-type columns are appended to these headers later, in InitStatistics.
    model = new TAttGridModel(statisticHeaders(), -1, this);
    model->centred = true;
    gd1 = att::NewGrid(QStringLiteral("gd1"), model, this);
    layout->addWidget(gd1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(att::NewButton(QStringLiteral("bt1"), QStringLiteral("确定"), this, [this] { accept(); }));
    buttons->addWidget(att::NewButton(QStringLiteral("bt2"), QStringLiteral("取消"), this, [this] { reject(); }));
    layout->addLayout(buttons);
}

// The list of leave types and its name map are rebuilt on each opening, so the columns follow the
// current types.
void TfmShowAttStatisticForm::InitStatistics()
{
    BLL->LoadAttendenceConfig(m_config);
    BLL->LoadConsumerCache();
    BLL->LoadGroupCache();
    att::FillUserCombo(cbbUser);
    att::FillGroupCombo(cbbGroup);
    t_a_HolidayTypeRecordList types;
    BLL->SQL.GetHolidayTypeList({}, SqlText("order by f_No"), types);
    m_leaveTypes.clear();
    m_leaveTypeOf.clear();
    for (const auto& t : types.Items) {
        const QString shown = HolidayTypeName(t.No, t.HolidayType);
        m_leaveTypes << shown;
        // Leave entered in the other edition carries that edition's name.
        for (const QString& name : HolidayTypeNames(t.No, t.HolidayType))
            if (!m_leaveTypeOf.contains(name))
                m_leaveTypeOf.insert(name, shown);
    }
    // One zero per leave type keeps the count in step with the header columns before any consumer
    // is counted.
    m_halfDays.assign(size_t(m_leaveTypes.size()), 0);
    model->setHeaders(statisticHeaders() + m_leaveTypes);
    if (types.ReadFailed)
        ShowError(EditionText("读取请假类别失败：%1", "Leave types not read: %1").arg(types.ReadError));
}

void TfmShowAttStatisticForm::CountLeaveDays(int consumerID)
{
    const QDate begin = m_config.ReportBegin.date();
    const QDate end = m_config.ReportEnd.date();
    t_d_LeaveRecordList rows;
    // The query selects leave that overlaps the report range: it ends on or after the report's
    // begin and starts on or before its end.
    BLL->SQL.GetLeaveList(SqlText("where f_ConsumerId=? and f_value2 >= ? AND f_value <= ?", consumerID, DateToText(begin),
                                  DateToText(end)),
                          SqlText("order by f_NO"), rows);
    // A read failure throws instead of showing a message. ShowDialog catches it through
    // RunShowingError and does not open the dialog.
    if (rows.ReadFailed)
        throw KvError(EditionText("读取请假记录失败：%1", "Leave records not read: %1").arg(rows.ReadError));
    std::vector<kvatt::LeaveRow> leave;
    leave.reserve(rows.Items.size());
    for (const auto& r : rows.Items) {
        const QString type = r.HolidayType.trimmed();
        // Names not found in the map are kept as they are after trimming.
        leave.push_back({r.Value, r.Value1, r.Value2, r.Value3, m_leaveTypeOf.value(type, type)});
    }
    m_halfDays = kvatt::CountLeaveHalfDays(leave, m_leaveTypes, begin, end);
}

void TfmShowAttStatisticForm::QueryStatistics()
{
    WaitCursor wait;
    t_a_AttendenceRecord log;
    BLL->SQL.GetAttendence(SqlText("where f_EName=?", QStringLiteral("LogCreateReport")), log);
    lblLog->setText(log.Notes);
    SqlText where;
    const int user = att::ComboValue(cbbUser);
    const int group = att::ComboValue(cbbGroup);
    // Here a department takes precedence over a user, which is the reverse of the report page's
    // order.
    if (group > 0)
        where.add("where f_ConsumerId in (select f_consumerId from t_b_consumer where f_GroupId=?)", group);
    else if (user > 0)
        where.add("where F_ConsumerId=?", user);
    TAllStatisticRows list;
    BLL->SQL.GetList(where, SqlText("order by f_ConsumerID, f_RecID"), list);
    QVector<QStringList> rows;
    rows.reserve(list.Count);
    att::TUserNames users;
    for (const auto& s : list.Items) {
        const auto& who = users.find(s.ConsumerID);
        QStringList cells = {who.group, who.number, who.name, number(s.DayShouldWork), number(s.DayRealWork),
                             QString::asprintf("%.f", double(s.LateMinutes)), number(s.LateCount),
                             QString::asprintf("%.f", double(s.LeaveEarlyMinutes)), number(s.LeaveEarlyCount),
                             att::Amount(s.OvertimeHours), att::Amount(s.AbsenceDays), number(s.NotReadCardCount),
                             number(s.ManualReadTimesCount)};
        // Leave is read once for each statistics row, and m_halfDays is replaced each time.
        CountLeaveDays(s.ConsumerID);
        for (int h : m_halfDays)
            cells << QString::asprintf("%.1f", h / 2.0);
        rows.append(cells);
    }
    model->setRows(std::move(rows));
    if (list.ReadFailed)
        ShowError(EditionText("读取统计报表失败：%1", "Statistics not read: %1").arg(list.ReadError));
}

int TfmShowAttStatisticForm::ShowDialog()
{
    // Any exception from loading or querying is shown, and the dialog is then not opened.
    if (!RunShowingError([this] {
            InitStatistics();
            QueryStatistics();
        }))
        return Rejected;
    return exec();
}

// ---- report page --------------------------------------------------------------------------

QStringList TReportPage::Headers(Layout layout)
{
    const QStringList lead = {QStringLiteral("部门"), QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("日期")};
    const QStringList tail = {QStringLiteral("迟到分钟"), QStringLiteral("早退分钟"), QStringLiteral("加班小时"),
                              QStringLiteral("旷工（天）"), QStringLiteral("未刷次数")};
    // Column counts: 4 leading + 18 + 5 trailing = 27 for Shift, 4 + 8 + 5 = 17 for FourReads, and
    // 4 + 4 + 5 = 13 for TwoReads and None.
    QStringList h = lead;
    switch (layout) {
    case Layout::Shift:
        h << QStringLiteral("班次") << QStringLiteral("应刷次数");
        for (int i = 1; i <= 4; ++i)
            h << QStringLiteral("上班时间%1").arg(i) << QStringLiteral("上班描述%1").arg(i)
              << QStringLiteral("下班时间%1").arg(i) << QStringLiteral("下班描述%1").arg(i);
        break;
    case Layout::FourReads:
        h << QStringLiteral("上午上班") << QStringLiteral("描述1") << QStringLiteral("上午下班") << QStringLiteral("描述2")
          << QStringLiteral("下午上班") << QStringLiteral("描述3") << QStringLiteral("下午下班") << QStringLiteral("描述4");
        break;
    case Layout::TwoReads:
    case Layout::None:
        h << QStringLiteral("上午上班") << QStringLiteral("上班描述") << QStringLiteral("下午下班") << QStringLiteral("下班描述");
        break;
    }
    return h + tail;
}

QStringList TReportPage::Cells(Layout layout, const t_d_shift_AttReportRecord& r, const QString& group,
                               const QString& number, const QString& name)
{
    QStringList c = {group, number, name, DateWeekText(r.ShiftDate.date())};
    const QDateTime on[4] = {r.OnDuty1, r.OnDuty2, r.OnDuty3, r.OnDuty4};
    const QString onDesc[4] = {r.OnDuty1AttDesc, r.OnDuty2AttDesc, r.OnDuty3AttDesc, r.OnDuty4AttDesc};
    const QDateTime off[4] = {r.OffDuty1, r.OffDuty2, r.OffDuty3, r.OffDuty4};
    const QString offDesc[4] = {r.OffDuty1AttDesc, r.OffDuty2AttDesc, r.OffDuty3AttDesc, r.OffDuty4AttDesc};
    // The number of on/off pairs must match Headers: 4 for Shift, 2 for FourReads and 1 otherwise.
    // Only the first pairs are read, so TwoReads shows OnDuty1 and OffDuty1.
    int pairs = 1;
    if (layout == Layout::Shift) {
        c << QString::number(r.ShiftID) << QString::number(r.ReadTimes);
        pairs = 4;
    } else if (layout == Layout::FourReads) {
        pairs = 2;
    }
    for (int i = 0; i < pairs; ++i)
        c << readTime(on[i]) << onDesc[i] << readTime(off[i]) << offDesc[i];
    c << att::Amount(r.LateMinutes) << att::Amount(r.LeaveEarlyMinutes) << att::Amount(r.OvertimeHours)
      << att::Amount(r.AbsenceDays) << numberOrEmpty(r.NotReadCardCount);
    return c;
}

TReportPage::TReportPage(QWidget* parent)
    : TAttListPage(QStringLiteral("tabAttReport"), Headers(Layout::None), QStringLiteral("考勤报表"), parent)
{
    buildFilters(QStringLiteral("cbb8"), QStringLiteral("cbb10"), QStringLiteral("edtDate5"), QStringLiteral("edtDate6"));
    grid()->setObjectName(QStringLiteral("gd1Acc1"));
    grid()->horizontalHeader()->setDefaultSectionSize(60);
    model()->centred = true;
    addButton(QStringLiteral("btAcc1_Inq"), QStringLiteral("查询"), [this] { QueryReport(); });
    addButton(QStringLiteral("btAcc1_Clear"), QStringLiteral("清空条件"), [this] { actAcc1_ClearExecute(); });
    addButton(QStringLiteral("btAcc1_Print"), QStringLiteral("打印"), [this] { Print(); });
    addButton(QStringLiteral("btAcc1_Excel"), QStringLiteral("导出到Excel"), [this] { Export(); });
    addButton(QStringLiteral("btAcc1_Total"), QStringLiteral("统计报表"), [this] { actAcc1_TotalExecute(); });
    addButton(QStringLiteral("btAcc1_BuildReport"), QStringLiteral("生成报表"), [this] { actAcc1_BuildReportExecute(); });
    addButton(QStringLiteral("btAcc1_SuperInq"), QStringLiteral("高级查询"), [this] { actAcc1_SuperInqExecute(); });
    lblLog = att::NewLabel(QString(), this);
    lblLog->setObjectName(QStringLiteral("lblLog"));
    pageLayout()->addWidget(lblLog);
    fitDateColumn();
}

void TReportPage::fitDateColumn()
{
    // Every layout shows the date with its weekday ("2000-12-31 星期日"):
    // at least 120 wide, and as wide as that text needs in the grid's font.
    const int text = grid()->fontMetrics().horizontalAdvance(DateWeekText(QDate(2000, 12, 31))) + 16;
    // Column 3 is the date in every layout, because the four leading columns come first.
    grid()->setColumnWidth(3, std::max(120, text));
}

void TReportPage::ResetDates()
{
    fromDate()->setDate(QDate::currentDate());
    toDate()->setDate(QDate::currentDate());
}

void TReportPage::InitReportPage()
{
    TAttendenceConfig config;
    BLL->LoadAttendenceConfig(config);
    Layout next = m_layout;
    // The function switch takes priority over the read count. With the switch off and a read count
    // other than 2 or 4, the current layout is kept.
    if (RunValues.FunctionSwitches[13 - 1])
        next = Layout::Shift;
    else if (config.EveryDayReadCardTimes == 2)
        next = Layout::TwoReads;
    else if (config.EveryDayReadCardTimes == 4)
        next = Layout::FourReads;
    // The old rows have a different column count, so they are cleared before the headers change.
    // The date column's width is then set again.
    if (next != m_layout) {
        m_layout = next;
        model()->clear();
        model()->setHeaders(Headers(m_layout));
        fitDateColumn();
    }
    // The date range is taken from the config on every call, and this function does not query.
    fromDate()->setDate(config.ReportBegin.date());
    toDate()->setDate(config.ReportEnd.date());
    FillCombos();
}

void TReportPage::QueryReport(const SqlText& extra)
{
    WaitCursor wait;
    TAttendenceConfig config;
    BLL->LoadAttendenceConfig(config);
    lblLog->setText(config.ReportLog);
    SqlText where("where f_ShiftDate >=? and f_ShiftDate<=?", QDateTime(fromDate()->date(), QTime(0, 0)),
                  QDateTime(toDate()->date(), QTime(0, 0)));
    if (!extra.isEmpty()) {
        where.add("and");
        where.add(extra);
    }
    // A user takes precedence over a department. With neither chosen, only consumers still present
    // in t_b_consumer are listed.
    if (chosenUser() > 0)
        where.add("and F_ConsumerId=?", chosenUser());
    else if (chosenGroup() > 0)
        where.add("and f_ConsumerId in (select f_consumerId from t_b_consumer where f_GroupId=?)", chosenGroup());
    else
        where.add("and f_ConsumerId in (select f_consumerId from t_b_consumer)");
    TAllReportRows list;
    BLL->SQL.GetList(where, SqlText("order by f_ConsumerID, f_ShiftDate, f_RecID"), list);
    // None shares the TwoReads columns in Headers, so its rows are built the same way.
    const Layout shown = m_layout == Layout::None ? Layout::TwoReads : m_layout;
    QVector<QStringList> rows;
    rows.reserve(list.Count);
    att::TUserNames users;
    for (const auto& r : list.Items) {
        const auto& who = users.find(r.ConsumerID);
        rows.append(Cells(shown, r, who.group, who.number, who.name));
    }
    model()->setRows(std::move(rows));
    if (list.ReadFailed)
        ShowError(EditionText("读取考勤报表失败：%1", "Attendance report not read: %1").arg(list.ReadError));
}

void TReportPage::actAcc1_ClearExecute()
{
    ClearCombos();
    t_d_shift_AttStatisticRecordList first;
    BLL->SQL.GetShiftAttStatisticList({}, {}, first, 1);
    // When the statistics list returns a row, the range is taken from the first one's start and
    // end. With no row, the dates stay as they were.
    if (first.Count > 0) {
        fromDate()->setDate(first.Items[0].AttDateStart.date());
        toDate()->setDate(first.Items[0].AttDateEnd.date());
    }
}

TfmBuildAttentReportForm* TReportPage::buildForm()
{
    if (!m_build)
        m_build = new TfmBuildAttentReportForm(*BLL, window());
    return m_build;
}

void TReportPage::actAcc1_BuildReportExecute()
{
    const QString from = DateToText(fromDate()->date());
    const QString to = DateToText(toDate()->date());
    const QString question = NumberedFormat(75, QStringLiteral("请先提前刷卡记录后，再生成报表！%s您确定要 生成报表%s从：%s 到： %s ?"),
                                            QStringLiteral("\n\n"), QStringLiteral("\n"), from, to);
    // The report is built only after the user confirms the range shown in the question.
    if (!AskYesNo(question, EditionText("系统提示", "Information"), PromptService::Icon::Information))
        return;
    // The report is read again and the log written whatever ShowDialog returns.
    buildForm()->ShowDialog(chosenGroup(), chosenUser(), fromDate()->date(), toDate()->date());
    QueryReport();
    BLL->WriteOperationLog(EditionText("生成报表：%1 到 %2 ", "Create Report: %1 To %2 ").arg(from, to));
}

TfmShowAttStatisticForm* TReportPage::statisticForm()
{
    if (!m_statistic)
        m_statistic = new TfmShowAttStatisticForm(window());
    return m_statistic;
}

void TReportPage::actAcc1_TotalExecute()
{
    statisticForm()->ShowDialog();
}

TfmSuperQueryForm* TReportPage::superQueryForm()
{
    if (!m_super)
        m_super = new TfmSuperQueryForm(window());
    return m_super;
}

void TReportPage::actAcc1_SuperInqExecute()
{
    // The button stays disabled while the dialog and the query run, and the guard enables it again
    // on any exit.
    QPushButton* b = button(QStringLiteral("btAcc1_SuperInq"));
    b->setEnabled(false);
    const auto enable = qScopeGuard([b] { b->setEnabled(true); });
    const SqlText condition = superQueryForm()->ShowDialog();
    WaitCursor wait;
    // An empty condition, from closing the dialog or ticking nothing, still runs the plain query.
    QueryReport(condition);
}
