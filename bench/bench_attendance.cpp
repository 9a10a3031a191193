// Runs the attendance report for 1,000 users over 31 days with four swipes a
// day each (four reads a day), against a plain-SQL program that does the same
// reads and writes (the report tables emptied, the users, each user's leave,
// swipes and sign-ins read by prepared statements, a day row per day and a
// statistics row per user written in transactions of as many users), round
// by round. Last line: "ratio <median of run / plain program>".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>

#include "BenchTiming.h"
#include "common/LocalTimeZone.h"

#include "attreport/AttendanceReportRun.h"
#include "BenchDatabase.h"
#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "db/NewDatabase.h"

namespace {

constexpr int kUsers = 1000;
constexpr int kDays = 31;

// Fills inside one transaction that is committed last. Any failed statement returns false and
// leaves the transaction open, and TBenchDatabase then prints that the database could not be
// filled.
bool fill(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!db.transaction())
        return false;
    if (!q.exec(QStringLiteral("insert into t_b_Reader (f_ControllerID, f_ReaderNO, f_ReaderName, f_Attend) values (1, 1, 'in', 1)")))
        return false;
    // The reader's generated key is bound into every swipe row below.
    const int reader = q.lastInsertId().toInt();
    q.prepare(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_AttendEnabled, f_ShiftEnabled) "
                             "values (?, ?, ?, 1, 0)"));
    for (int i = 0; i < kUsers; ++i) {
        q.addBindValue(QString::number(i + 1));
        q.addBindValue(QStringLiteral("用户%1").arg(i));
        // Card numbers start at 4,000,000,000, beyond the int range, so they are bound as
        // qlonglong. User i gets card 4000000000 + i, and the swipes use i + 1 as that user's
        // consumer id.
        q.addBindValue(qlonglong(4000000000LL + i));
        if (!q.exec())
            return false;
    }
    q.prepare(QStringLiteral("insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID, f_ReaderID) values (?, ?, ?, ?)"));
    // The four swipe times, in seconds after midnight: 8:20, 11:58, 13:20 and 17:35.
    const int times[4] = {8 * 3600 + 20 * 60, 11 * 3600 + 58 * 60, 13 * 3600 + 20 * 60, 17 * 3600 + 35 * 60};
    for (int u = 0; u < kUsers; ++u) {
        for (int d = 0; d < kDays; ++d) {
            for (int t : times) {
                // Every operand is non-negative, so the remainder is 0..599 and the jitter is
                // -300..299 seconds, which keeps each swipe within five minutes of its time. For u
                // = 0, d = 0 and the 8:20 swipe (30000 s), 30000 % 600 = 0 gives -300, a swipe at
                // 8:15:00.
                const int jitter = (u * 7 + d * 13 + t) % 600 - 300;
                // Day d of July 2024, bound as text in the same "yyyy-MM-dd HH:mm:ss" form that
                // the plain program's range bounds use.
                const QDateTime when(QDate(2024, 7, 1).addDays(d), QTime(0, 0).addSecs(t + jitter));
                q.addBindValue(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                q.addBindValue(qlonglong(4000000000LL + u));
                q.addBindValue(u + 1);
                q.addBindValue(reader);
                if (!q.exec())
                    return false;
            }
        }
    }
    // Sets EveryDayReadCardTimes to 4, matching the four swipes written per day.
    if (!q.exec(QStringLiteral("update t_a_Attendence set f_Value='4' where f_EName='EveryDayReadCardTimes'")))
        return false;
    return db.commit();
}

constexpr int kUsersPerTransaction = 50; // as the run writes them

enum class Kind { Int, Real, Date, Text };

// An insert of every column but the key, by position, with the column kinds.
struct PlainInsert {
    QSqlQuery q;
    QList<Kind> kinds;
};

