#pragma once
// A run of the attendance report: empties the report tables, evaluates each
// selected user with the report engine, writes the day rows and statistics
// rows of several users in one transaction (each user's rows all or none)
// and records the run in the attendance parameter row "LogCreateReport".
#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QTimeZone>
#include <atomic>
#include <functional>
#include <memory>

#include "attendance/AttEngine.h"
#include "db/KVSQL.h"
#include "db/Records.h"
#include "db/SqlText.h"

class TKVBLL;

struct TAttendanceReportRequest {
    int GroupID = 0;    // 0: not given
    int ConsumerID = 0; // 0: not given
    QDate Start;
    QDate End;
};

class TAttendanceReportRun {
public:
    enum class Outcome { Completed, Stopped, NoSchedule };

    explicit TAttendanceReportRun(TKVBLL& bll);

    // Reads the holiday calendar and, while shift attendance is on, the
    // shift parameters and definitions.
    void LoadBasics();

    // Called before user i (1-based) of count; the stop flag is checked after it.
    using Progress = std::function<void(int i, int count)>;
    Outcome Run(const TAttendanceReportRequest& request, const Progress& progress = {});

    // Asks a running Run to stop before its next user.
    void RequestStop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }

    // The message of a run that stopped on a user without a complete schedule.
    const QString& Message() const { return m_message; }
    // The name of that user.
    const QString& ScheduleMissingUser() const { return m_missingUser; }
    int UserCount() const { return m_userCount; }

private:
    // The rows of one user, written together.
    struct UserRows {
        std::vector<t_d_shift_AttReportRecord> days;
        t_d_shift_AttStatisticRecord stats;
    };
    kvatt::UserInput loadUser(const t_b_ConsumerRecord& user, const kvatt::ReportEngine& engine);
    UserRows userRows(int consumerID, const kvatt::ReportEngine& engine, const kvatt::UserReport& report) const;
    bool insertUser(const UserRows& rows);
    // Writes the users evaluated so far: all in one transaction, or, when
    // that fails, each in its own.
    void writePending();
    void writeLog(const TAttendanceReportRequest& request, const QString& groupName);
    void readTimes(QSqlQuery& q, const SqlText& select, std::vector<kvatt::Swipe>& out);
    QDateTime dateTime(kvatt::Secs s) const;

    TKVBLL& m_bll;
    std::vector<kvatt::CalendarRow> m_calendar;
    std::vector<kvatt::Shift> m_shifts;
    kvatt::ShiftParams m_params;
    std::atomic<bool> m_stop{false};
    QString m_message;
    QString m_missingUser;
    int m_userCount = 0;
    // per run: cleared rows, and the zone that turns seconds into date-times
    t_d_shift_AttReportRecord m_reportProto;
    t_d_shift_AttStatisticRecord m_statProto;
    QTimeZone m_zone;
    std::unique_ptr<TKVSQL::PreparedInsert> m_reportInsert;
    std::unique_ptr<TKVSQL::PreparedInsert> m_statInsert;
    QDateTime m_zero;
    // the per-user reads, prepared once per run
    QSqlQuery m_leaveRead, m_swipeRead, m_signInRead;
    std::vector<UserRows> m_pending; // evaluated, not written yet
};
