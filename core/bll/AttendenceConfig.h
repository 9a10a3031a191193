#pragma once
#include <QDateTime>
#include <QString>
#include <array>

// The attendance rules; each field is stored under the row key of its name.
// Times of day are date-times on day 0 (1899-12-30).
struct TAttendenceConfig {
    int LateTimeout = 45;
    int LateAbsenceTimeOut = 60;
    int LateAbsenceDay = 0; // half days: 0, 1 or 2
    int LeaveTimeout = 5;
    int LeaveAbsenceTimeout = 90;
    int LeaveAbsenceDay = 0; // half days
    int OvertimeTimeout = 60;
    QDateTime OnDuty0;
    QDateTime OffDuty0;
    QDateTime OnDuty1;
    QDateTime OffDuty1;
    QDateTime OnDuty2;
    QDateTime OffDuty2;
    int EveryDayReadCardTimes = 2;
    QDateTime ReportBegin; // period of the last report ("LogCreateReport")
    QDateTime ReportEnd;
    QString ReportLog;
    int twoReadMintime = 60;
    bool EarliestOnDuty = false;
    bool OnlyOnDuty = false;
    bool EarliestOnLatestOff = false;
    int NormalWorkTime = 0; // half hours
    bool InvalidNotAttendance = false;
    QDateTime OffDutyLatest;
};

// The seven shift parameters, in minutes, in their stored order.
struct TShiftAttendenceParams {
    int LateTimeout = 5;
    int LeaveTimeout = 5;
    int OvertimeTimeout = 60;
    int AheadMinutesOnDutyFirst = 60;
    int AheadMinutes = 60;
    int DelayMinutes = 60;
    int OvertimeMinutes = 360;
};
