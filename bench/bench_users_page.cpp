// Fills the users page with 20,000 cardholders: the query with grid and name
// list, a selection of every row, and the fuzzy card search. Prints one line
// per step with its best time in milliseconds.
#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "BenchTiming.h"
#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "common/Secrets.h"
#include "common/TextTableModel.h"
#include "db/NewDatabase.h"
#include "settings/RunValues.h"
#include "users/UserFilter.h"
#include "users/UsersPage.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SetAppPathOverride(dir.path() + QLatin1Char('/'));
    QString error;
    if (!CreateEmbeddedDatabase(dir.filePath(QStringLiteral("Vendril5400.mdb")), HashSecret("admin"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ApplicationCore core;
    if (!core.InitApplicationCore())
        return 1;
    {
        QSqlQuery q(BLL->SQL.Database());
        BLL->SQL.BeginTransaction();
        q.prepare(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_GroupID, "
                                 "f_AttendEnabled, f_ShiftEnabled, f_DoorEnabled, f_BeginYMD, f_EndYMD, f_PIN) "
                                 "values (?, ?, ?, 0, 1, 0, 1, '2024-01-01 00:00:00', '2029-12-31 00:00:00', 0)"));
        for (int i = 0; i < 20000; ++i) {
            q.addBindValue(QString::number(i + 1));
            q.addBindValue(QStringLiteral("用户%1").arg(i));
            q.addBindValue(qlonglong(1000000 + i));
            if (!q.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                return 1;
            }
        }
        BLL->SQL.CommitTransaction();
    }
    TUsersPage page;
    page.resize(1000, 700);
    page.show();
    page.InitUserPage();
    const double query = bestMs([&] { page.LoadUserList(); }, 3);
    std::printf("query %.1f ms rows %d\n", query, page.model()->rowCount());
    const double selectAll = bestMs([&] {
        page.grid()->selectAll();
        (void)page.SelectedConsumers();
    }, 3);
    std::printf("select-all %.1f ms selected %lld\n", selectAll, static_cast<long long>(page.SelectedConsumers().size()));
    std::printf("fuzzy %.1f ms\n", bestMs([&] {
                    BLL->SQL.GetConsumerList(CardContainsWhere(123, false), SqlText("order by f_ConsumerID desc"),
                                             page.Rows, TUsersPage::kMaxRows);
                }, 3));
    core.DoneApplicationCore(false);
    return 0;
}
