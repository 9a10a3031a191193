/*
 * LoadBasics fills the holiday calendar and, when the shift switch is set, the shift parameters
 * and definitions; Run copies whatever was last loaded into the engine setup. Run then resets its
 * per-run state, empties the report tables, builds one ReportEngine and, per selected user, loads
 * schedule or leave plus swipes and manual sign-ins, evaluates them and turns the result into day
 * and statistics rows. Those rows wait in m_pending and are flushed in batches, a last time after
 * the loop, and by a scope guard on any other exit. Prepared inserts and reads exist only for one
 * run and are released before the log row is saved.
 */
#include "AttendanceReportRun.h"

#include <limits>

#include "bll/KVBLL.h"
#include "db/Schema.h"
#include "common/ProgramKind.h"
#include "settings/KQDefine.h"
#include "settings/PubData.h"
#include "settings/RunValues.h"

using namespace kvatt;

namespace {

constexpr int kShiftSwitch = 12; // function switch "13": shift attendance
constexpr int kLogNo = 15;
// Bounds both the rows held in m_pending and the size of one transaction: with 120 users, writes
// happen after users 50 and 100, then 20 at the end.
constexpr size_t kUsersPerWrite = 50; // users written in one transaction

// The engine reads its inputs whole.
template <class R>
using AllRows = TRecordList<R, std::numeric_limits<int>::max()>;

// Copies the thresholds unchanged and reduces each duty date-time to its seconds within the day,
// since the config keeps them as date-times on day 0.
NormalRules rulesOf(const TAttendenceConfig& c)
{
    NormalRules r;
    r.LateTimeout = c.LateTimeout;
    r.LateAbsenceTimeOut = c.LateAbsenceTimeOut;
    r.LateAbsenceDay = c.LateAbsenceDay;
    r.LeaveTimeout = c.LeaveTimeout;
    r.LeaveAbsenceTimeout = c.LeaveAbsenceTimeout;
    r.LeaveAbsenceDay = c.LeaveAbsenceDay;
    r.OvertimeTimeout = c.OvertimeTimeout;
    r.OnDuty0 = TimeOfDay(c.OnDuty0);
    r.OffDuty0 = TimeOfDay(c.OffDuty0);
    r.OnDuty1 = TimeOfDay(c.OnDuty1);
    r.OffDuty1 = TimeOfDay(c.OffDuty1);
    r.OnDuty2 = TimeOfDay(c.OnDuty2);
    r.OffDuty2 = TimeOfDay(c.OffDuty2);
    r.EveryDayReadCardTimes = c.EveryDayReadCardTimes;
    r.twoReadMintime = c.twoReadMintime;
    r.OnlyOnDuty = c.OnlyOnDuty;
    return r;
}

QString dayText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// "yyyy-mm-dd hh:nn:ss" as stored by the embedded database; -1 for any other text.
Secs parseStored(const QString& t)
{
    // Only a 19-character text with '-' at 4 and 7, a blank at 10 and ':' at 13 and 16 is parsed
    // here.
    if (t.size() != 19 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-') || t[10] != QLatin1Char(' ')
        || t[13] != QLatin1Char(':') || t[16] != QLatin1Char(':'))
        return -1;
    // A non-digit makes the field -1; for the hour, minute and second fields that fails the range
    // check below.
    auto num = [&](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i) {
            const int d = t[i].unicode() - '0';
            if (d < 0 || d > 9)
                return -1;
            v = v * 10 + d;
        }
        return v;
    };
    const QDate day(num(0, 4), num(5, 2), num(8, 2));
    const int h = num(11, 2), m = num(14, 2), sec = num(17, 2);
    if (!day.isValid() || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        return -1;
    // Summed directly from the day's midnight, so no time zone or daylight shift applies; 08:30:15
    // adds 28800 + 1800 + 15 = 30615 s.
    const Secs s = DayStart(day) + h * 3600 + m * 60 + sec;
    return s > 0 ? s : 0;
}

// Text in the stored layout is parsed directly; any other text, or a non-text value, goes through
// DateTimeFromSQL and is clamped by ToSecs.
Secs storedSecs(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const Secs s = parseStored(v.toString());
        if (s >= 0)
            return s;
    }
    return ToSecs(kvdb::DateTimeFromSQL(v));
}

