// Runs of the attendance report on a real database file, compared row by row.
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "attreport/AttendanceReportRun.h"
#include "bll/KVBLL.h"
#include "db/DbFixture.h"

namespace {

const QDate kMon(2024, 6, 3); // a Monday
const QDate kSun(2024, 6, 9);

// Each test gets a fresh business layer, an attendance reader that swipes use by default, a second
// reader with Attend 0, and LateAbsenceDay and LeaveAbsenceDay set to 1.
class ReportRunTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        RunValues.FunctionSwitches.fill(false);
        bll = std::make_unique<TKVBLL>(info);
        attendReader = addReader(1, 1);
        otherReader = addReader(2, 0);
        ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("LateAbsenceDay"), QStringLiteral("1")));
        ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("LeaveAbsenceDay"), QStringLiteral("1")));
        // a new database rests on Saturdays and Sundays
    }
    void TearDown() override
    {
        bll.reset();
        DbTest::TearDown();
    }

    // Returns the new reader's ID; swipes on a reader saved with Attend 0 are not counted, as the
    // Thursday of TwoReadWeek shows.
    int addReader(int no, int attend)
    {
        t_b_ReaderRecord r;
        sql->ClearReader(r);
        r.RowState = 1;
        r.ControllerID = 1;
        r.ReaderNO = no;
        r.ReaderName = QStringLiteral("reader %1").arg(no);
        r.Attend = attend;
        EXPECT_EQ(sql->SaveReader(r), 1);
        return sql->LastInsertID;
    }
    // Cards run from 1001 upward, one per user, so none repeat; attend 0 leaves the user out of
    // the report, as SelectionStopAndLogRow shows.
    int addUser(const QString& name, int shift = 0, int group = 0, int attend = 1)
    {
        t_b_ConsumerRecord c;
        sql->ClearConsumer(c);
        c.RowState = 1;
        c.ConsumerNO = name;
        c.ConsumerName = name;
        c.CardNO = 1000 + ++cards;
        c.GroupID = group;
        c.AttendEnabled = attend;
        c.ShiftEnabled = shift;
        EXPECT_EQ(sql->SaveConsumer(c), 1);
        return sql->LastInsertID;
    }
    static QDateTime when(const QDate& day, const char* time)
    {
        // Times must be written as HH:mm:ss; any other form gives an invalid QTime.
        return QDateTime(day, QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm:ss")));
    }
    void swipe(int user, const QDate& day, const char* time, int reader = 0)
    {
        t_d_SwipeRecordRecord r;
        sql->ClearSwipeRecord(r);
        r.RowState = 1;
        r.ConsumerID = user;
        r.ReadDate = when(day, time);
        // 0 picks the attendance reader set up in SetUp.
        r.ReaderID = reader ? reader : attendReader;
        EXPECT_EQ(sql->SaveSwipeRecord(r), 1);
    }
    void signIn(int user, const QDate& day, const char* time)
    {
        t_d_ManualCardRecordRecord r;
        sql->ClearManualCardRecord(r);
        r.RowState = 1;
        r.ConsumerID = user;
        r.ReadDate = when(day, time);
        r.ReaderID = otherReader; // counts whatever the reader
        EXPECT_EQ(sql->SaveManualCardRecord(r), 1);
    }
    // Value and Value2 carry the first and last day, and Value1 and Value3 the half-day words;
    // LeaveAndSignInWeekOnFourReads uses type 2 for a morning off.
    void addHoliday(const char* type, const char* ename, const char* from, const char* fromHalf = "",
                    const char* to = "", const char* toHalf = "")
    {
        t_a_HolidayRecord h;
        sql->ClearHoliday(h);
        h.RowState = 1;
        h.Type = QString::fromUtf8(type);
        h.EName = QString::fromUtf8(ename);
        h.Value = QString::fromUtf8(from);
        h.Value1 = QString::fromUtf8(fromHalf);
        h.Value2 = QString::fromUtf8(to);
        h.Value3 = QString::fromUtf8(toHalf);
        EXPECT_EQ(sql->SaveHoliday(h), 1);
    }
    // Uses the same day and half-day layout as addHoliday; half-day words are read in either
    // edition's wording, as the PM leave and EnglishEditionWords show.
    void addLeave(int user, const char* from, const char* fromHalf, const char* to, const char* toHalf, const char* type)
    {
        t_d_LeaveRecord l;
        sql->ClearLeave(l);
        l.RowState = 1;
        l.ConsumerID = user;
        l.Value = QString::fromUtf8(from);
        l.Value1 = QString::fromUtf8(fromHalf);
        l.Value2 = QString::fromUtf8(to);
        l.Value3 = QString::fromUtf8(toHalf);
        l.HolidayType = QString::fromUtf8(type);
        EXPECT_EQ(sql->SaveLeave(l), 1);
    }
    void addShift(int id, int readTimes, const char* on, const char* off, int overtime)
    {
        t_b_ShiftSetRecord s;
        sql->ClearShiftSet(s);
        s.RowState = 1;
        s.ShiftID = id;
        s.ShiftName = QStringLiteral("shift %1").arg(id);
        s.ReadTimes = readTimes;
        // Shift times sit on 1899-12-30, the date reportRows treats, at midnight, as an empty
        // slot.
        s.OnDuty1 = when(QDate(1899, 12, 30), on);
        s.OffDuty1 = when(QDate(1899, 12, 30), off);
        s.bOvertimeShift = overtime;
        EXPECT_EQ(sql->SaveShiftSet(s), 1);
    }
    // cells: day of month -> shift; the other days of the month get fill
    void addSchedule(int user, const char* month, std::map<int, int> cells, int fill = 0)
    {
        t_d_ShiftDataRecord d;
        sql->ClearShiftData(d);
        d.RowState = 1;
        d.ConsumerID = user;
        d.DateYM = QString::fromLatin1(month);
        // Day d goes to index d-1; for example, cells {{5, -1}} with fill 1 gives 1 at every index
        // except 4, which holds -1.
        for (int i = 0; i < 31; ++i)
            d.ShiftID[i] = cells.count(i + 1) ? cells[i + 1] : fill;
        EXPECT_EQ(sql->SaveShiftData(d), 1);
    }

    TAttendanceReportRun::Outcome run(int user = 0, int group = 0, QDate from = kMon, QDate to = kSun)
    {
        // A new runner per call, with LoadBasics before Run, so UserCount and Message reflect this
        // run only.
        runner = std::make_unique<TAttendanceReportRun>(*bll);
        runner->LoadBasics();
        // The selection is {group, user, from, to}; 0 for both runs every attendance-enabled user,
        // as ShiftWeek and SelectionStopAndLogRow show.
        return runner->Run({group, user, from, to});
    }

    // One text per report row of the user, by day.
    QStringList reportRows(int user)
    {
        t_d_shift_AttReportRecordList rows;
        // Rows come back ordered by day, so the expected lists start on Monday.
        sql->GetShiftAttReportList(SqlText("where f_ConsumerID=?", user), "order by f_ShiftDate", rows);
        EXPECT_FALSE(rows.ReadFailed);
        QStringList out;
        for (const auto& r : rows.Items) {
            const QDate day = r.ShiftDate.date();
            auto slot = [&](const QDateTime& t, const QString& desc) {
                QString time;
                // A slot shows only '/desc' when its time is the 1899-12-30 midnight zero.
                // Otherwise it shows the time, prefixed with '+' when it falls on a later day than
                // the row (for example '+06:10' at the end of a night shift), with seconds only
                // when nonzero (for example '09:15:30').
                if (t.date() != QDate(1899, 12, 30) || t.time() != QTime(0, 0))
                    time = (t.date() == day ? QString() : QStringLiteral("+"))
                        + t.time().toString(t.time().second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
                return time + QLatin1Char('/') + desc;
            };
            QStringList cells = {slot(r.OnDuty1, r.OnDuty1AttDesc), slot(r.OffDuty1, r.OffDuty1AttDesc),
                                 slot(r.OnDuty2, r.OnDuty2AttDesc), slot(r.OffDuty2, r.OffDuty2AttDesc),
                                 slot(r.OnDuty3, r.OnDuty3AttDesc), slot(r.OffDuty3, r.OffDuty3AttDesc),
                                 slot(r.OnDuty4, r.OnDuty4AttDesc), slot(r.OffDuty4, r.OffDuty4AttDesc)};
            while (!cells.isEmpty() && cells.last() == QLatin1String("/"))
                cells.removeLast();
            // Format is 'MM-dd shift readTimes slots | late early overtime absence missed'.
            out << QStringLiteral("%1 %2 %3 %4 | %5 %6 %7 %8 %9")
                       .arg(day.toString(QStringLiteral("MM-dd")))
                       .arg(r.ShiftID)
                       .arg(r.ReadTimes)
                       .arg(cells.join(QLatin1Char(',')))
                       .arg(double(r.LateMinutes))
                       .arg(double(r.LeaveEarlyMinutes))
                       .arg(double(r.OvertimeHours))
                       .arg(double(r.AbsenceDays))
                       .arg(r.NotReadCardCount);
        }
        return out;
    }
    // The statistics row: should-work, late minutes/count, early minutes/count,
    // overtime, absence, missed reads, sign-ins, full days.
    QString statistics(int user)
    {
        t_d_shift_AttStatisticRecordList rows;
        sql->GetShiftAttStatisticList(SqlText("where f_ConsumerID=?", user), {}, rows);
        // Any count other than one comes back as text, so '0 rows' marks a user the run never
        // wrote.
        if (rows.Count != 1)
            return QStringLiteral("%1 rows").arg(rows.Count);
        const auto& s = rows.Items.front();
        // Every caller's range starts on kMon.
        EXPECT_EQ(s.AttDateStart, QDateTime(kMon, QTime(0, 0)));
        return QStringLiteral("%1 | %2/%3 %4/%5 | %6 %7 %8 %9 | %10")
            .arg(s.DayShouldWork)
            .arg(double(s.LateMinutes))
            .arg(s.LateCount)
            .arg(double(s.LeaveEarlyMinutes))
            .arg(s.LeaveEarlyCount)
            .arg(double(s.OvertimeHours))
            .arg(double(s.AbsenceDays))
            .arg(s.NotReadCardCount)
            .arg(s.ManualReadTimesCount)
            .arg(s.DayRealWork);
    }
    // The LogCreateReport row that the run keeps in t_a_Attendence.
    t_a_AttendenceRecord logRow()
    {
        t_a_AttendenceRecord r;
        sql->GetAttendence(SqlText("where f_EName=?", QStringLiteral("LogCreateReport")), r);
        return r;
    }
    int count(const QString& table)
    {
        QSqlQuery q(sql->Database());
        // table may carry a where clause, as the log-row counts do.
        EXPECT_TRUE(q.exec(QStringLiteral("select count(*) from ") + table));
        return q.next() ? q.value(0).toInt() : -1;
    }

    std::unique_ptr<TKVBLL> bll;
    std::unique_ptr<TAttendanceReportRun> runner;
    int attendReader = 0;
    int otherReader = 0;
    int cards = 0;
};

} // namespace

