// Runs the attendance report for 1,000 users over 31 days with four swipes a
// day each (four reads a day) and prints the time; last line "ratio <s / 2>".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

#include "attreport/AttendanceReportRun.h"
#include "BenchDatabase.h"
#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "db/NewDatabase.h"

namespace {

constexpr int kUsers = 1000;
constexpr int kDays = 31;

bool fill(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!db.transaction())
        return false;
    if (!q.exec(QStringLiteral("insert into t_b_Reader (f_ControllerID, f_ReaderNO, f_ReaderName, f_Attend) values (1, 1, 'in', 1)")))
        return false;
    const int reader = q.lastInsertId().toInt();
    q.prepare(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_AttendEnabled, f_ShiftEnabled) "
                             "values (?, ?, ?, 1, 0)"));
    for (int i = 0; i < kUsers; ++i) {
        q.addBindValue(QString::number(i + 1));
        q.addBindValue(QStringLiteral("用户%1").arg(i));
        q.addBindValue(qlonglong(4000000000LL + i));
        if (!q.exec())
            return false;
    }
    q.prepare(QStringLiteral("insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID, f_ReaderID) values (?, ?, ?, ?)"));
    const int times[4] = {8 * 3600 + 20 * 60, 11 * 3600 + 58 * 60, 13 * 3600 + 20 * 60, 17 * 3600 + 35 * 60};
    for (int u = 0; u < kUsers; ++u) {
        for (int d = 0; d < kDays; ++d) {
            for (int t : times) {
                const int jitter = (u * 7 + d * 13 + t) % 600 - 300;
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
    if (!q.exec(QStringLiteral("update t_a_Attendence set f_Value='4' where f_EName='EveryDayReadCardTimes'")))
        return false;
    return db.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TBenchDatabase bench(fill);
    if (!bench.ok())
        return 1;
    TKVBLL& bll = bench.bll();
    QSqlDatabase db = bll.SQL.Database();

    TAttendanceReportRun run(bll);
    run.LoadBasics();
    QElapsedTimer t;
    const std::clock_t cpu0 = std::clock();
    t.start();
    const auto outcome = run.Run({0, 0, QDate(2024, 7, 1), QDate(2024, 7, kDays)});
    const double seconds = t.nsecsElapsed() / 1e9;
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC; // less than the wall time on a busy machine

    QSqlQuery q(db);
    q.exec(QStringLiteral("select count(*) from t_d_shift_AttReport"));
    const int rows = q.next() ? q.value(0).toInt() : 0;
    if (outcome != TAttendanceReportRun::Outcome::Completed || rows != kUsers * kDays) {
        std::fprintf(stderr, "the run did not complete: %d report rows\n", rows);
        return 1;
    }
    std::printf("users %d  days %d  swipes %d  report rows %d  run %.2f s (cpu %.2f s)\n", kUsers, kDays,
                kUsers * kDays * 4, rows, seconds, cpu);
    std::printf("ratio %.2f\n", seconds / 2.0);
    return 0;
}