// Copies the four duty slots and their descriptions through the caller's conversion, then turns
// counts into report units: seconds to minutes, half hours to hours, half days to days (3 half
// days give 1.5).
template <class F>
void fillRow(t_d_shift_AttReportRecord& r, const DayRow& day, const F& dateTime)
{
    QDateTime* on[4] = {&r.OnDuty1, &r.OnDuty2, &r.OnDuty3, &r.OnDuty4};
    QDateTime* off[4] = {&r.OffDuty1, &r.OffDuty2, &r.OffDuty3, &r.OffDuty4};
    QString* onDesc[4] = {&r.OnDuty1AttDesc, &r.OnDuty2AttDesc, &r.OnDuty3AttDesc, &r.OnDuty4AttDesc};
    QString* offDesc[4] = {&r.OffDuty1AttDesc, &r.OffDuty2AttDesc, &r.OffDuty3AttDesc, &r.OffDuty4AttDesc};
    for (size_t i = 0; i < 4; ++i) {
        *on[i] = dateTime(day.On[i]);
        *off[i] = dateTime(day.Off[i]);
        *onDesc[i] = day.OnDesc[i];
        *offDesc[i] = day.OffDesc[i];
    }
    r.ShiftID = day.ShiftID;
    r.ReadTimes = day.ReadTimes;
    r.LateMinutes = float(double(day.LateSecs) / 60.0);
    r.LeaveEarlyMinutes = float(double(day.LeaveEarlySecs) / 60.0);
    r.OvertimeHours = float(day.OvertimeHalfHours) / 2.0f;
    r.AbsenceDays = float(day.AbsenceHalfDays) / 2.0f;
    r.NotReadCardCount = day.NotReadCardCount;
}

} // namespace

TAttendanceReportRun::TAttendanceReportRun(TKVBLL& bll)
    : m_bll(bll)
{
}

void TAttendanceReportRun::LoadBasics()
{
    TKVSQL& sql = m_bll.SQL;
    AllRows<t_a_HolidayRecord> holidays;
    sql.GetList({}, "order by f_NO", holidays);
    // Calendar rows keep the f_NO order of the query.
    m_calendar.clear();
    for (const auto& h : holidays.Items)
        m_calendar.push_back({h.NO, h.Type, h.EName, h.Value, h.Value1, h.Value2, h.Value3});

    // Cleared before the switch test, so with shift attendance off the engine gets no shifts and
    // default parameters rather than those of an earlier load.
    m_shifts.clear();
    m_params = ShiftParams{};
    if (!RunValues.FunctionSwitches[kShiftSwitch])
        return;
    TShiftAttendenceParams p;
    m_bll.LoadShiftAttendenceParams(p);
    // Only four of the seven stored shift parameters reach the engine.
    m_params.LateTimeout = p.LateTimeout;
    m_params.LeaveTimeout = p.LeaveTimeout;
    m_params.OvertimeTimeout = p.OvertimeTimeout;
    m_params.AheadMinutesOnDutyFirst = p.AheadMinutesOnDutyFirst;
    AllRows<t_b_ShiftSetRecord> shifts;
    sql.GetList({}, "order by f_ShiftID", shifts);
    for (const auto& s : shifts.Items) {
        m_shifts.push_back(Shift::FromTimesOfDay(
            s.ShiftID, s.ReadTimes,
            {TimeOfDay(s.OnDuty1), TimeOfDay(s.OnDuty2), TimeOfDay(s.OnDuty3), TimeOfDay(s.OnDuty4)},
            {TimeOfDay(s.OffDuty1), TimeOfDay(s.OffDuty2), TimeOfDay(s.OffDuty3), TimeOfDay(s.OffDuty4)},
            s.bOvertimeShift));
    }
}