TEST_F(ReportRunTest, TwoReadWeek)
{
    const int u = addUser(QStringLiteral("ann"));
    // bob is seeded only to show that a run for ann alone leaves him out.
    const int other = addUser(QStringLiteral("bob"));
    swipe(u, kMon, "08:20:00");
    swipe(u, kMon, "17:40:00");
    // The numbers below put the working day at 08:30 to 17:30: 09:15:30 is 45.5 minutes late,
    // 17:20 is 10 minutes early, and Wednesday's 19:00 gives 1.5 overtime hours.
    swipe(u, kMon.addDays(1), "09:15:30");
    swipe(u, kMon.addDays(1), "17:20:00");
    swipe(u, kMon.addDays(2), "19:00:00"); // out of order in the table
    swipe(u, kMon.addDays(2), "08:00:00");
    swipe(u, kMon.addDays(3), "08:00:00", otherReader); // not an attendance reader
    swipe(u, kMon.addDays(3), "17:30:00", otherReader);
    // A single Friday read leaves the off-duty slot empty and counts one missed read.
    swipe(u, kMon.addDays(4), "08:00:00");
    // Saturday is a rest day, so 09:00 to 12:10 is all overtime; 3 hours 10 minutes shows as 3.
    swipe(u, kMon.addDays(5), "09:00:00");
    swipe(u, kMon.addDays(5), "12:10:00");
    swipe(u, kMon.addDays(7), "08:00:00"); // after the range
    swipe(other, kMon, "08:00:00");

    // rows of an earlier run go
    t_d_shift_AttReportRecord old;
    sql->ClearShiftAttReport(old);
    old.RowState = 1;
    old.ConsumerID = 999;
    ASSERT_EQ(sql->SaveShiftAttReport(old), 1);

    ASSERT_EQ(run(u), TAttendanceReportRun::Outcome::Completed);
    EXPECT_EQ(runner->UserCount(), 1);
    EXPECT_EQ(reportRows(u), QStringList({
                                 "06-03 0 2 08:20/,17:40/ | 0 0 0 0 0",
                                 "06-04 0 2 09:15:30/迟到,17:20/早退 | 45.5 10 0 0 0",
                                 "06-05 0 2 08:00/,19:00/ | 0 0 1.5 0 0",
                                 "06-06 0 2 /旷工,/旷工 | 0 0 0 1 0",
                                 "06-07 0 2 08:00/,/未刷卡 | 0 0 0 0 1",
                                 "06-08 0 2 09:00/加班,12:10/加班 | 0 0 3 0 0",
                                 "06-09 0 2 /* | 0 0 0 0 0",
                             }));
    // Should-work is 5 weekdays; overtime is 1.5 + 3 = 4.5; there is one absence (Thursday), one
    // missed read (Friday) and no sign-ins; the full days are Monday and Wednesday.
    EXPECT_EQ(statistics(u), QStringLiteral("5 | 45.5/1 10/1 | 4.5 1 1 0 | 2"));
    // Only ann's seven rows remain; the old row for consumer 999 is gone.
    EXPECT_EQ(count(QStringLiteral("t_d_shift_AttReport")), 7);
    EXPECT_EQ(count(QStringLiteral("t_d_shift_AttStatistic")), 1);

    const t_a_AttendenceRecord log = logRow();
    EXPECT_EQ(log.No, 16) << "the row of a new database keeps its number";
    EXPECT_EQ(log.Value, QStringLiteral("2024-06-03--2024-06-09"));
    EXPECT_TRUE(log.Notes.startsWith(QStringLiteral("考勤报表生成日志:   [操作时间:"))) << log.Notes.toStdString();
    EXPECT_TRUE(log.Notes.endsWith(QStringLiteral("];  从 2024-06-03 到 2024-06-09; 部门: 用户: (1)")))
        << log.Notes.toStdString();
    // The stamp begins 10 characters past the first colon, after the bracketed label, and is 19
    // characters long, the width of yyyy-MM-dd HH:mm:ss.
    const QString stamp = log.Notes.mid(log.Notes.indexOf(QLatin1Char(':')) + 10, 19);
    EXPECT_TRUE(QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << stamp.toStdString();
    // The run also stores its range as ReportBegin and ReportEnd in the attendance config.
    TAttendenceConfig c;
    bll->LoadAttendenceConfig(c);
    EXPECT_EQ(c.ReportBegin.date(), kMon);
    EXPECT_EQ(c.ReportEnd.date(), kSun);
}

TEST_F(ReportRunTest, ANewDatabaseRestsOnWeekends)
{
    // A new database holds two rest-day rows, Saturday and Sunday, both of type 1.
    QSqlQuery q(sql->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("select f_Name, f_EName, f_Value, f_Type from t_a_Holiday order by f_NO")));
    QStringList holidays;
    while (q.next())
        holidays << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                      q.value(3).toString());
    EXPECT_EQ(holidays, (QStringList{QStringLiteral("周六|Saturday|0|1"), QStringLiteral("周日|Sunday|0|1")}));

    const int u = addUser(QStringLiteral("ann"));
    ASSERT_EQ(run(u), TAttendanceReportRun::Outcome::Completed);
    QStringList expected(5, QString());
    for (int d = 0; d < 5; ++d)
        expected[d] = kMon.addDays(d).toString(QStringLiteral("MM-dd")) + QStringLiteral(" 0 2 /旷工,/旷工 | 0 0 0 1 0");
    expected << QStringLiteral("06-08 0 2 /* | 0 0 0 0 0") << QStringLiteral("06-09 0 2 /* | 0 0 0 0 0");
    EXPECT_EQ(reportRows(u), expected);
    // Five days to work, five absences and no full days.
    EXPECT_EQ(statistics(u), QStringLiteral("5 | 0/0 0/0 | 0 5 0 0 | 0"));
}

