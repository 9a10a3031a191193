#pragma once
// The holiday calendar and the leave of a user: day types, rest days, the
// working-day count, the leave texts of a day and leave half-days.
// Dates are "yyyy-mm-dd" texts and are compared as texts; halves are
// "上午"/"AM" (morning) and "下午"/"PM" (afternoon) in either edition.
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace kvatt {

bool IsMorningHalf(const QString& half);
bool IsAfternoonHalf(const QString& half);

// One row of the holiday calendar.
struct CalendarRow {
    int No = 0;
    QString Type;  // "1" weekend rule, "2" holiday, "3" must-work day
    QString EName; // "Saturday" or "Sunday" for weekend rules
    QString Value; // weekend rule: "0" rest, "1" morning work, "2" afternoon work, "3" working day; else start date
    QString Value1; // start half
    QString Value2; // end date
    QString Value3; // end half
};

// Day types.
enum DayType { WorkDay = 0, MorningOff = 1, AfternoonOff = 2, DayOff = 3 };

class Calendar {
public:
    Calendar() = default;
    // Keeps the rows in the order given, weekend rules first.
    explicit Calendar(std::vector<CalendarRow> rows);

    // The day type; the last matching row decides.
    int DayType(const QDate& day) const;
    // True for a day that any kind of rest marks (half days included).
    bool IsRestDay(const QDate& day) const;
    // Days of [start, end] that are not rest days; 0 for an empty range.
    int CountWorkDays(const QDate& start, const QDate& end) const;

    const std::vector<CalendarRow>& rows() const { return m_rows; }

private:
    std::vector<CalendarRow> m_rows;
};

// One leave row of a user.
struct LeaveRow {
    QString Value;  // start date
    QString Value1; // start half
    QString Value2; // end date
    QString Value3; // end half
    QString HolidayType; // the leave type's name
};

// The leave of one day: whether a row covers it, and the texts of each half.
struct DayLeave {
    bool Covered = false;
    QString Morning;
    QString Afternoon;
};

// The first leave row in list order that covers the day decides.
DayLeave LeaveOfDay(const std::vector<LeaveRow>& leave, const QDate& day);

// Half days of leave within [rangeStart, rangeEnd], one counter per name of
// typeNames (a row of an unknown type, or with a date that does not parse,
// is not counted).
std::vector<int> CountLeaveHalfDays(const std::vector<LeaveRow>& leave, const QStringList& typeNames,
                                    const QDate& rangeStart, const QDate& rangeEnd);

} // namespace kvatt