TAttendanceReportRun::Outcome TAttendanceReportRun::Run(const TAttendanceReportRequest& request,
                                                        const Progress& progress)
{
    TKVSQL& sql = m_bll.SQL;
    // The stop flag is cleared here, so a RequestStop made before Run starts has no effect on this
    // run.
    m_stop = false;
    m_message.clear();
    m_missingUser.clear();
    m_userCount = 0;

    QString groupName;
    // The group name is used only in the log row; an unknown group leaves it empty.
    if (request.GroupID >= 1) {
        t_b_GroupRecord g;
        if (sql.GetGroupByID(request.GroupID, g))
            groupName = g.GroupName;
    }
    // The cleared rows become prototypes that every output row of this run starts from.
    sql.ClearShiftAttReport(m_reportProto);
    sql.ClearShiftAttStatistic(m_statProto);
    // Taken once per run; dateTime falls back to zone-less date-times when it is invalid.
    m_zone = QTimeZone::systemTimeZone();
    // Fresh prepared inserts, passed to every InsertRows of this run and released after the last
    // flush.
    m_reportInsert = std::make_unique<TKVSQL::PreparedInsert>();
    m_statInsert = std::make_unique<TKVSQL::PreparedInsert>();
    m_zero = kvdb::ZeroDateTime();
    TAttendenceConfig config;
    m_bll.LoadAttendenceConfig(config);
    m_bll.LoadReaderCache();

    // each failure is ignored: the tables are emptied as far as they can be
    sql.ExecSQL("delete from t_d_AttendenceData");
    sql.ExecSQL("delete from t_d_AttStatistic");
    sql.ExecSQL("delete from t_d_shift_AttReport");
    sql.ExecSQL("delete from t_d_shift_AttStatistic");

    RunSetup setup;
    setup.Start = request.Start;
    setup.End = request.End;
    setup.Rules = rulesOf(config);
    setup.Params = m_params;
    setup.Holidays = Calendar(m_calendar);
    setup.Shifts = m_shifts;
    // Only readers with Attend of 1 or more count as attendance readers for the engine.
    for (const auto& r : m_bll.ReaderList.Items)
        if (r.Attend >= 1)
            setup.AttendReaders.insert(r.ReaderID);
    setup.Texts = IsEnglishEdition() ? Words::English() : Words::Chinese();
    // The engine owns the setup from here; loadUser and userRows read it back through setup().
    const ReportEngine engine(std::move(setup));

    AllRows<t_b_ConsumerRecord> users;
    // Selection precedence: one consumer, else one group, else everyone; each limited to
    // f_AttendEnabled=1 and ordered by consumer ID.
    if (request.ConsumerID >= 1)
        sql.GetList(SqlText("where f_ConsumerId=? and f_AttendEnabled=1", request.ConsumerID), "order by f_ConsumerID", users);
    else if (request.GroupID >= 1)
        sql.GetList(SqlText("where f_GroupId=? and f_AttendEnabled=1", request.GroupID), "order by f_ConsumerID", users);
    else
        sql.GetList("where f_AttendEnabled=1", "order by f_ConsumerID", users);
    m_userCount = users.Count;

    // Writes what was evaluated however the loop ends: a stopped run keeps
    // every user done before the stop. No transaction stays open while the
    // progress callback runs (it may let other work use the connection).
    struct WriteAtEnd {
        TAttendanceReportRun* run;
        // The destructor also runs on stack unwinding, so an exception from a read or an
        // evaluation still writes the users queued before it.
        ~WriteAtEnd() { run->writePending(); }
    } writeAtEnd{this};
    m_pending.clear();
    Outcome outcome = Outcome::Completed;
    for (int i = 0; i < users.Count; ++i) {
        if (progress)
            progress(i + 1, users.Count);
        if (m_stop) {
            outcome = Outcome::Stopped;
            break;
        }
        const t_b_ConsumerRecord& user = users.Items[size_t(i)];
        // Inputs live only for this evaluation; just the converted rows are kept until written.
        const UserReport report = engine.Evaluate(loadUser(user, engine));
        m_pending.push_back(userRows(user.ConsumerID, engine, report));
        if (m_pending.size() >= kUsersPerWrite)
            writePending();
        // The user's rows are queued before this test, so the user without a complete schedule is
        // still written when the run ends.
        if (report.ScheduleMissing) {
            m_missingUser = user.ConsumerName;
            m_message = user.ConsumerName + QLatin1Char('\n')
                + QStringLiteral("没有排班；或者只排了部分班，没有全部排选定时间范围内的班，请先排好班！");
            outcome = Outcome::NoSchedule;
            break;
        }
    }
    // Flushed before the inserts are released; the guard then finds m_pending empty and does
    // nothing.
    writePending();
    m_reportInsert.reset();
    m_statInsert.reset();
    // Resetting the queries drops their prepared statements, so the next run prepares them again.
    m_leaveRead = QSqlQuery();
    m_swipeRead = QSqlQuery();
    m_signInRead = QSqlQuery();
    // Logged for every outcome; m_userCount is the number of users selected, not the number
    // evaluated.
    writeLog(request, groupName);
    return outcome;
}