TEST_F(ReportRunTest, LeaveAndSignInWeekOnFourReads)
{
    // Four reads a day gives four slots in each workday row.
    ASSERT_TRUE(bll->SetAttendenceValue(QStringLiteral("EveryDayReadCardTimes"), QStringLiteral("4")));
    addHoliday("2", "", "2024-06-06", "上午", "2024-06-06", "上午"); // Thursday morning off
    const int u = addUser(QStringLiteral("cat"));
    // Sign-ins count as reads: Monday's 08:25 fills the first slot, which makes Monday the one
    // full day.
    signIn(u, kMon, "08:25:00");
    swipe(u, kMon, "11:58:00");
    swipe(u, kMon, "13:20:00");
    swipe(u, kMon, "17:35:00");
    // A whole-day leave fills all four slots with its type and costs no absence.
    addLeave(u, "2024-06-04", "上午", "2024-06-04", "下午", "事假");
    addLeave(u, "2024-06-05", "PM", "2024-06-05", "PM", "病假"); // the other edition's words
    // Outside the range, so no row shows it.
    addLeave(u, "2024-06-20", "上午", "2024-06-21", "下午", "事假");
    swipe(u, kMon.addDays(2), "08:10:00");
    swipe(u, kMon.addDays(2), "12:01:00");
    // Thursday: 09:00 to 11:30 on the morning off gives 2.5 overtime hours, and the afternoon
    // reads do not appear in the row.
    swipe(u, kMon.addDays(3), "09:00:00");
    swipe(u, kMon.addDays(3), "11:30:00");
    swipe(u, kMon.addDays(3), "13:35:00");
    swipe(u, kMon.addDays(3), "17:30:00");
    // A lone Saturday sign-in fills one slot and gives no overtime hours.
    signIn(u, kMon.addDays(5), "10:00:00");

    ASSERT_EQ(run(), TAttendanceReportRun::Outcome::Completed);
    EXPECT_EQ(reportRows(u), QStringList({
                                 "06-03 0 4 08:25/,11:58/,13:20/,17:35/ | 0 0 0 0 0",
                                 "06-04 0 4 /事假,/事假,/事假,/事假 | 0 0 0 0 0",
                                 "06-05 0 4 08:10/,12:01/,/病假,/病假 | 0 0 0 0 0",
                                 "06-06 0 4 09:00/加班,11:30/加班 | 0 0 2.5 0 0",
                                 "06-07 0 4 /旷工,/旷工,/旷工,/旷工 | 0 0 0 1 0",
                                 "06-08 0 4 10:00/加班 | 0 0 0 0 0",
                                 "06-09 0 4 /* | 0 0 0 0 0",
                             }));
    // Overtime 2.5 comes from Thursday; there is one absence (Friday), two sign-ins (Monday and
    // Saturday) and one full day (Monday).
    EXPECT_EQ(statistics(u), QStringLiteral("4 | 0/0 0/0 | 2.5 1 0 2 | 1"));
}

