// Fills the users page with 20,000 cardholders, shown and painted offscreen
// (the query with grid and name list), against a plain select of the same
// rows, round by round; then a selection of every row and the fuzzy card
// search. Last line: "ratio <median of page / plain select>".
#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "BenchSql.h"
#include "BenchTiming.h"
#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "common/LocalTimeZone.h"
#include "common/Secrets.h"
#include "common/TextTableModel.h"
#include "db/NewDatabase.h"
#include "settings/RunValues.h"
#include "users/UserFilter.h"
#include "users/UsersPage.h"

namespace {

// kMaxRows must be at least this count for the row check in main to pass.
constexpr int kUsers = 20000;
constexpr int kGroups = 50;

// Inserts kGroups groups and kUsers cardholders in one transaction. It prints the driver error for
// a failed cardholder insert.
bool fill(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!db.transaction())
        return false;
    q.prepare(QStringLiteral("insert into t_b_Group (f_GroupName, f_GroupNO) values (?, ?)"));
    for (int i = 0; i < kGroups; ++i) {
        q.addBindValue(QStringLiteral("部门%1").arg(i));
        q.addBindValue(i + 1);
        if (!q.exec())
            return false;
    }
    q.prepare(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_GroupID, "
                             "f_AttendEnabled, f_ShiftEnabled, f_DoorEnabled, f_BeginYMD, f_EndYMD, f_PIN) "
                             "values (?, ?, ?, ?, 1, 0, 1, ?, '2029-12-31 00:00:00', 0)"));
    for (int i = 0; i < kUsers; ++i) {
        q.addBindValue(QString::number(i + 1));
        q.addBindValue(QStringLiteral("用户%1").arg(i));
        // Cards run from 1000000 to 1019999.
        q.addBindValue(qlonglong(1000000 + i));
        // i % 51 ranges over 0..50, and 0 means no department. That applies to i = 0, 51, ...
        // 19992, which is 393 users.
        q.addBindValue(i % (kGroups + 1)); // some in no department
        // Begin months cycle 01..12; i = 13 gives "2024-02-01 00:00:00".
        q.addBindValue(QStringLiteral("2024-%1-01 00:00:00").arg(i % 12 + 1, 2, 10, QLatin1Char('0')));
        if (!q.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

// The same rows and columns as the page reads, every value fetched.
const QString kPlainSelect = QStringLiteral("select f_ConsumerID, f_ConsumerNO, f_ConsumerName, f_CardNO, f_GroupID, "
    "f_AttendEnabled, f_ShiftEnabled, f_DoorEnabled, f_BeginYMD, f_EndYMD, f_PIN "
    "from t_b_Consumer order by f_ConsumerID desc limit 20000");

} // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The trailing slash matters because GetAppPath() is joined directly with "BACKUP" during
    // start-up.
    SetAppPathOverride(dir.path() + QLatin1Char('/'));
    QString error;
    if (!CreateEmbeddedDatabase(dir.filePath(QStringLiteral("Vendril5400.mdb")), HashSecret("admin"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ApplicationCore core;
    if (!core.InitApplicationCore() || !fill(BLL->SQL.Database())) {
        std::fprintf(stderr, "cannot fill the database\n");
        return 1;
    }
    double ratio = 0;
    {
        // Lives in the block so it is destroyed before DoneApplicationCore deletes BLL.
        TUsersPage page;
        page.resize(1000, 700);
        page.show();
        // Each round below reloads the whole list, then repaints the grid synchronously so
        // painting is inside the timing.
        page.InitUserPage();
        const PairedTiming shown = pairedRounds(
            [&] {
                return timeMs([&] {
                    page.LoadUserList();
                    page.grid()->viewport()->repaint();
                });
            },
            [&] { return timeMs([&] { ReadEveryValue(BLL->SQL.Database(), kPlainSelect); }); }, 7);
        // All 20,000 cardholders must be shown; a shorter list means the page capped or filtered
        // them.
        if (page.model()->rowCount() != kUsers) {
            std::fprintf(stderr, "the page shows %d rows of %d\n", page.model()->rowCount(), kUsers);
            return 1;
        }
        std::printf("page shown and painted %.1f ms, plain select %.1f ms (medians of 7 rounds, rows %d)\n", shown.workMs,
                    shown.baselineMs, page.model()->rowCount());
        // Times selecting every grid row plus collecting the selected cardholders, best of 3.
        const double selectAll = bestMs([&] {
            page.grid()->selectAll();
            (void)page.SelectedConsumers();
        }, 3);
        std::printf("select-all %.1f ms selected %lld\n", selectAll, static_cast<long long>(page.SelectedConsumers().size()));
        std::printf("fuzzy %.1f ms\n", bestMs([&] {
                        // Times only the query of cards containing 123, written into page.Rows.
                        BLL->SQL.GetConsumerList(CardContainsWhere(123, false), SqlText("order by f_ConsumerID desc"),
                                                 page.Rows, TUsersPage::kMaxRows);
                    }, 3));
        ratio = shown.ratio;
    }
    // No settings are written back.
    core.DoneApplicationCore(false);
    SetAppPathOverride(QString());
    std::printf("ratio %.2f\n", ratio);
    return 0;
}