// Shift users get their schedule rows for each month touched by Start..End, compared as yyyy-MM
// text; other users get leave rows instead. Both get swipes and manual sign-ins.
UserInput TAttendanceReportRun::loadUser(const t_b_ConsumerRecord& user, const ReportEngine& engine)
{
    TKVSQL& sql = m_bll.SQL;
    const RunSetup& s = engine.setup();
    UserInput in;
    in.ShiftUser = user.ShiftEnabled == 1;
    const int id = user.ConsumerID;
    if (in.ShiftUser) {
        AllRows<t_d_ShiftDataRecord> schedule;
        sql.GetList(SqlText("where f_ConsumerId=? and F_DateYM >= ? and F_DateYM <= ?", id,
                            s.Start.toString(QStringLiteral("yyyy-MM")), s.End.toString(QStringLiteral("yyyy-MM"))),
                    "order by f_RecID", schedule);
        for (const auto& r : schedule.Items) {
            ScheduleRow row;
            row.DateYM = r.DateYM;
            std::copy(std::begin(r.ShiftID), std::end(r.ShiftID), row.ShiftID.begin());
            in.Schedule.push_back(row);
        }
    } else {
        QSqlQuery& q = m_leaveRead;
        // Keeps leave whose f_Value2 is not before Start and whose f_Value is not after End,
        // compared as yyyy-MM-dd text.
        if (sql.RunPreparedRead(q, SqlText("select f_Value, f_Value1, f_Value2, f_Value3, f_HolidayType from t_d_Leave "
                                           "where f_ConsumerId=? and f_Value2 >= ? and f_Value <= ? order by f_NO",
                                           id, dayText(s.Start), dayText(s.End)))) {
            while (q.next())
                in.Leave.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString(), q.value(4).toString()});
            // Finishing the query lets the same prepared statement run again for the next user.
            q.finish();
        }
    }
    // The swipe window ends where the engine says, which may depend on whether the user works
    // shifts; sign-ins stop before the day after End.
    readTimes(m_swipeRead, SqlText("select f_ReadDate, f_ReaderID from t_d_SwipeRecord where f_ConsumerId=? and f_ReadDate >= ? "
                      "and f_ReadDate < ? order by f_ReadDate, f_RecID",
                      id, s.Start, engine.swipesUntil(in.ShiftUser)),
              in.Swipes);
    std::vector<Swipe> signIns;
    readTimes(m_signInRead, SqlText("select f_ReadDate, f_ReaderID from t_d_ManualCardRecord where f_ConsumerId=? and f_ReadDate >= ? "
                      "and f_ReadDate < ? order by f_ReadDate, f_ManualCardRecordID",
                      id, s.Start, s.End.addDays(1)),
              signIns);
    // Only the times of the sign-ins are passed on; their reader IDs are dropped.
    in.SignIns.reserve(signIns.size());
    for (const Swipe& m : signIns)
        in.SignIns.push_back(m.Time);
    return in;
}

// A failed read leaves out unchanged, so the user is evaluated without those records.
void TAttendanceReportRun::readTimes(QSqlQuery& q, const SqlText& select, std::vector<Swipe>& out)
{
    if (!m_bll.SQL.RunPreparedRead(q, select))
        return;
    while (q.next())
        out.push_back({storedSecs(q.value(0)), q.value(1).toInt()});
    q.finish();
}

// Seconds of 0 or less map to the database zero date-time; otherwise the same wall-clock day and
// time are placed in the system zone.
QDateTime TAttendanceReportRun::dateTime(Secs s) const
{
    if (s <= 0)
        return m_zero;
    return m_zone.isValid() ? QDateTime(DayOf(s), TimeOf(s), m_zone) : FromSecs(s);
}

