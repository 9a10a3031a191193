#pragma once
// The rules of one day: a normal day (attendance rules, day type, leave) and
// a shift day (the day's shift and the shift parameters).
#include <QString>
#include <array>
#include <vector>

#include "AttCalendar.h"
#include "AttTime.h"

namespace kvatt {

// The description texts of an edition.
struct Words {
    QString Absence;
    QString Late;
    QString LeaveEarly;
    QString NoSwipe;
    QString Overtime;
    QString Rest;
    static Words Chinese();
    static Words English();
};

// The attendance rules of normal days. Limits are minutes, duty times seconds
// of the day, twoReadMintime seconds, absence settings half days (0, 1, 2).
struct NormalRules {
    int LateTimeout = 45;
    int LateAbsenceTimeOut = 60;
    int LateAbsenceDay = 0;
    int LeaveTimeout = 5;
    int LeaveAbsenceTimeout = 90;
    int LeaveAbsenceDay = 0;
    int OvertimeTimeout = 60;
    int OnDuty0 = 8 * 3600 + 1800;
    int OffDuty0 = 17 * 3600 + 1800;
    int OnDuty1 = 8 * 3600 + 1800;
    int OffDuty1 = 12 * 3600;
    int OnDuty2 = 13 * 3600 + 1800;
    int OffDuty2 = 17 * 3600 + 1800;
    int EveryDayReadCardTimes = 2;
    int twoReadMintime = 60;
    bool OnlyOnDuty = false;
};

// The shift parameters, in minutes.
struct ShiftParams {
    int LateTimeout = 5;
    int LeaveTimeout = 5;
    int OvertimeTimeout = 60;
    int AheadMinutesOnDutyFirst = 60;
};

// A shift with its duty times as seconds after the day's midnight; an
// off-duty time that is not after its on-duty time lies on the next day.
struct Shift {
    int ShiftID = 0; // 0: rest day
    int ReadTimes = 0;
    std::array<Secs, 4> On{};
    std::array<Secs, 4> Off{};
    int bOvertimeShift = 0; // 1 every pair, 2 the last pair, else none

    int pairs() const { return ReadTimes < 0 ? 0 : (ReadTimes / 2 > 4 ? 4 : ReadTimes / 2); }
    // A shift from stored times of day (their whole days dropped).
    static Shift FromTimesOfDay(int shiftID, int readTimes, const std::array<int, 4>& on,
                                const std::array<int, 4>& off, int overtimeMode);
};

// One entry of a day list.
struct Read {
    Secs Time = 0;
    bool Manual = false; // a manual sign-in
};

// The evaluation of one day, as the report row stores it.
struct DayRow {
    int ShiftID = 0;
    int ReadTimes = 0;
    std::array<Secs, 4> On{};
    std::array<Secs, 4> Off{};
    std::array<QString, 4> OnDesc;
    std::array<QString, 4> OffDesc;
    Secs LateSecs = 0;
    Secs LeaveEarlySecs = 0;
    int OvertimeHalfHours = 0;
    int AbsenceHalfDays = 0;
    int NotReadCardCount = 0;
    int ManualCount = 0;  // manual sign-ins among the day's entries
    bool WorkDay = false; // a shift day with a shift

    // True when all eight descriptions are empty.
    bool FullAttendance() const;
};

// A normal day. reads are the day's entries in time order.
DayRow EvaluateNormalDay(Secs day, const std::vector<Read>& reads, const NormalRules& rules, int dayType,
                         const DayLeave& leave, const Words& words);

// A shift day. reads are the entries of the day and the next, in time order.
DayRow EvaluateShiftDay(Secs day, const std::vector<Read>& reads, const Shift& shift, const ShiftParams& params,
                        const Words& words);

} // namespace kvatt
