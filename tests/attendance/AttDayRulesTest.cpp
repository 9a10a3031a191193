// The rules of normal and shift days, on day lists built by hand.
#include <gtest/gtest.h>

#include "attendance/AttDayRules.h"

using namespace kvatt;

namespace {

// Start of the Monday that every read is placed on, in Secs.
const Secs D = DayStart(QDate(2024, 6, 3));
const Words W = Words::Chinese();
const QString ABS = QStringLiteral("旷工");
const QString LATE = QStringLiteral("迟到");
const QString EARLY = QStringLiteral("早退");
const QString NOSW = QStringLiteral("未刷卡");
const QString OT = QStringLiteral("加班");
const QString REST = QStringLiteral("*");
const QString SICK = QStringLiteral("病假");

// "hh:mm[:ss]" on the day; "+hh:mm" on the next day.
Secs at(const char* text)
{
    // Missing parts count as 0 through value(). A leading "+" moves the time to the next day, so
    // "+06:20" is 06:20 of the day after.
    QString t = QString::fromLatin1(text);
    Secs base = D;
    if (t.startsWith(QLatin1Char('+'))) {
        base += kDaySecs;
        t.remove(0, 1);
    }
    const QStringList p = t.split(QLatin1Char(':'));
    return base + p.value(0).toInt() * 3600 + p.value(1).toInt() * 60 + p.value(2).toInt();
}

// Seconds since midnight of that Monday.
int tod(const char* text)
{
    return int(at(text) - D);
}

// Every read is made automatic; tests set Manual by hand where needed.
std::vector<Read> reads(std::initializer_list<const char*> times)
{
    std::vector<Read> out;
    for (const char* t : times)
        out.push_back({at(t), false});
    return out;
}

// A late absence and an early absence each charge two half-days here.
NormalRules twoReadRules()
{
    NormalRules r; // 08:30-17:30, late 45, late absence 60, early 5, early absence 90, overtime 60
    r.EveryDayReadCardTimes = 2;
    r.LateAbsenceDay = 2;
    r.LeaveAbsenceDay = 2;
    return r;
}

NormalRules fourReadRules()
{
    NormalRules r = twoReadRules();
    r.EveryDayReadCardTimes = 4; // 08:30-12:00, 13:30-17:30
    return r;
}

// Evaluates one normal day on the Monday with the Chinese words.
DayRow normal(const NormalRules& r, const std::vector<Read>& list, int type = WorkDay, const DayLeave& leave = {})
{
    return EvaluateNormalDay(D, list, r, type, leave, W);
}

// Covered is always true; only the halves on leave get the sick text.
DayLeave leaveOf(bool morning, bool afternoon)
{
    return {true, morning ? SICK : QString(), afternoon ? SICK : QString()};
}

// Failure text: each pair as seconds after the Monday (0 when missing) with its text, then the
// totals.
std::string show(const DayRow& r)
{
    QString s;
    for (int i = 0; i < 4; ++i)
        s += QStringLiteral("[%1 %2|%3 %4]").arg(r.On[i] ? r.On[i] - D : 0).arg(r.OnDesc[i]).arg(r.Off[i] ? r.Off[i] - D : 0).arg(r.OffDesc[i]);
    s += QStringLiteral(" late %1 early %2 ot %3 abs %4 miss %5")
             .arg(r.LateSecs)
             .arg(r.LeaveEarlySecs)
             .arg(r.OvertimeHalfHours)
             .arg(r.AbsenceHalfDays)
             .arg(r.NotReadCardCount);
    return s.toStdString();
}

} // namespace

