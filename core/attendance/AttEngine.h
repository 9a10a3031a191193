#pragma once
// One user's report over a range of days: the day lists, the day rules, the
// shift schedule and the statistics. Inputs have no capacity limits.
#include <QDate>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "AttCalendar.h"
#include "AttDayRules.h"

namespace kvatt {

// One swipe of the user.
struct Swipe {
    Secs Time = 0;
    int ReaderID = 0;
};

// One month of a user's shift schedule: cells of -1 or less are unscheduled.
struct ScheduleRow {
    QString DateYM; // "yyyy-mm"
    std::array<int, 31> ShiftID{};
};

// The sums of a user's day rows.
struct Statistics {
    int DayShouldWork = 0;
    Secs LateSecs = 0;
    int LateCount = 0;
    Secs LeaveEarlySecs = 0;
    int LeaveEarlyCount = 0;
    int OvertimeHalfHours = 0;
    int AbsenceHalfDays = 0;
    int NotReadCardCount = 0;
    int ManualReadTimesCount = 0;
    int DayRealWork = 0;

    void add(const DayRow& row, bool shiftDay);
};

// What is read for one user.
struct UserInput {
    bool ShiftUser = false;
    std::vector<Swipe> Swipes;  // any order
    std::vector<Secs> SignIns;  // manual sign-ins, any order
    std::vector<LeaveRow> Leave;
    std::vector<ScheduleRow> Schedule;
};

struct UserReport {
    bool ScheduleMissing = false; // a shift user without a complete schedule: no days
    std::vector<DayRow> Days;     // one per day of the range, in order
    Statistics Stats;
};

// The rules of a run and its range.
struct RunSetup {
    QDate Start;
    QDate End;
    NormalRules Rules;
    ShiftParams Params;
    Calendar Holidays;
    std::vector<Shift> Shifts; // the shift definitions; the first of an ID counts
    QSet<int> AttendReaders;   // readers whose swipes count
    Words Texts = Words::Chinese();
};

class ReportEngine {
public:
    explicit ReportEngine(RunSetup setup);

    const RunSetup& setup() const { return m_setup; }
    // Days of the range (0 when the end is before the start).
    int dayCount() const { return m_days; }
    // Working days of the range by the calendar, counted once.
    int workDays() const { return m_workDays; }
    // Until when swipes are read (exclusive): the day after the end, two for shift users.
    QDate swipesUntil(bool shiftUser) const { return m_setup.End.addDays(shiftUser ? 2 : 1); }

    UserReport Evaluate(const UserInput& user) const;

    // The shift of each day of the range; false when a day is unscheduled
    // or its month has no schedule row.
    bool ResolveDayShifts(const std::vector<ScheduleRow>& schedule, std::vector<Shift>& out) const;

    // The day list: swipes at attendance readers within [day, day + windowDays),
    // then sign-ins of the day, in time order (swipes first at equal times).
    // Both inputs must be in time order.
    std::vector<Read> DayList(const QDate& day, int windowDays, const std::vector<Swipe>& swipes,
                              const std::vector<Secs>& signIns) const;

private:
    const Shift& findShift(int id) const;

    RunSetup m_setup;
    int m_days = 0;
    int m_workDays = 0;
};

} // namespace kvatt