TEST_F(ReportRunTest, ShiftWeek)
{
    // With switch 12 on and dan shift-enabled, the rows follow his schedule.
    RunValues.FunctionSwitches[12] = true;
    TShiftAttendenceParams p;
    bll->LoadShiftAttendenceParams(p);
    p.OvertimeTimeout = 30;
    ASSERT_TRUE(bll->SaveShiftAttendenceParams(p));
    // Shift 1 is a day shift with overtime on; shift 2 is a night shift ending at 06:00 the next
    // day.
    addShift(1, 2, "08:00:00", "17:00:00", 1);
    addShift(2, 2, "22:00:00", "06:00:00", 0);
    const int u = addUser(QStringLiteral("dan"), 1);
    // June 3 and 4 get shift 1; June 5, 6 and 9 get shift 2; June 7 is set to 0 and June 8 to 9,
    // neither an added shift; the rest of June is -1.
    addSchedule(u, "2024-06", {{3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 0}, {8, 9}, {9, 2}}, -1);
    swipe(u, kMon, "07:58:00");
    swipe(u, kMon, "17:50:00");
    // Tuesday: 08:20 is 20 minutes late and 16:30 is 30 minutes early against 08:00 to 17:00.
    swipe(u, kMon.addDays(1), "08:20:00");
    swipe(u, kMon.addDays(1), "16:30:00");
    // Wednesday's night runs into Thursday, so 06:10 belongs to the Wednesday row and shows as
    // '+06:10'.
    swipe(u, kMon.addDays(2), "21:40:00");
    swipe(u, kMon.addDays(3), "06:10:00");
    swipe(u, kMon.addDays(3), "22:30:00");
    // The read that would end Thursday night is on the other reader, so Thursday gets a missed
    // read; its 22:30 start is 30 minutes late.
    swipe(u, kMon.addDays(4), "08:00:00", otherReader);
    swipe(u, kSun, "22:00:00");
    swipe(u, kSun.addDays(1), "06:05:00"); // the last night ends after the range

    ASSERT_EQ(run(), TAttendanceReportRun::Outcome::Completed);
    EXPECT_EQ(reportRows(u), QStringList({
                                 "06-03 1 2 07:58/,17:50/ | 0 0 1 0 0",
                                 "06-04 1 2 08:20/迟到,16:30/早退 | 20 30 0 0 0",
                                 "06-05 2 2 21:40/,+06:10/ | 0 0 0 0 0",
                                 "06-06 2 2 22:30/迟到,/未刷卡 | 30 0 0 0 1",
                                 "06-07 0 0 /*,/*,/*,/*,/*,/*,/*,/* | 0 0 0 0 0",
                                 "06-08 0 0 /*,/*,/*,/*,/*,/*,/*,/* | 0 0 0 0 0",
                                 "06-09 2 2 22:00/,+06:05/ | 0 0 0 0 0",
                             }));
    // Should-work is 5 (Monday to Thursday and Sunday); late is 20 + 30 = 50 over 2 days; there is
    // one early leave, 1 overtime hour and one missed read; the full days are Monday, Wednesday
    // and Sunday.
    EXPECT_EQ(statistics(u), QStringLiteral("5 | 50/2 30/1 | 1 0 1 0 | 3"));
}