// The span in seconds is divided by 1800 and rounded half to even, never below 0: 900 is 0.5 and
// gives 0, 2700 is 1.5 and gives 2, 4500 is 2.5 and gives 2, and 9900 is 5.5 and gives 6.
TEST(AttTime, HalfHoursRoundHalfToEven)
{
    struct Case {
        Secs span;
        int halves;
    } cases[] = {{0, 0}, {-60, 0}, {899, 0}, {900, 0}, {901, 1}, {2700, 2}, {4500, 2}, {4800, 3},
                 {6000, 3}, {6300, 4}, {5400, 3}, {8100, 4}, {9900, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(HalfHours(c.span), c.halves) << c.span;
}

// Secs count from the zero point shown here. An invalid date-time also maps to 0, and TimeOfDay
// drops the whole days.
TEST(AttTime, SecondsAndDateTimes)
{
    const QDateTime t(QDate(2024, 6, 3), QTime(17, 35, 12));
    EXPECT_EQ(ToSecs(t), D + 17 * 3600 + 35 * 60 + 12);
    EXPECT_EQ(FromSecs(ToSecs(t)), t);
    EXPECT_EQ(ToSecs(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0);
    EXPECT_EQ(ToSecs(QDateTime()), 0);
    EXPECT_EQ(FromSecs(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(TimeOfDay(QDateTime(QDate(1899, 12, 31), QTime(6, 0))), 6 * 3600);
}

// Overtime starts only once the time is more than 60 minutes past 17:30, but it is then counted
// from 17:30. So 18:30:01 is 3601 s and gives 2 half-hours, 18:50 is 4800 s and gives 3, and 19:15
// is 6300 s (3.5) and gives 4.
TEST(AttNormalDay, OvertimeInHalfHours)
{
    // minutes after the off-duty time -> half hours
    struct Case {
        const char* off;
        int halves;
    } cases[] = {{"18:30", 0}, {"18:30:01", 2}, {"18:45", 2}, {"18:50", 3}, {"19:10", 3}, {"19:15", 4}};
    for (const Case& c : cases) {
        const DayRow r = normal(twoReadRules(), reads({"08:00", c.off}));
        EXPECT_EQ(r.OvertimeHalfHours, c.halves) << c.off;
        EXPECT_TRUE(r.FullAttendance()) << show(r);
    }
}

// Only the first read is judged. Up to 45 minutes after 08:30 is on time, and up to 60 is late
// with the whole delay counted, so 09:15:30 gives 2730 s. Beyond 60 minutes the day is absent.
TEST(AttNormalDay, OnlyOnDuty)
{
    NormalRules r = twoReadRules();
    r.OnlyOnDuty = true;
    struct Case {
        std::vector<Read> list;
        int type;
        DayLeave leave;
        const char* on;
        QString desc;
        Secs late;
        int absence;
    } cases[] = {
        {reads({"09:10", "18:00"}), WorkDay, {}, "09:10", QString(), 0, 0},
        {reads({"09:15:30"}), WorkDay, {}, "09:15:30", LATE, 45 * 60 + 30, 0},
        {reads({"09:30"}), WorkDay, {}, "09:30", LATE, 60 * 60, 0},
        {reads({"09:31"}), WorkDay, {}, "09:31", ABS, 0, 2},
        {{}, WorkDay, {}, nullptr, ABS, 0, 2},
        {{}, WorkDay, leaveOf(true, false), nullptr, SICK, 0, 0},
        {{}, WorkDay, leaveOf(false, true), nullptr, SICK, 0, 0},
        {reads({"09:31"}), WorkDay, leaveOf(true, true), "09:31", ABS, 0, 2},
        {reads({"09:31"}), MorningOff, {}, nullptr, REST, 0, 0},
        {{}, DayOff, {}, nullptr, REST, 0, 0},
    };
    for (const Case& c : cases) {
        // The read-count setting must not change the result; ReadTimes only echoes it.
        for (int times : {2, 4, 3}) {
            r.EveryDayReadCardTimes = times;
            const DayRow row = normal(r, c.list, c.type, c.leave);
            EXPECT_EQ(row.On[0], c.on ? at(c.on) : 0) << show(row);
            EXPECT_EQ(row.OnDesc[0], c.desc) << show(row);
            EXPECT_EQ(row.LateSecs, c.late) << show(row);
            EXPECT_EQ(row.AbsenceHalfDays, c.absence) << show(row);
            EXPECT_EQ(row.Off[0], 0);
            EXPECT_TRUE(row.OffDesc[0].isEmpty());
            EXPECT_EQ(row.OvertimeHalfHours, 0);
            EXPECT_EQ(row.NotReadCardCount, 0);
            EXPECT_EQ(row.ReadTimes, times);
        }
    }
}

// Late counts the whole delay after 08:30 once past 45 minutes. Early counts from 17:30 once past
// 5 minutes, so 17:20 gives 600 s, and it stays early up to 90 minutes, so 16:00 gives 5400 s. On
// rest days the first-to-last span is all overtime: 09:00 to 12:10 is 11400 s, 6 half-hours.
TEST(AttNormalDay, TwoReads)
{
    struct Case {
        const char* name;
        std::vector<Read> list;
        int type;
        DayLeave leave;
        const char* on;
        QString onDesc;
        const char* off;
        QString offDesc;
        Secs late, early;
        int overtime, absence, missing;
    } cases[] = {
        {"in order", reads({"08:29", "17:26"}), WorkDay, {}, "08:29", {}, "17:26", {}, 0, 0, 0, 0, 0},
        {"late, early", reads({"09:15:30", "17:20"}), WorkDay, {}, "09:15:30", LATE, "17:20", EARLY, 2730, 600, 0, 0, 0},
        {"absent by both times, capped", reads({"09:31", "15:59"}), WorkDay, {}, "09:31", ABS, "15:59", ABS, 0, 0, 0, 2, 0},
        {"absent by the early limit", reads({"08:00", "15:59"}), WorkDay, {}, "08:00", {}, "15:59", ABS, 0, 0, 0, 2, 0},
        {"early at the limit", reads({"08:00", "16:00"}), WorkDay, {}, "08:00", {}, "16:00", EARLY, 0, 90 * 60, 0, 0, 0},
        {"second read too close", reads({"08:00", "08:03"}), WorkDay, {}, "08:00", {}, nullptr, NOSW, 0, 0, 0, 0, 1},
        {"last read wins", reads({"08:00", "12:00", "18:45"}), WorkDay, {}, "08:00", {}, "18:45", {}, 0, 0, 2, 0, 0},
        {"no reads", {}, WorkDay, {}, nullptr, ABS, nullptr, ABS, 0, 0, 0, 2, 0},
        {"no reads on leave", {}, WorkDay, leaveOf(true, true), nullptr, SICK, nullptr, SICK, 0, 0, 0, 0, 0},
        {"morning leave", {}, WorkDay, leaveOf(true, false), nullptr, SICK, nullptr, ABS, 0, 0, 0, 2, 0},
        {"afternoon leave, missing off", reads({"08:00"}), WorkDay, leaveOf(false, true), "08:00", {}, nullptr, SICK, 0, 0, 0, 0, 0},
        {"leave keeps an absent read", reads({"09:31", "17:40"}), WorkDay, leaveOf(true, true), "09:31", ABS, "17:40", {}, 0, 0, 0, 2, 0},
        {"rest day", reads({"09:00", "12:10"}), DayOff, {}, "09:00", OT, "12:10", OT, 0, 0, 6, 0, 0},
        {"afternoon off", reads({"09:00", "12:10"}), AfternoonOff, {}, nullptr, REST, "12:10", OT, 0, 0, 6, 0, 0},
        {"morning off", reads({"09:00", "12:10"}), MorningOff, {}, "09:00", OT, nullptr, {}, 0, 0, 6, 0, 0},
        {"rest day, one read", reads({"09:00"}), DayOff, {}, "09:00", OT, nullptr, {}, 0, 0, 0, 0, 0},
        {"rest day, no reads", {}, DayOff, {}, nullptr, REST, nullptr, {}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const DayRow row = normal(twoReadRules(), c.list, c.type, c.leave);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(row.On[0], c.on ? at(c.on) : 0) << show(row);
        EXPECT_EQ(row.OnDesc[0], c.onDesc) << show(row);
        EXPECT_EQ(row.Off[0], c.off ? at(c.off) : 0) << show(row);
        EXPECT_EQ(row.OffDesc[0], c.offDesc) << show(row);
        EXPECT_EQ(row.LateSecs, c.late) << show(row);
        EXPECT_EQ(row.LeaveEarlySecs, c.early) << show(row);
        EXPECT_EQ(row.OvertimeHalfHours, c.overtime) << show(row);
        EXPECT_EQ(row.AbsenceHalfDays, c.absence) << show(row);
        EXPECT_EQ(row.NotReadCardCount, c.missing) << show(row);
        // A two-read day fills only the first pair.
        for (int i = 1; i < 4; ++i)
            EXPECT_TRUE(row.OnDesc[i].isEmpty() && row.OffDesc[i].isEmpty() && !row.On[i] && !row.Off[i]);
    }
    // half-day absence settings add up per half
    NormalRules half = twoReadRules();
    // Each setting charges its own half-days. No reads gives 1 + 1, an absent on read alone gives
    // 1, and with the early setting at 0 only the late side counts.
    half.LateAbsenceDay = 1;
    half.LeaveAbsenceDay = 1;
    EXPECT_EQ(normal(half, {}).AbsenceHalfDays, 2);
    EXPECT_EQ(normal(half, reads({"09:31", "17:30"})).AbsenceHalfDays, 1);
    half.LeaveAbsenceDay = 0;
    EXPECT_EQ(normal(half, {}).AbsenceHalfDays, 1);
}

// Each half is judged against its own times. 09:20 and 14:16 are 50 and 46 minutes late, making
// 96; 08:40 is only 10 minutes late, within tolerance, so the other case counts just the
// afternoon's 50. A rest day with 4 h + 4 h of reads earns 16 half-hours.
TEST(AttNormalDay, FourReads)
{
    struct Case {
        const char* name;
        std::vector<Read> list;
        int type;
        DayLeave leave;
        std::array<const char*, 4> times; // morning on, off, afternoon on, off
        QStringList desc; // missing entries are empty
        Secs late, early;
        int overtime, absence, missing;
    } cases[] = {
        {"in order, no absence with overtime", reads({"08:20", "11:58", "13:20", "17:35"}), WorkDay, {},
         {"08:20", "11:58", "13:20", "17:35"}, {}, 0, 0, 0, 0, 0},
        {"late and early of both halves add up", reads({"08:40", "11:50", "14:20", "17:00"}), WorkDay, {},
         {"08:40", "11:50", "14:20", "17:00"}, {{}, EARLY, LATE, EARLY}, 50 * 60, 40 * 60, 0, 0, 0},
        {"late both halves", reads({"09:20", "12:00", "14:16", "17:30"}), WorkDay, {},
         {"09:20", "12:00", "14:16", "17:30"}, {LATE, {}, LATE, {}}, 96 * 60, 0, 0, 0, 0},
        {"a later morning off read replaces an early one", reads({"08:00", "11:00", "12:05", "12:30", "17:30"}), WorkDay, {},
         {"08:00", "12:05", "12:30", "17:30"}, {}, 0, 0, 0, 0, 0},
        {"two missing reads count twice", reads({"08:00", "13:20"}), WorkDay, {},
         {"08:00", nullptr, "13:20", nullptr}, {{}, NOSW, {}, NOSW}, 0, 0, 0, 0, 2},
        {"afternoon on without a morning off read", reads({"08:00", "12:50", "17:30"}), WorkDay, {},
         {"08:00", nullptr, "12:50", "17:30"}, {{}, NOSW, {}, {}}, 0, 0, 0, 0, 1},
        {"too close to the morning off read", reads({"08:00", "12:20", "12:20:30", "17:30"}), WorkDay, {},
         {"08:00", "12:20", nullptr, "17:30"}, {{}, {}, ABS, {}}, 0, 0, 0, 2, 0},
        {"no reads: absence capped at one day", {}, WorkDay, {}, {}, {ABS, ABS, ABS, ABS}, 0, 0, 0, 2, 0},
        {"leave texts by half", {}, WorkDay, leaveOf(true, false), {}, {SICK, SICK, ABS, ABS}, 0, 0, 0, 2, 0},
        {"leave replaces absent reads and missed reads", reads({"08:00", "15:00", "15:10", "17:30"}), WorkDay,
         leaveOf(false, true), {"08:00", nullptr, "15:00", "17:30"}, {{}, NOSW, SICK, {}}, 0, 0, 0, 0, 1},
        {"afternoon overtime replaces the morning one", reads({"08:00", "13:20", "13:29", "19:00"}), WorkDay, {},
         {"08:00", nullptr, "13:29", "19:00"}, {{}, NOSW, {}, {}}, 0, 0, 3, 0, 1},
        {"rest day: both pairs", reads({"08:00", "12:00", "13:30", "17:30"}), DayOff, {},
         {"08:00", "12:00", "13:30", "17:30"}, {OT, OT, OT, OT}, 0, 0, 16, 0, 0},
        {"morning off: the morning pair only", reads({"08:00", "12:00", "13:30", "17:30"}), MorningOff, {},
         {"08:00", "12:00", nullptr, nullptr}, {OT, OT, {}, {}}, 0, 0, 8, 0, 0},
        {"afternoon off: the afternoon pair only", reads({"08:00", "12:00", "13:30", "17:30"}), AfternoonOff, {},
         {nullptr, nullptr, "13:30", "17:30"}, {REST, {}, OT, OT}, 0, 0, 8, 0, 0},
    };
    for (const Case& c : cases) {
        const DayRow row = normal(fourReadRules(), c.list, c.type, c.leave);
        SCOPED_TRACE(c.name);
        const std::array<Secs, 4> got = {row.On[0], row.Off[0], row.On[1], row.Off[1]};
        const std::array<QString, 4> gotDesc = {row.OnDesc[0], row.OffDesc[0], row.OnDesc[1], row.OffDesc[1]};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i], c.times[i] ? at(c.times[i]) : 0) << i << " " << show(row);
            EXPECT_EQ(gotDesc[i], c.desc.value(i)) << i << " " << show(row);
        }
        EXPECT_EQ(row.LateSecs, c.late) << show(row);
        EXPECT_EQ(row.LeaveEarlySecs, c.early) << show(row);
        EXPECT_EQ(row.OvertimeHalfHours, c.overtime) << show(row);
        EXPECT_EQ(row.AbsenceHalfDays, c.absence) << show(row);
        EXPECT_EQ(row.NotReadCardCount, c.missing) << show(row);
    }
    // overtime of the morning pair, replaced by the afternoon's
    NormalRules r = fourReadRules();
    // With a 30-minute threshold, a 12:40 morning off read earns 2400 s, 1 half-hour. A later
    // 18:45 afternoon off earns 4500 s, 2, which replaces the morning's 1 instead of adding to it.
    r.OvertimeTimeout = 30;
    EXPECT_EQ(normal(r, reads({"08:00", "12:40", "13:30", "17:30"})).OvertimeHalfHours, 1);
    EXPECT_EQ(normal(r, reads({"08:00", "12:40", "13:30", "18:45"})).OvertimeHalfHours, 2);
}

// A read count of 3 leaves the row empty, with full attendance and no absence.
TEST(AttNormalDay, OtherReadCountsLeaveTheRowEmpty)
{
    NormalRules r = twoReadRules();
    r.EveryDayReadCardTimes = 3;
    const DayRow row = normal(r, {});
    EXPECT_TRUE(row.FullAttendance());
    EXPECT_EQ(row.AbsenceHalfDays, 0);
    EXPECT_EQ(row.ReadTimes, 3);
}

// ManualCount counts the reads marked Manual.
TEST(AttNormalDay, CountsManualSignIns)
{
    std::vector<Read> list = reads({"08:00", "17:30"});
    list[1].Manual = true;
    EXPECT_EQ(normal(twoReadRules(), list).ManualCount, 1);
}

namespace {

// Fills the on and off times of day pair by pair, with unused slots left at 0, and lets
// FromTimesOfDay normalise them.
Shift shift(int id, int readTimes, std::initializer_list<std::pair<const char*, const char*>> pairs, int overtime = 0)
{
    std::array<int, 4> on{}, off{};
    int i = 0;
    for (const auto& [a, b] : pairs) {
        on[size_t(i)] = tod(a);
        off[size_t(i)] = tod(b);
        ++i;
    }
    return Shift::FromTimesOfDay(id, readTimes, on, off, overtime);
}

// Default parameters; the tests change single fields.
ShiftParams params()
{
    ShiftParams p; // late 5, early 5, overtime 60, window 60
    return p;
}

} // namespace

// An off time not after its on time moves to the next day, and 00:00 becomes kDaySecs.
TEST(AttShiftDay, Normalisation)
{
    const Shift night = shift(1, 2, {{"22:00", "06:00"}});
    EXPECT_EQ(night.On[0], 22 * 3600);
    EXPECT_EQ(night.Off[0], kDaySecs + 6 * 3600);
    const Shift toMidnight = shift(2, 2, {{"16:00", "00:00"}});
    EXPECT_EQ(toMidnight.Off[0], kDaySecs);
    const Shift day = shift(3, 4, {{"08:00", "12:00"}, {"14:00", "18:00"}});
    EXPECT_EQ(day.Off[1], 18 * 3600);
    // whole days of stored times are dropped
    const Shift stored = Shift::FromTimesOfDay(4, 2, {int(kDaySecs + 3600), 0, 0, 0}, {7200, 0, 0, 0}, 0);
    EXPECT_EQ(stored.On[0], 3600);
    EXPECT_EQ(stored.Off[0], 7200);
}

TEST(AttShiftDay, Cases)
{
    // A read is caught only within the window around a duty time. 09:10 is 70 minutes after 08:00
    // and misses the 60-minute window, while 12:40 lies in the windows of both 12:00 and 12:30 and
    // fills both, 10 minutes late. With 5-minute tolerances the late times add up to 10 + 30 and
    // the early times to 10 + 60.
    const Shift split = shift(7, 4, {{"08:00", "12:00"}, {"14:00", "18:00"}}, 1);
    struct Case {
        const char* name;
        Shift s;
        ShiftParams p;
        std::vector<Read> list;
        std::array<const char*, 8> times; // on1, off1, on2, off2, ...
        QStringList desc; // missing entries are empty
        Secs late, early;
        int overtime, absence, missing;
    } cases[] = {
        {"night shift caught over midnight", shift(1, 2, {{"22:00", "06:00"}}), params(), reads({"21:30", "+06:20"}),
         {"21:30", "+06:20"}, {}, 0, 0, 0, 0, 0},
        {"not caught outside the window", shift(1, 2, {{"08:00", "17:00"}}), params(), reads({"09:10", "17:00"}),
         {nullptr, "17:00"}, {NOSW}, 0, 0, 0, 0, 1},
        {"a single read", split, params(), reads({"14:02"}), {nullptr, nullptr, "14:02", nullptr},
         {NOSW, NOSW, {}, NOSW}, 0, 0, 0, 0, 3},
        {"no reads", split, params(), {}, {}, {ABS, ABS, ABS, ABS}, 0, 0, 0, 2, 0},
        {"only an uncaught read", split, params(), reads({"10:00"}), {}, {ABS, ABS, ABS, ABS}, 0, 0, 0, 2, 0},
        {"late and early summed", split, params(), reads({"08:10", "11:50", "14:30", "17:00"}),
         {"08:10", "11:50", "14:30", "17:00"}, {LATE, EARLY, LATE, EARLY}, 40 * 60, 70 * 60, 0, 0, 0},
        {"one swipe fills two duty times", shift(2, 4, {{"08:00", "12:00"}, {"12:30", "17:00"}}), params(),
         reads({"07:55", "12:40", "17:00"}), {"07:55", "12:40", "12:40", "17:00"}, {{}, {}, LATE, {}}, 10 * 60, 0, 0, 0, 0},
    };
    // A read that no window catches counts as no read: the day is fully absent, capped at two
    // half-days.
    for (const Case& c : cases) {
        const DayRow row = EvaluateShiftDay(D, c.list, c.s, c.p, W);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(row.WorkDay);
        EXPECT_EQ(row.ShiftID, c.s.ShiftID);
        EXPECT_EQ(row.ReadTimes, c.s.ReadTimes);
        for (int i = 0; i < 8; ++i) {
            const Secs got = i % 2 ? row.Off[size_t(i / 2)] : row.On[size_t(i / 2)];
            const QString& gotDesc = i % 2 ? row.OffDesc[size_t(i / 2)] : row.OnDesc[size_t(i / 2)];
            EXPECT_EQ(got, c.times[size_t(i)] ? at(c.times[size_t(i)]) : 0) << i << " " << show(row);
            EXPECT_EQ(gotDesc, c.desc.value(i)) << i << " " << show(row);
        }
        EXPECT_EQ(row.LateSecs, c.late) << show(row);
        EXPECT_EQ(row.LeaveEarlySecs, c.early) << show(row);
        EXPECT_EQ(row.OvertimeHalfHours, c.overtime) << show(row);
        EXPECT_EQ(row.AbsenceHalfDays, c.absence) << show(row);
        EXPECT_EQ(row.NotReadCardCount, c.missing) << show(row);
    }
}

TEST(AttShiftDay, RestDay)
{
    // A default Shift means no shift that day: everything is rest, ShiftID and ReadTimes are 0,
    // and there is no full attendance.
    const DayRow row = EvaluateShiftDay(D, reads({"08:00", "17:00"}), Shift{}, params(), W);
    EXPECT_FALSE(row.WorkDay);
    EXPECT_EQ(row.ShiftID, 0);
    EXPECT_EQ(row.ReadTimes, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(row.OnDesc[size_t(i)], REST);
        EXPECT_EQ(row.OffDesc[size_t(i)], REST);
        EXPECT_EQ(row.On[size_t(i)], 0);
    }
    EXPECT_FALSE(row.FullAttendance());
}

TEST(AttShiftDay, OvertimeModes)
{
    // The 12:50 morning off read gives 3000 s (2 half-hours), and 18:45 gives 2700 s (1.5, rounded
    // to 2). Mode 1 adds both for 4, mode 2 gives 2, and modes 0 and 3 give none.
    ShiftParams p = params();
    p.OvertimeTimeout = 30; // counts from 30 minutes after the off-duty time; the window is 60
    const std::vector<Read> list = reads({"08:00", "12:50", "14:00", "18:45"});
    struct Case {
        int mode;
        int halves;
    } cases[] = {{0, 0}, {1, 2 + 2}, {2, 2}, {3, 0}};
    for (const Case& c : cases) {
        const Shift s = shift(9, 4, {{"08:00", "12:00"}, {"14:00", "18:00"}}, c.mode);
        const DayRow row = EvaluateShiftDay(D, list, s, p, W);
        EXPECT_EQ(row.OvertimeHalfHours, c.halves) << c.mode << " " << show(row);
        EXPECT_TRUE(row.FullAttendance()) << show(row);
    }
    // at the threshold nothing is earned
    const Shift s = shift(9, 2, {{"08:00", "12:00"}}, 1);
    // Exactly at the threshold nothing is earned; one minute more is 1860 s, 1 half-hour.
    EXPECT_EQ(EvaluateShiftDay(D, reads({"08:00", "12:30"}), s, p, W).OvertimeHalfHours, 0);
    EXPECT_EQ(EvaluateShiftDay(D, reads({"08:00", "12:31"}), s, p, W).OvertimeHalfHours, 1);
}
