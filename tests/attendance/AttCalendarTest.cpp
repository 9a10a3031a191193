// Day types, rest days, leave texts and leave half-days of the calendar.
#include <gtest/gtest.h>

#include "attendance/AttCalendar.h"

using namespace kvatt;

namespace {

// Parses "yyyy-MM-dd"; any other form gives an invalid date.
QDate day(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

// A weekend rule: type "1", the weekday's name in EName and its code in Value.
CalendarRow weekend(const char* name, const char* value, int no = 0)
{
    CalendarRow r;
    r.No = no;
    r.Type = QStringLiteral("1");
    r.EName = QString::fromLatin1(name);
    r.Value = QString::fromLatin1(value);
    return r;
}

// A dated row: the from date and half go in Value and Value1, the to date and half in Value2 and
// Value3. In these tests type "2" rows are holidays and type "3" rows are must-work days.
CalendarRow dated(const char* type, const char* from, const QString& fromHalf, const char* to, const QString& toHalf)
{
    CalendarRow r;
    r.Type = QString::fromLatin1(type);
    r.Value = QString::fromLatin1(from);
    r.Value1 = fromHalf;
    r.Value2 = QString::fromLatin1(to);
    r.Value3 = toHalf;
    return r;
}

// The Chinese half names; the dated cases show "AM" and "PM" are read the same way.
const QString AM = QStringLiteral("上午");
const QString PM = QStringLiteral("下午");

} // namespace

TEST(AttCalendar, WeekendRulesGiveTheirDayType)
{
    // 2024-06-01 is a Saturday, 2024-06-02 a Sunday.
    struct Case {
        const char* value;
        int type;
        bool rest;
    } cases[] = {{"0", DayOff, true}, {"1", AfternoonOff, true}, {"2", MorningOff, true}, {"3", WorkDay, false}};
    // Value codes: 0 gives the whole day off, 1 the afternoon, 2 the morning, 3 a normal work day.
    // Any day with a half off counts as rest.
    for (const Case& c : cases) {
        Calendar cal({weekend("Saturday", c.value)});
        EXPECT_EQ(cal.DayType(day("2024-06-01")), c.type) << c.value;
        EXPECT_EQ(cal.IsRestDay(day("2024-06-01")), c.rest) << c.value;
        EXPECT_EQ(cal.DayType(day("2024-06-02")), WorkDay) << "the Saturday rule leaves Sunday alone";
        EXPECT_EQ(cal.DayType(day("2024-05-31")), WorkDay);
    }
    // Value 7 matches none of the codes, so Sunday keeps the default.
    Calendar odd({weekend("Sunday", "7")});
    EXPECT_EQ(odd.DayType(day("2024-06-02")), WorkDay) << "an unknown value changes nothing";
}

// A holiday range makes its inner days whole days off. The first day loses only its afternoon when
// the range starts PM, and the last day only its morning when it ends AM: the 4th PM to the 6th AM
// gives afternoon off, day off, morning off.
TEST(AttCalendar, HolidaysByPositionAndHalves)
{
    struct Case {
        const char* from;
        QString fromHalf;
        const char* to;
        QString toHalf;
        const char* on;
        int type;
    } cases[] = {
        // one-day holidays
        {"2024-06-04", AM, "2024-06-04", AM, "2024-06-04", MorningOff},
        {"2024-06-04", AM, "2024-06-04", PM, "2024-06-04", DayOff},
        {"2024-06-04", PM, "2024-06-04", PM, "2024-06-04", AfternoonOff},
        // afternoon of the 4th to the morning of the 6th
        {"2024-06-04", PM, "2024-06-06", AM, "2024-06-04", AfternoonOff},
        {"2024-06-04", PM, "2024-06-06", AM, "2024-06-05", DayOff},
        {"2024-06-04", PM, "2024-06-06", AM, "2024-06-06", MorningOff},
        {"2024-06-04", AM, "2024-06-06", PM, "2024-06-04", DayOff},
        {"2024-06-04", AM, "2024-06-06", PM, "2024-06-06", DayOff},
        {"2024-06-04", AM, "2024-06-06", PM, "2024-06-07", WorkDay},
        {"2024-06-04", AM, "2024-06-06", PM, "2024-06-03", WorkDay},
        // the English words of the halves are read too
        {"2024-06-04", QStringLiteral("PM"), "2024-06-06", QStringLiteral("AM"), "2024-06-06", MorningOff},
        {"2024-06-04", QStringLiteral("AM"), "2024-06-04", QStringLiteral("AM"), "2024-06-04", MorningOff},
    };
    for (const Case& c : cases) {
        Calendar cal({dated("2", c.from, c.fromHalf, c.to, c.toHalf)});
        EXPECT_EQ(cal.DayType(day(c.on)), c.type) << c.from << " " << qPrintable(c.fromHalf) << " " << c.to << " "
                                                   << qPrintable(c.toHalf) << " on " << c.on;
        // A day with either half off counts as rest.
        EXPECT_EQ(cal.IsRestDay(day(c.on)), c.type != WorkDay) << c.on;
    }
}

TEST(AttCalendar, MustWorkDaysOverrideTheWeekend)
{
    // Saturday 2024-06-01 and Sunday 2024-06-02 rest; must-work rows come after the weekend rules
    // whatever their place in the list.
    struct Case {
        // A must-work range marks the halves worked: starting PM works only the afternoon of the
        // first day, ending AM only the morning of the last, and the other half keeps the
        // weekend's rest.
        QString fromHalf;
        const char* to;
        QString toHalf;
        const char* on;
        int type;
    } cases[] = {
        {AM, "2024-06-01", AM, "2024-06-01", AfternoonOff}, // works the morning
        {AM, "2024-06-01", PM, "2024-06-01", WorkDay},
        {PM, "2024-06-01", PM, "2024-06-01", MorningOff}, // works the afternoon
        {PM, "2024-06-02", AM, "2024-06-01", MorningOff},
        {PM, "2024-06-02", AM, "2024-06-02", AfternoonOff},
        {AM, "2024-06-02", PM, "2024-06-02", WorkDay},
    };
    for (const Case& c : cases) {
        // The must-work row comes first in the list, and the weekend rules still do not override
        // it.
        Calendar cal({dated("3", "2024-06-01", c.fromHalf, c.to, c.toHalf), weekend("Saturday", "0"),
                      weekend("Sunday", "0")});
        EXPECT_EQ(cal.DayType(day(c.on)), c.type) << qPrintable(c.fromHalf) << c.to << qPrintable(c.toHalf) << c.on;
        // Unlike a holiday, a half-worked must-work day is not a rest day, even though its other
        // half is off.
        EXPECT_FALSE(cal.IsRestDay(day(c.on))) << "a must-work day is a working day";
    }
}

TEST(AttCalendar, WorkDaysOfARange)
{
    // June 2024: 30 days, 5 Saturdays and 5 Sundays.
    Calendar cal({weekend("Saturday", "1"), weekend("Sunday", "0"),
                  dated("2", "2024-06-10", PM, "2024-06-10", PM),                          // a half day counts whole
                  dated("2", "2024-06-12", AM, "2024-06-14", PM),                          // three days
                  dated("3", "2024-06-15", AM, "2024-06-15", PM)});                        // a Saturday worked
    // Saturdays with the afternoon off count as rest. So 30 days, less the 10 weekend days, less 1
    // for the half-day holiday, less 3 for the 12th to 14th, plus the worked Saturday, gives 17.
    EXPECT_EQ(cal.CountWorkDays(day("2024-06-01"), day("2024-06-30")), 30 - 10 - 1 - 3 + 1);
    EXPECT_EQ(cal.CountWorkDays(day("2024-06-03"), day("2024-06-03")), 1);
    // A start after the end counts nothing.
    EXPECT_EQ(cal.CountWorkDays(day("2024-06-05"), day("2024-06-03")), 0) << "an empty range";
    // With no rows every day is a work day.
    EXPECT_EQ(Calendar().CountWorkDays(day("2024-06-01"), day("2024-06-30")), 30);
}

TEST(AttCalendar, LeaveTextsByPositionAndHalves)
{
    const QString T = QStringLiteral("病假");
    struct Case {
        QString fromHalf;
        const char* to;
        QString toHalf;
        const char* on;
        bool covered;
        bool morning;
        bool afternoon;
    } cases[] = {
        {AM, "2024-06-04", AM, "2024-06-04", true, true, false},
        {AM, "2024-06-04", PM, "2024-06-04", true, true, true},
        {PM, "2024-06-04", PM, "2024-06-04", true, false, true},
        {PM, "2024-06-06", AM, "2024-06-04", true, false, true},
        {PM, "2024-06-06", AM, "2024-06-05", true, true, true},
        {PM, "2024-06-06", AM, "2024-06-06", true, true, false},
        {PM, "2024-06-06", PM, "2024-06-06", true, true, true},
        {AM, "2024-06-06", AM, "2024-06-04", true, true, true},
        {AM, "2024-06-06", AM, "2024-06-07", false, false, false},
        {AM, "2024-06-06", AM, "2024-06-03", false, false, false},
        {QStringLiteral("PM"), "2024-06-06", QStringLiteral("AM"), "2024-06-06", true, true, false},
    };
    // The leave always starts on the 4th. For example, the 4th PM to the 6th AM covers only the
    // afternoon of the 4th, the whole 5th and the morning of the 6th; a range starting AM covers
    // the whole 4th.
    for (const Case& c : cases) {
        const std::vector<LeaveRow> leave = {{QStringLiteral("2024-06-04"), c.fromHalf, QString::fromLatin1(c.to), c.toHalf, T}};
        const DayLeave l = LeaveOfDay(leave, day(c.on));
        EXPECT_EQ(l.Covered, c.covered) << c.to << " on " << c.on;
        EXPECT_EQ(l.Morning, c.morning ? T : QString()) << c.to << " on " << c.on;
        EXPECT_EQ(l.Afternoon, c.afternoon ? T : QString()) << c.to << " on " << c.on;
    }
    // the first covering row decides
    const std::vector<LeaveRow> two = {{QStringLiteral("2024-06-04"), PM, QStringLiteral("2024-06-04"), PM, T},
                                       {QStringLiteral("2024-06-01"), AM, QStringLiteral("2024-06-09"), PM, QStringLiteral("事假")}};
    // The afternoon-only sick leave covers the 4th first, so its empty morning stands although the
    // second row covers the whole day.
    const DayLeave l = LeaveOfDay(two, day("2024-06-04"));
    EXPECT_EQ(l.Morning, QString());
    EXPECT_EQ(l.Afternoon, T);
}

TEST(AttCalendar, LeaveHalfDays)
{
    const QStringList types = {QStringLiteral("病假"), QStringLiteral("事假"), QStringLiteral("出差")};
    // Builds a leave row; the type is read as UTF-8 because it is Chinese text.
    auto row = [](const char* from, const QString& fh, const char* to, const QString& th, const char* type) {
        return LeaveRow{QString::fromLatin1(from), fh, QString::fromLatin1(to), th, QString::fromUtf8(type)};
    };
    // Counts are per type in the order of types, inside the range only. Leave from the 30th PM of
    // the month before to the 2nd PM counts just the 1st and 2nd: 2 + 2 = 4.
    struct Case {
        std::vector<LeaveRow> leave;
        std::vector<int> halves;
    } cases[] = {
        // afternoon of the 3rd to the morning of the 5th: 1 + 2 + 1
        {{row("2024-06-03", PM, "2024-06-05", AM, "病假")}, {4, 0, 0}},
        // two sick leaves of two days each
        {{row("2024-06-03", AM, "2024-06-04", PM, "病假"), row("2024-06-10", AM, "2024-06-11", PM, "病假")}, {8, 0, 0}},
        // one-day leaves
        {{row("2024-06-03", PM, "2024-06-03", PM, "事假")}, {0, 1, 0}},
        {{row("2024-06-03", AM, "2024-06-03", PM, "事假")}, {0, 2, 0}},
        {{row("2024-06-03", AM, "2024-06-03", AM, "事假")}, {0, 1, 0}},
        {{row("2024-06-03", QStringLiteral("PM"), "2024-06-04", QStringLiteral("AM"), "出差")}, {0, 0, 2}},
        // reaching before the range (June): only the days inside count
        {{row("2024-05-30", PM, "2024-06-02", PM, "出差")}, {0, 0, 4}},
        // after the range, unknown type, a date that does not parse
        {{row("2024-07-01", AM, "2024-07-02", PM, "病假"), row("2024-06-03", AM, "2024-06-03", PM, "年假"),
          row("2024-6-x", AM, "2024-06-03", PM, "病假")},
         {0, 0, 0}},
    };
    // Rows after the range, of a type not in the list, or with a date that does not parse add
    // nothing.
    for (const Case& c : cases)
        EXPECT_EQ(CountLeaveHalfDays(c.leave, types, QDate(2024, 6, 1), QDate(2024, 6, 30)), c.halves)
            << qPrintable(c.leave.front().Value);
}