TEST_F(ReportRunTest, MissingScheduleStopsTheRun)
{
    RunValues.FunctionSwitches[12] = true;
    addShift(1, 2, "08:00:00", "17:00:00", 0);
    // eve is not shift-enabled, so she needs no schedule.
    const int a = addUser(QStringLiteral("eve"));
    const int b = addUser(QStringLiteral("fay"), 1);
    const int c = addUser(QStringLiteral("gus"), 1);
    // fay's June has -1 on the 5th, inside the range; gus is fully scheduled but is never reached
    // once fay stops the run.
    addSchedule(b, "2024-06", {{5, -1}}, 1);
    addSchedule(c, "2024-06", {}, 1);
    swipe(b, kMon, "08:00:00");

    ASSERT_EQ(run(), TAttendanceReportRun::Outcome::NoSchedule);
    EXPECT_EQ(runner->Message(),
              QStringLiteral("fay\n没有排班；或者只排了部分班，没有全部排选定时间范围内的班，请先排好班！"));
    // Users before the stop keep their rows; fay gets a statistics row but no report rows, and gus
    // gets neither.
    EXPECT_EQ(reportRows(a).size(), 7);
    EXPECT_EQ(reportRows(b).size(), 0);
    EXPECT_EQ(statistics(b), QStringLiteral("5 | 0/0 0/0 | 0 0 0 0 | 0"));
    EXPECT_EQ(statistics(c), QStringLiteral("0 rows"));
    // The log row is written even though the run stopped.
    EXPECT_EQ(logRow().Value, QStringLiteral("2024-06-03--2024-06-09"));

    // a month without a schedule row stops the same way
    addSchedule(b, "2024-07", {}, 1);
    QSqlQuery q(sql->Database());
    // This sets day 5 to shift 1 in every schedule row, which closes fay's June gap and leaves gus
    // with June only.
    ASSERT_TRUE(q.exec(QStringLiteral("update t_d_ShiftData set f_ShiftID_05=1")));
    EXPECT_EQ(run(b, 0, kMon, QDate(2024, 7, 2)), TAttendanceReportRun::Outcome::Completed);
    // June 3 to July 2 needs a July row, and only fay has one.
    EXPECT_EQ(run(c, 0, kMon, QDate(2024, 7, 2)), TAttendanceReportRun::Outcome::NoSchedule);
}

