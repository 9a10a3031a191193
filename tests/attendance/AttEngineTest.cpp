// Day lists, shift resolution and statistics of the engine.
#include <gtest/gtest.h>

#include "attendance/AttEngine.h"

using namespace kvatt;

namespace {

const QDate kMon(2024, 6, 3);

// Adds hours and minutes to the start of the day as seconds, so at(kMon, 7, 0) is DayStart(kMon) +
// 25200, and hours of 24 or more fall into the following day.
Secs at(const QDate& day, int h, int m)
{
    return DayStart(day) + h * 3600 + m * 60;
}

// Only reader 1 counts as an attendance reader, so a swipe on any other reader must drop out of
// every day list built from this setup.
RunSetup setup(const QDate& start, const QDate& end)
{
    RunSetup s;
    s.Start = start;
    s.End = end;
    s.AttendReaders = {1};
    return s;
}

} // namespace

// The lambda prints each read as minutes after Monday's start, with "m" for a sign-in. So 420 is
// 07:00, 720 is 12:00, 1020 is 17:00 and 1500 is Tuesday 01:00. At 420 the swipe sorts before the
// sign-in of the same second. Reader 2's 08:00 swipe never appears.
TEST(AttEngine, DayListsTakeAttendanceReadersAndPutSwipesFirst)
{
    const ReportEngine engine(setup(kMon, kMon.addDays(6)));
    const std::vector<Swipe> swipes = {{at(kMon, 7, 0), 1},           {at(kMon, 8, 0), 2} /* not an attendance reader */,
                                       {at(kMon, 17, 0), 1},          {at(kMon.addDays(1), 1, 0), 1},
                                       {at(kMon.addDays(2), 0, 0), 1}};
    const std::vector<Secs> signIns = {at(kMon, 7, 0), at(kMon, 12, 0), at(kMon.addDays(1), 2, 0)};
    auto text = [](const std::vector<Read>& list) {
        QStringList out;
        for (const Read& r : list)
            out << QStringLiteral("%1%2").arg((r.Time - DayStart(kMon)) / 60).arg(r.Manual ? "m" : "");
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(text(engine.DayList(kMon, 1, swipes, signIns)), QStringLiteral("420 420m 720m 1020"));
    // two days for shift users: the next day's swipes, but sign-ins of the day only
    EXPECT_EQ(text(engine.DayList(kMon, 2, swipes, signIns)), QStringLiteral("420 420m 720m 1020 1500"));
    // For a range ending on Sunday, swipes are loaded up to the following Monday. Shift users need
    // one more day, matching the two-day list above.
    EXPECT_EQ(engine.swipesUntil(false), kMon.addDays(7));
    EXPECT_EQ(engine.swipesUntil(true), kMon.addDays(8));
}

// ShiftID is indexed by day of month minus one, and the range June 29 to July 2 resolves to four
// days. An ID with no matching Shift, such as 7, resolves to 0. So does an untouched cell, such as
// July 2nd.
TEST(AttEngine, ShiftResolution)
{
    RunSetup s = setup(QDate(2024, 6, 29), QDate(2024, 7, 2));
    // Only shift 3 is defined, with a start of 08:00 and an end of 17:00 in the first pair of
    // times.
    s.Shifts = {Shift::FromTimesOfDay(3, 2, {8 * 3600, 0, 0, 0}, {17 * 3600, 0, 0, 0}, 0)};
    const ReportEngine engine(s);
    ScheduleRow june{QStringLiteral("2024-06"), {}};
    ScheduleRow july{QStringLiteral("2024-07"), {}};
    june.ShiftID[28] = 3; // the 29th
    june.ShiftID[29] = 7; // not defined: a rest day
    july.ShiftID[0] = 3;
    std::vector<Shift> days;
    ASSERT_TRUE(engine.ResolveDayShifts({june, july}, days));
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].ShiftID, 3);
    EXPECT_EQ(days[1].ShiftID, 0);
    EXPECT_EQ(days[2].ShiftID, 3);
    EXPECT_EQ(days[3].ShiftID, 0);
    // later rows of a month are applied after earlier ones
    ScheduleRow again = july;
    again.ShiftID[0] = 0;
    ASSERT_TRUE(engine.ResolveDayShifts({june, july, again}, days));
    EXPECT_EQ(days[2].ShiftID, 0);

    // Resolution fails when a month in the range has no row at all, or when any day in the range
    // carries -1. A -2 on July 6th is accepted because that day lies after the range.
    EXPECT_FALSE(engine.ResolveDayShifts({june}, days)) << "a month without a row";
    EXPECT_FALSE(engine.ResolveDayShifts({}, days));
    july.ShiftID[1] = -1;
    EXPECT_FALSE(engine.ResolveDayShifts({june, july}, days)) << "an unscheduled day";
    july.ShiftID[1] = 0;
    july.ShiftID[5] = -2;
    EXPECT_TRUE(engine.ResolveDayShifts({june, july}, days)) << "cells outside the range do not count";
}