TAttendanceReportRun::UserRows TAttendanceReportRun::userRows(int consumerID, const ReportEngine& engine,
                                                              const UserReport& report) const
{
    const RunSetup& s = engine.setup();
    UserRows out;
    // Each day row starts as a copy of the cleared prototype; row d stands for the day Start + d.
    out.days.assign(report.Days.size(), m_reportProto);
    for (size_t d = 0; d < report.Days.size(); ++d) {
        t_d_shift_AttReportRecord& r = out.days[d];
        r.RowState = 1;
        r.ConsumerID = consumerID;
        r.ShiftDate = dateTime(DayStart(s.Start.addDays(qint64(d))));
        fillRow(r, report.Days[d], [this](Secs t) { return dateTime(t); });
    }
    const Statistics& st = report.Stats;
    t_d_shift_AttStatisticRecord& r = out.stats;
    r = m_statProto;
    r.RowState = 1;
    r.ConsumerID = consumerID;
    // The period bounds are plain midnight date-times, not converted through dateTime like the day
    // rows.
    r.AttDateStart = QDateTime(s.Start, QTime(0, 0));
    r.AttDateEnd = QDateTime(s.End, QTime(0, 0));
    r.DayShouldWork = st.DayShouldWork;
    r.LateMinutes = float(double(st.LateSecs) / 60.0);
    r.LateCount = st.LateCount;
    r.LeaveEarlyMinutes = float(double(st.LeaveEarlySecs) / 60.0);
    r.LeaveEarlyCount = st.LeaveEarlyCount;
    r.OvertimeHours = float(st.OvertimeHalfHours) / 2.0f;
    r.AbsenceDays = float(st.AbsenceHalfDays) / 2.0f;
    r.NotReadCardCount = st.NotReadCardCount;
    r.ManualReadTimesCount = st.ManualReadTimesCount;
    r.DayRealWork = st.DayRealWork;
    return out;
}

// Both inserts run even when the day rows fail; success needs every day row plus the one
// statistics row.
bool TAttendanceReportRun::insertUser(const UserRows& rows)
{
    TKVSQL& sql = m_bll.SQL;
    bool ok = sql.InsertRows(rows.days, m_reportInsert.get()) == int(rows.days.size());
    return sql.InsertRows(std::vector<t_d_shift_AttStatisticRecord>{rows.stats}, m_statInsert.get()) == 1 && ok;
}

void TAttendanceReportRun::writePending()
{
    if (m_pending.empty())
        return;
    TKVSQL& sql = m_bll.SQL;
    bool written = false;
    {
        // The batch transaction's scope closes before the fallback opens one transaction per user.
        TKVSQLTransaction tx(sql);
        if (tx.active()) {
            bool ok = true;
            for (size_t i = 0; ok && i < m_pending.size(); ++i)
                ok = insertUser(m_pending[i]);
            written = ok && tx.commit();
        }
    }
    if (!written) {
        // One user's failure must not cost the others their rows.
        for (const UserRows& u : m_pending) {
            TKVSQLTransaction tx(sql);
            if (insertUser(u))
                tx.commit();
        }
    }
    m_pending.clear();
}

void TAttendanceReportRun::writeLog(const TAttendanceReportRequest& request, const QString& groupName)
{
    TKVSQL& sql = m_bll.SQL;
    const QString start = dayText(request.Start);
    const QString end = dayText(request.End);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        + QLatin1Char(' ') + WeekText(QDate::currentDate());
    const QString notes = IsEnglishEdition()
        ? QStringLiteral("Createing Attendance Report Log:   [Op Time:%1];  From %2 To %3; Dept:%4 User: (%5)")
        : QStringLiteral("考勤报表生成日志:   [操作时间:%1];  从 %2 到 %3; 部门:%4 用户: (%5)");

    t_a_AttendenceRecord row;
    // An existing LogCreateReport row with a positive No is updated in place (RowState 3);
    // otherwise a new row is inserted.
    if (sql.GetAttendence(SqlText("where f_EName=?", QStringLiteral("LogCreateReport")), row) && row.No > 0) {
        row.RowState = 3;
    } else {
        t_a_AttendenceRecord taken;
        // Number 15 is used when free; if it is held, one above the current highest f_No is taken.
        int no = kLogNo;
        if (sql.GetAttendenceByID(kLogNo, taken))
            no = sql.GetFieldInt("select max(f_No) as n from t_a_Attendence", QStringLiteral("n")) + 1;
        sql.ClearAttendence(row);
        row.RowState = 1;
        row.No = no;
        row.EName = QStringLiteral("LogCreateReport");
        row.Name = QStringLiteral("考勤报表生成日志");
    }
    // Value keeps the requested period as start--end, the same day texts as the notes.
    row.Value = start + QStringLiteral("--") + end;
    row.Notes = notes.arg(now, start, end, groupName, QString::number(m_userCount));
    sql.SaveAttendence(row);
}