TEST_F(ReportRunTest, SelectionStopAndLogRow)
{
    t_b_GroupRecord g;
    sql->ClearGroup(g);
    g.RowState = 1;
    g.GroupName = QStringLiteral("Sales");
    ASSERT_EQ(sql->SaveGroup(g), 1);
    const int group = sql->LastInsertID;
    const int a = addUser(QStringLiteral("hal"), 0, group);
    const int b = addUser(QStringLiteral("ida"), 0, group);
    // jon is in the group but has attendance off.
    const int off = addUser(QStringLiteral("jon"), 0, group, 0);
    const int elsewhere = addUser(QStringLiteral("kim"));

    ASSERT_EQ(run(0, group), TAttendanceReportRun::Outcome::Completed);
    // Two users: jon is left out, and kim is outside the group.
    EXPECT_EQ(runner->UserCount(), 2);
    EXPECT_EQ(reportRows(a).size(), 7);
    EXPECT_EQ(reportRows(b).size(), 7);
    EXPECT_EQ(reportRows(off).size(), 0);
    EXPECT_EQ(reportRows(elsewhere).size(), 0);
    // The log notes end with the group name and the user count.
    EXPECT_TRUE(logRow().Notes.endsWith(QStringLiteral("部门:Sales 用户: (2)"))) << logRow().Notes.toStdString();

    EXPECT_EQ(run(off), TAttendanceReportRun::Outcome::Completed);
    EXPECT_EQ(runner->UserCount(), 0) << "attendance off: never in the report";
    EXPECT_EQ(count(QStringLiteral("t_d_shift_AttReport")), 0);

    // a stop between users keeps the users done
    runner = std::make_unique<TAttendanceReportRun>(*bll);
    runner->LoadBasics();
    int seen = 0;
    // There are three attendance-enabled users in all; the callback gets (i, n), and stopping at i
    // == 2 keeps only the first user's rows: one statistics row and seven report rows.
    const auto outcome = runner->Run({0, 0, kMon, kSun}, [&](int i, int n) {
        seen = i;
        EXPECT_EQ(n, 3);
        if (i == 2)
            runner->RequestStop();
    });
    EXPECT_EQ(outcome, TAttendanceReportRun::Outcome::Stopped);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(count(QStringLiteral("t_d_shift_AttStatistic")), 1);
    EXPECT_EQ(count(QStringLiteral("t_d_shift_AttReport")), 7);

    // an end before the start: statistics rows only
    EXPECT_EQ(run(0, 0, kSun, kMon), TAttendanceReportRun::Outcome::Completed);
    EXPECT_EQ(count(QStringLiteral("t_d_shift_AttReport")), 0);
    EXPECT_EQ(count(QStringLiteral("t_d_shift_AttStatistic")), 3);

    // the log row is updated, never doubled; a missing one is inserted as 15, or after the highest when 15 is taken
    QSqlQuery q(sql->Database());
    EXPECT_EQ(count(QStringLiteral("t_a_Attendence where f_EName='LogCreateReport'")), 1);
    ASSERT_TRUE(q.exec(QStringLiteral("delete from t_a_Attendence where f_EName='LogCreateReport'")));
    run();
    EXPECT_EQ(logRow().No, 15);
    EXPECT_EQ(logRow().Name, QStringLiteral("考勤报表生成日志"));
    // With 15 taken by another row, the new log row gets 18, one past the highest number present.
    ASSERT_TRUE(q.exec(QStringLiteral("update t_a_Attendence set f_EName='Other' where f_No=15")));
    run();
    EXPECT_EQ(logRow().No, 18);
    EXPECT_EQ(count(QStringLiteral("t_a_Attendence where f_EName='LogCreateReport'")), 1);
}