void prepareInsert(QSqlDatabase db, const QString& table, PlainInsert& p)
{
    QSqlQuery info(db);
    info.exec(QStringLiteral("pragma table_info(%1)").arg(table));
    QStringList names, marks;
    while (info.next()) {
        if (info.value(5).toInt() == 1) // the key
            continue;
        const QString name = info.value(1).toString(), type = info.value(2).toString();
        names << name;
        marks << QStringLiteral("?");
        if (type == QLatin1String("INTEGER"))
            p.kinds << Kind::Int;
        else if (type == QLatin1String("REAL"))
            p.kinds << Kind::Real;
        else if (name.contains(QLatin1String("Date")) || (name.contains(QLatin1String("Duty")) && !name.endsWith(QLatin1String("Desc"))))
            p.kinds << Kind::Date;
        else
            p.kinds << Kind::Text;
    }
    // The query is made on db only after the column loop. A failed prepare throws, which ends the
    // bench through main's catch.
    p.q = QSqlQuery(db);
    if (!p.q.prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
        throw std::runtime_error(p.q.lastError().text().toStdString());
}

void insertRow(PlainInsert& p, int consumerID, const QString& day, const QStringList& times)
{
    for (int i = 0; i < p.kinds.size(); ++i) {
        // Position 0 is always bound the consumer id, whatever kind the table gives its first
        // non-key column. Other integers get 0, reals get 0.0 and texts get a null string.
        switch (i == 0 ? Kind::Int : p.kinds[i]) {
        case Kind::Int:
            p.q.bindValue(i, i == 0 ? consumerID : 0);
            break;
        case Kind::Real:
            p.q.bindValue(i, 0.0);
            break;
        case Kind::Date:
            // Date columns cycle through the given times by position; with four times, position 5
            // gets times[1]. With no times they all get the day text, as the statistics row does.
            p.q.bindValue(i, times.isEmpty() ? day : times[i % times.size()]);
            break;
        case Kind::Text:
            p.q.bindValue(i, QString());
            break;
        }
    }
    if (!p.q.exec())
        throw std::runtime_error(p.q.lastError().text().toStdString());
}

// The plain program: the same reads and writes as the run, no evaluation.
double plainProgram(QSqlDatabase db, int reader)
{
    // The timer covers the whole program, including set-up, prepares and deletes.
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    // Empties the four report tables first, so every round starts from none and the row counts
    // checked in main hold for each round.
    for (const char* table : {"t_d_AttendenceData", "t_d_AttStatistic", "t_d_shift_AttReport", "t_d_shift_AttStatistic"})
        q.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    q.exec(QStringLiteral("select f_ReaderID from t_b_Reader where f_Attend >= 1"));
    while (q.next())
        (void)q.value(0);
    QList<int> users;
    q.exec(QStringLiteral("select * from t_b_Consumer where f_AttendEnabled=1 order by f_ConsumerID"));
    while (q.next())
        users << q.value(0).toInt();

    QSqlQuery leave(db), swipes(db), signIns(db);
    for (QSqlQuery* r : {&leave, &swipes, &signIns})
        r->setForwardOnly(true);
    // Selects leave that overlaps the month: it ends on or after the first day and starts on or
    // before the last.
    leave.prepare(QStringLiteral("select f_Value, f_Value1, f_Value2, f_Value3, f_HolidayType from t_d_Leave "
                                 "where f_ConsumerId=? and f_Value2 >= ? and f_Value <= ? order by f_NO"));
    swipes.prepare(QStringLiteral("select f_ReadDate, f_ReaderID from t_d_SwipeRecord where f_ConsumerId=? and "
                                  "f_ReadDate >= ? and f_ReadDate < ? order by f_ReadDate, f_RecID"));
    signIns.prepare(QStringLiteral("select f_ReadDate, f_ReaderID from t_d_ManualCardRecord where f_ConsumerId=? and "
                                   "f_ReadDate >= ? and f_ReadDate < ? order by f_ReadDate, f_ManualCardRecordID"));
    PlainInsert days, stats;
    prepareInsert(db, QStringLiteral("t_d_shift_AttReport"), days);
    prepareInsert(db, QStringLiteral("t_d_shift_AttStatistic"), stats);
    QStringList dayTexts;
    for (int d = 0; d < kDays; ++d)
        dayTexts << QDate(2024, 7, 1).addDays(d).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));

    for (int at = 0; at < users.size(); ++at) {
        const int id = users[at];
        // Binds the user and the range, runs the query and walks every value of every row, keeping
        // only the first column's text.
        auto read = [&](QSqlQuery& r, const QVariant& from, const QVariant& to) {
            r.bindValue(0, id);
            r.bindValue(1, from);
            r.bindValue(2, to);
            r.exec();
            QStringList texts;
            const int columns = r.record().count();
            while (r.next()) {
                texts << r.value(0).toString();
                for (int i = 1; i < columns; ++i)
                    (void)r.value(i);
            }
            return texts;
        };
        read(leave, QStringLiteral("2024-07-01"), QStringLiteral("2024-07-31"));
        // The upper bound is exclusive and two days past the month, so swipes on the first of
        // August are read too. With the fill's four swipes per day, each user gets 124 times in
        // date order.
        const QStringList times = read(swipes, QStringLiteral("2024-07-01 00:00:00"), QStringLiteral("2024-08-02 00:00:00"));
        read(signIns, QStringLiteral("2024-07-01 00:00:00"), QStringLiteral("2024-08-01 00:00:00"));
        // One transaction per 50 users: begun at at = 0, 50, 100 and so on, and committed at at =
        // 49, 99 and so on. It is also committed at the last user, so a short last group is
        // committed too.
        if (at % kUsersPerTransaction == 0)
            db.transaction();
        for (int d = 0; d < kDays; ++d)
            insertRow(days, id, dayTexts[d], times.mid(d * 4, 4));
        insertRow(stats, id, dayTexts[0], {});
        if (at % kUsersPerTransaction == kUsersPerTransaction - 1 || at == users.size() - 1)
            db.commit();
    }
    // Writes the report's date range into the LogCreateReport setting.
    q.exec(QStringLiteral("update t_a_Attendence set f_Value='2024-07-01--2024-07-31' where f_EName='LogCreateReport'"));
    (void)reader;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    // Builds and fills the database. On failure the reason is already printed and the bench exits
    // with 1.
    TBenchDatabase bench(fill);
    if (!bench.ok())
        return 1;
    TKVBLL& bll = bench.bll();
    QSqlDatabase db = bll.SQL.Database();
    QSqlQuery q(db);
    // Reuses q for each count and returns 0 when the count yields no row.
    auto count = [&](const char* table) {
        q.exec(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
        return q.next() ? q.value(0).toInt() : 0;
    };

    try {
        const PairedTiming t = pairedRounds(
            [&] {
                // A fresh run each round, with LoadBasics outside the timed part, so only Run
                // counts toward the figure.
                TAttendanceReportRun run(bll);
                run.LoadBasics();
                TAttendanceReportRun::Outcome outcome{};
                // Runs the report from the first to the 31st of July 2024.
                const double ms = timeMs([&] { outcome = run.Run({0, 0, QDate(2024, 7, 1), QDate(2024, 7, kDays)}); });
                // A run that does not complete, or that writes other than 31,000 day rows, throws
                // and ends the bench with exit 1 instead of printing a ratio.
                if (outcome != TAttendanceReportRun::Outcome::Completed || count("t_d_shift_AttReport") != kUsers * kDays)
                    throw std::runtime_error("the run did not complete");
                return ms;
            },
            [&] {
                const double ms = plainProgram(db, 0);
                // Checks both tables the plain program writes, while the run's check covers only
                // the day rows.
                if (count("t_d_shift_AttReport") != kUsers * kDays || count("t_d_shift_AttStatistic") != kUsers)
                    throw std::runtime_error("the plain program did not write every row");
                return ms;
            },
            5);
        std::printf("users %d  days %d  swipes %d  report rows %d\n", kUsers, kDays, kUsers * kDays * 4, kUsers * kDays);
        std::printf("run %.1f ms, plain program %.1f ms (medians of 5 rounds)\n", t.workMs, t.baselineMs);
        // The last line is the median of the per-round ratios run / plain, not the ratio of the
        // two medians printed above.
        std::printf("ratio %.2f\n", t.ratio);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_attendance: %s\n", e.what());
        return 1;
    }
    return 0;
}