// Monday's 09:30 swipe gives the single late hour, and Tuesday's 17:00 swipe the single half hour
// of early leave. Wednesday and Thursday rely on three sign-ins, which are counted as manual
// reads. Friday has no reads at all.
TEST(AttEngine, StatisticsOfAUser)
{
    RunSetup s = setup(kMon, kMon.addDays(6));
    s.Holidays = Calendar({{0, QStringLiteral("1"), QStringLiteral("Saturday"), QStringLiteral("0"), {}, {}, {}},
                           {0, QStringLiteral("1"), QStringLiteral("Sunday"), QStringLiteral("0"), {}, {}, {}}});
    s.Rules.LateAbsenceDay = 2;
    s.Rules.LeaveAbsenceDay = 2;
    const ReportEngine engine(s);
    // Monday to Sunday inclusive is 7 days, and the two holiday entries for Saturday and Sunday
    // leave 5 working days.
    EXPECT_EQ(engine.dayCount(), 7);
    EXPECT_EQ(engine.workDays(), 5);
    UserInput u;
    u.Swipes = {{at(kMon, 9, 30), 1},          {at(kMon, 17, 30), 1},      {at(kMon.addDays(1), 8, 0), 1},
                {at(kMon.addDays(1), 17, 0), 1}, {at(kMon.addDays(2), 8, 0), 1}};
    u.SignIns = {at(kMon.addDays(2), 17, 30), at(kMon.addDays(3), 8, 0), at(kMon.addDays(3), 17, 30)};
    const UserReport r = engine.Evaluate(u);
    ASSERT_EQ(r.Days.size(), 7u);
    EXPECT_EQ(r.Stats.DayShouldWork, 5);
    EXPECT_EQ(r.Stats.LateSecs, 60 * 60);
    EXPECT_EQ(r.Stats.LateCount, 1);
    EXPECT_EQ(r.Stats.LeaveEarlySecs, 30 * 60);
    EXPECT_EQ(r.Stats.LeaveEarlyCount, 1);
    EXPECT_EQ(r.Stats.AbsenceHalfDays, 2); // Friday
    EXPECT_EQ(r.Stats.ManualReadTimesCount, 3);
    EXPECT_EQ(r.Stats.DayRealWork, 2); // Wednesday and Thursday
    // An end before the start gives 0 days rather than a negative count.
    EXPECT_EQ(ReportEngine(setup(kMon, kMon.addDays(-1))).dayCount(), 0);

    // a shift user without a schedule: no days, the range's working days
    u.ShiftUser = true;
    // This setup defines no shifts and no schedule rows, so a shift user gets no day rows and only
    // the range's working days.
    const UserReport none = engine.Evaluate(u);
    EXPECT_TRUE(none.ScheduleMissing);
    EXPECT_TRUE(none.Days.empty());
    EXPECT_EQ(none.Stats.DayShouldWork, 5);
}