TEST_F(ReportRunTest, EnglishEditionWords)
{
    // The edition is set back before the ASSERT below, since that ASSERT would return early and
    // leave the English edition on for later tests.
    SetProgramKind(ProgramKind::ManagementEnglish);
    const int u = addUser(QStringLiteral("lee"));
    addLeave(u, "2024-06-04", "AM", "2024-06-04", "上午", "Sick"); // either edition's words are read
    swipe(u, kMon, "09:20:00");
    swipe(u, kMon, "17:00:00");
    swipe(u, kMon.addDays(2), "08:00:00");
    const auto outcome = run(u, 0, kMon, kMon.addDays(2));
    SetProgramKind(ProgramKind::Management);
    ASSERT_EQ(outcome, TAttendanceReportRun::Outcome::Completed);
    // Monday's 09:20 is 50 minutes late and 17:00 is 30 minutes early against 08:30 to 17:30;
    // Tuesday's morning leave leaves an afternoon absence counted as 1 day; Wednesday's lone read
    // is one missed read.
    EXPECT_EQ(reportRows(u), QStringList({
                                 "06-03 0 2 09:20/Late,17:00/Leave Early | 50 30 0 0 0",
                                 "06-04 0 2 /Sick,/Absence | 0 0 0 1 0",
                                 "06-05 0 2 08:00/,/No Swipe | 0 0 0 0 1",
                             }));
    const QString notes = logRow().Notes;
    EXPECT_TRUE(notes.startsWith(QStringLiteral("Createing Attendance Report Log:   [Op Time:"))) << notes.toStdString();
    EXPECT_TRUE(notes.endsWith(QStringLiteral("];  From 2024-06-03 To 2024-06-05; Dept: User: (1)"))) << notes.toStdString();
}

