// Loads 20,000 cardholders, 60,000 privileges and 1,000 controllers into the
// business layer's caches and compares each load with a bare SELECT of the
// same rows. Prints one line per table and last "ratio <worst ratio>".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "BenchDatabase.h"
#include "BenchTiming.h"

#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "db/NewDatabase.h"

namespace {

// Reads every column of every row, as the cache load does, without records.
void bareSelect(QSqlDatabase db, const QString& text)
{
    // Reads forward only. The count of valid values goes into a volatile, so the reads are not
    // optimised away.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(text);
    const int n = q.record().count();
    qsizetype seen = 0;
    while (q.next())
        for (int i = 0; i < n; ++i)
            seen += q.value(i).isValid() ? 1 : 0;
    volatile qsizetype sink = seen;
    (void)sink;
}

// Fills in one transaction: 20,000 cardholders in 50 groups, 60,000 privileges and 1,000
// controllers. A failed statement returns false and leaves the transaction open.
bool fill(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!db.transaction())
        return false;
    q.prepare(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_GroupID, f_AttendEnabled, "
                             "f_ShiftEnabled, f_DoorEnabled, f_BeginYMD, f_EndYMD, f_PIN) values (?, ?, ?, ?, 1, 0, 1, ?, ?, 902716)"));
    for (int i = 0; i < 20000; ++i) {
        q.addBindValue(QString::number(i + 1));
        q.addBindValue(QStringLiteral("用户%1").arg(i));
        q.addBindValue(qlonglong(4000000000LL + i));
        q.addBindValue(i % 50);
        q.addBindValue(QStringLiteral("2024-01-01 00:00:00"));
        q.addBindValue(QStringLiteral("2029-12-31 00:00:00"));
        if (!q.exec())
            return false;
    }
    q.prepare(QStringLiteral("insert into t_d_Privilege (f_DoorID, f_ControlSegID, f_ConsumerID, f_ControllerID, f_DoorNO) values (?, 1, ?, ?, ?)"));
    // Consumer i % 20000 + 1 gives each cardholder three privileges; rows 0, 20000 and 40000 all
    // go to cardholder 1. Doors run 0..3999 and door numbers 1..4.
    for (int i = 0; i < 60000; ++i) {
        q.addBindValue(i % 4000);
        q.addBindValue(i % 20000 + 1);
        q.addBindValue(i % 1000 + 1);
        q.addBindValue(i % 4 + 1);
        if (!q.exec())
            return false;
    }
    q.prepare(QStringLiteral("insert into t_b_Controller (f_ControllerNO, f_ControllerSN, f_Enabled, f_IP, f_PORT, f_PeripheralControl) "
                             "values (?, ?, 1, ?, 60000, '126,30,30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,0,0,0,0')"));
    for (int i = 0; i < 1000; ++i) {
        q.addBindValue(i + 1);
        q.addBindValue(423000000 + i);
        // Addresses are 192.168.x.y with x = i / 250 and y = i % 250, so i = 999 gives
        // 192.168.3.249.
        q.addBindValue(QStringLiteral("192.168.%1.%2").arg(i / 250).arg(i % 250));
        if (!q.exec())
            return false;
    }
    return db.commit();
}

// Lists the binding's columns that lack the ColNoRead flag, so the bare SELECT fetches the same
// column list the binding reads.
QString columns(const kvdb::TableBinding& b)
{
    QStringList names;
    for (const auto& c : b.def.columns)
        if (!(c.flags & kvdb::ColNoRead))
            names << c.name;
    return names.join(QStringLiteral(", "));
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

    struct Row {
        const char* name;
        double cache;
        double select;
        int rows;
    };
    std::vector<Row> rows;
    t_d_PrivilegeRecordList privileges;
    // Each figure is the best of five rounds. The row counts are read after the loads have run.
    const double consumers = bestMs([&] { bll.LoadConsumerCache(); });
    // The null pointer cast only selects which record type's binding is taken. Each limit equals
    // the number of rows filled into that table.
    rows.push_back({"cardholders", consumers,
                    bestMs([&] { bareSelect(db, QStringLiteral("select %1 from t_b_Consumer order by f_ConsumerID limit 20000").arg(columns(kvdb::BindingOf(static_cast<t_b_ConsumerRecord*>(nullptr))))); }),
                    bll.ConsumerList.Count});
    const double priv = bestMs([&] { bll.SQL.GetPrivilegeList({}, "order by f_ConsumerID", privileges); });
    rows.push_back({"privileges", priv,
                    bestMs([&] { bareSelect(db, QStringLiteral("select %1 from t_d_Privilege order by f_ConsumerID limit 60000").arg(columns(kvdb::BindingOf(static_cast<t_d_PrivilegeRecord*>(nullptr))))); }),
                    privileges.Count});
    const double ctl = bestMs([&] { bll.LoadControllerCache(); });
    rows.push_back({"controllers", ctl,
                    bestMs([&] { bareSelect(db, QStringLiteral("select %1 from t_b_Controller order by f_ControllerID limit 1000").arg(columns(kvdb::BindingOf(static_cast<t_b_ControllerRecord*>(nullptr))))); }),
                    bll.ControllerList.Count});
    double worst = 0;
    for (const Row& r : rows) {
        // The ratio is 0 when the bare select took no measurable time. The last line prints the
        // largest ratio, the slowest load relative to its select.
        const double ratio = r.select > 0 ? r.cache / r.select : 0;
        worst = std::max(worst, ratio);
        std::printf("%-12s rows %6d  cache load %8.2f ms  bare select %8.2f ms  ratio %.2f\n", r.name, r.rows, r.cache, r.select, ratio);
    }
    std::printf("ratio %.2f\n", worst);
    return 0;
}