TEST_F(ReportRunTest, UsersWrittenTogetherKeepEachOthersRows)
{
    // more users than one transaction takes
    QList<int> users;
    for (int i = 0; i < 120; ++i)
        users << addUser(QStringLiteral("u%1").arg(i));
    swipe(users[0], kMon, "08:00:00");
    auto keptUsers = [&] {
        int kept = 0;
        for (int u : users)
            kept += statistics(u) == QStringLiteral("0 rows") ? 0 : 1;
        return kept;
    };

    // one user's failing write costs that user its rows, all of them, and no one else
    QSqlQuery q(sql->Database());
    // The trigger aborts only user 60's statistics insert.
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger failOne before insert on t_d_shift_AttStatistic when new.f_ConsumerID = %1 "
                                      "begin select raise(abort, 'refused'); end")
                           .arg(users[60])));
    ASSERT_EQ(run(), TAttendanceReportRun::Outcome::Completed);
    // The failure costs user 60 its report rows as well, while neighbours 59 and 61 keep theirs.
    EXPECT_EQ(reportRows(users[60]).size(), 0);
    EXPECT_EQ(statistics(users[60]), QStringLiteral("0 rows"));
    EXPECT_EQ(reportRows(users[59]).size(), 7);
    EXPECT_EQ(reportRows(users[61]).size(), 7);
    EXPECT_EQ(keptUsers(), 119);
    EXPECT_EQ(count(QStringLiteral("t_d_shift_AttReport")), 119 * 7);
    // User 0's swipe still shows in its first row.
    EXPECT_TRUE(reportRows(users[0]).first().contains(QStringLiteral("08:00"))) << reportRows(users[0]).first().toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("drop trigger failOne")));

    // a stop part-way through a transaction's worth keeps every user done before it
    for (int stopAt : {76, 101}) {
        runner = std::make_unique<TAttendanceReportRun>(*bll);
        runner->LoadBasics();
        const auto outcome = runner->Run({0, 0, kMon, kSun}, [&](int i, int) {
            if (i == stopAt)
                runner->RequestStop();
        });
        EXPECT_EQ(outcome, TAttendanceReportRun::Outcome::Stopped);
        EXPECT_EQ(keptUsers(), stopAt - 1);
        EXPECT_EQ(count(QStringLiteral("t_d_shift_AttReport")), (stopAt - 1) * 7);
    }
}
