// Collects records from an emulated controller into an SQLite database the
// way "提取记录" does (the console's ExtractSwipeRecords on the real main
// window, LED output off), round by round against two baselines:
//  1. the same rows inserted straight into SQLite in transactions of the same
//     size, each committed with the same durability (synchronous=FULL);
//  2. the same collection into a table that already holds `filled` rows,
//     against the collection into an empty table.
// Figures are medians of the rounds, ratios medians of the per-round ratios.
// The same rows inserted straight into the filled table against an empty one
// show what the table's own indexes cost as it grows.
// Last line: "ratio <collect / straight insert>"; the line before it gives
// the ratio of the filled table against the empty one.
//   bench_collect [records] [filled] [rounds]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchTiming.h"
#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "common/IniFile.h"
#include "common/Secrets.h"
#include "console/ConsolePage.h"
#include "controller/KVBindComponent.h"
#include "controller/SwipeCollector.h"
#include "db/KVSQL.h"
#include "db/NewDatabase.h"
#include "kvsim/KvSim.h"
#include "led/LedDefine.h"
#include "main/MainForm.h"
#include "settings/RunValues.h"

namespace {

constexpr int kBatch = 100;
constexpr int kCards = 5000; // the site's cardholders; their cards swipe in turn
constexpr quint32 kSn = 423000001;
const QString kHost = QStringLiteral("127.0.0.2");

void Check(bool ok, const QString& what)
{
    if (!ok)
        throw std::runtime_error(what.toStdString());
}

void Exec(QSqlQuery& q, const QString& sql)
{
    Check(q.exec(sql), sql + QStringLiteral(": ") + q.lastError().text());
}

// The controller started again with that many new records.
void Fresh(KvSim& sim, quint16 port, int records)
{
    sim.removeController(kSn);
    sim.addController(kSn, kHost, port);
    sim.addRecords(kSn, records, kCards);
}

// The controller with its readers and the cardholders, as the pages add them.
void Seed(TKVBLL& bll, quint16 port)
{
    t_b_ControllerRecord c;
    bll.SQL.ClearController(c);
    c.RowState = 1;
    c.ControllerNO = 1;
    c.ControllerSN = static_cast<int>(kSn);
    c.Enabled = 1;
    c.IP = kHost;
    c.PORT = port;
    Check(bll.SQL.SaveController(c) == 1, bll.SQL.LastError);
    const int controllerID = bll.SQL.LastInsertID;
    for (int n = 1; n <= 4; ++n) {
        t_b_ReaderRecord r;
        bll.SQL.ClearReader(r);
        r.RowState = 1;
        r.ControllerID = controllerID;
        r.ReaderNO = n;
        r.ReaderName = QStringLiteral("读头%1").arg(n);
        Check(bll.SQL.SaveReader(r) == 1, bll.SQL.LastError);
    }
    QSqlDatabase db = bll.SQL.Database();
    QSqlQuery q(db);
    Check(db.transaction(), db.lastError().text());
    Check(q.prepare(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_GroupID) "
                                   "values (?, ?, ?, 0)")),
          q.lastError().text());
    for (int i = 0; i < kCards; ++i) {
        q.addBindValue(QString::number(i + 1));
        q.addBindValue(QStringLiteral("用户%1").arg(i + 1));
        q.addBindValue(10000000LL + i);
        Check(q.exec(), q.lastError().text());
    }
    Check(db.commit(), db.lastError().text());
}

// `rows` swipe rows of past years: other controllers, and this one's records
// from before it was last cleared (the same indexes, other texts).
void Fill(TKVBLL& bll, int rows)
{
    QSqlDatabase db = bll.SQL.Database();
    QSqlQuery q(db);
    Check(db.transaction(), db.lastError().text());
    Check(q.prepare(QStringLiteral(
              "insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID, f_Character, f_InOut, f_Status, "
              "f_RecOption, f_ControllerSN, f_ReaderID, f_ReaderNO, f_RecordFlashLoc, f_RecordAll, f_Modified) "
              "values (?, ?, ?, 1, 1, 1, 0, ?, 0, 1, ?, ?, ?)")),
          q.lastError().text());
    const QDateTime start(QDate(2022, 1, 1), QTime(7, 0));
    for (int i = 0; i < rows; ++i) {
        const int sn = i % 10 == 0 ? static_cast<int>(kSn) : static_cast<int>(kSn) + 1 + i % 10;
        const QString at = start.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        q.addBindValue(at);
        q.addBindValue(10000000LL + i % kCards);
        q.addBindValue(1 + i % kCards);
        q.addBindValue(sn);
        q.addBindValue(i / 10 + 1);
        q.addBindValue(QStringLiteral("1,%1,%2,1,1,True,%3,1,0,0,%4,0,True,0,0,0,0,1,0,old").arg(10000000 + i % kCards).arg(sn).arg(at).arg(i / 10 + 1));
        q.addBindValue(at);
        Check(q.exec(), q.lastError().text());
    }
    Check(db.commit(), db.lastError().text());
}

int MaxRecID(TKVBLL& bll)
{
    QSqlQuery q(bll.SQL.Database());
    Exec(q, QStringLiteral("SELECT coalesce(max(f_RecID), 0) FROM t_d_SwipeRecord"));
    return q.next() ? q.value(0).toInt() : 0;
}

// The rows collected last (f_RecID above `after`) straight into `db`: one
// prepared insert, a transaction per batch committed with synchronous=FULL,
// read from the collected table a batch at a time and timed only while
// inserting.
double InsertStraight(QSqlDatabase db, TKVBLL& from, int after)
{
    double ms = 0;
    QSqlQuery q(db);
    Exec(q, QStringLiteral("PRAGMA synchronous=FULL")); // as collected batches are committed
    q.finish();
    QSqlQuery ins(db);
    Check(ins.prepare(QStringLiteral(
              "insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID, f_Character, f_InOut, f_Status, "
              "f_RecOption, f_ControllerSN, f_ReaderID, f_ReaderNO, f_RecordFlashLoc, f_RecordAll, f_Modified) "
              "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
          ins.lastError().text());
    QSqlQuery read(from.SQL.Database());
    read.setForwardOnly(true);
    Check(read.prepare(QStringLiteral(
              "SELECT f_RecID, f_ReadDate, f_CardNO, f_ConsumerID, f_Character, f_InOut, f_Status, f_RecOption, "
              "f_ControllerSN, f_ReaderID, f_ReaderNO, f_RecordFlashLoc, f_RecordAll, f_Modified "
              "FROM t_d_SwipeRecord WHERE f_RecID > ? ORDER BY f_RecID LIMIT ?")),
          read.lastError().text());
    std::vector<QVariantList> batch;
    for (int last = after;;) {
        batch.clear();
        read.addBindValue(last);
        read.addBindValue(kBatch);
        Check(read.exec(), read.lastError().text());
        while (read.next()) {
            last = read.value(0).toInt();
            QVariantList v;
            for (int k = 1; k <= 13; ++k)
                v << read.value(k);
            batch.push_back(std::move(v));
        }
        read.finish();
        if (batch.empty())
            break;
        QElapsedTimer t;
        t.start();
        Check(db.transaction(), QStringLiteral("cannot begin: ") + db.lastError().text());
        for (const QVariantList& v : batch) {
            for (const QVariant& x : v)
                ins.addBindValue(x);
            Check(ins.exec(), ins.lastError().text());
        }
        Check(db.commit(), db.lastError().text());
        ms += t.nsecsElapsed() / 1e6;
    }
    Exec(q, QStringLiteral("PRAGMA synchronous=NORMAL"));
    return ms;
}

// The same into a new database file.
double InsertStraight(const QString& file, TKVBLL& from, int after)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QString error;
    Check(CreateEmbeddedDatabase(file, HashSecret(QStringLiteral("admin")), &error), error);
    double ms = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("straight"));
        db.setDatabaseName(file);
        Check(db.open(), db.lastError().text());
        {
            QSqlQuery q(db);
            Exec(q, QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        ms = InsertStraight(db, from, after);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("straight"));
    return ms;
}

} // namespace

// The program started on a new database in a program folder of its own, its
// main window with the console, and one controller on the emulator. A
// second business layer holds a database with a filled swipe table; the
// process-wide one is switched between the two.
struct Program {
    ApplicationCore core;
    std::unique_ptr<TMainForm> main;
    TConsolePage* console = nullptr;
    TKVBLL* empty = nullptr;
    std::unique_ptr<TKVBLL> filled;
    int filledTo = 0; // highest f_RecID of the filled rows

    Program(const QString& folder, quint16 port, int filledRows)
    {
        QDir().mkpath(folder);
        SetAppPathOverride(folder);
        IniFile ini(RunValuesFilePath());
        ini.writeInteger(QStringLiteral("Controller"), QStringLiteral("TimeoutMs"), 500);
        ini.writeInteger(QStringLiteral("Controller"), QStringLiteral("TcpTimeoutMs"), 30000);
        Check(ini.commit(), QStringLiteral("cannot write the settings"));
        QString error;
        Check(CreateEmbeddedDatabase(GetAppPath() + QStringLiteral("Vendril5400.mdb"), HashSecret(QStringLiteral("admin")),
                                     &error),
              error);
        Check(core.InitApplicationCore(), QStringLiteral("the program did not start"));
        LedConfig.Enabled = false;
        LedConfig.LedIps = LedConfig.TotalLedIps = QStringLiteral("127.0.0.1");
        empty = BLL;
        Seed(*empty, port);

        const QString file = GetAppPath() + QStringLiteral("filled.mdb");
        Check(CreateEmbeddedDatabase(file, HashSecret(QStringLiteral("admin")), &error), error);
        TSqalorInfo info = RunValues.DBSettings;
        info.DBType = 1;
        info.DBFile = file;
        filled = std::make_unique<TKVBLL>(info);
        Seed(*filled, port);
        Fill(*filled, filledRows);
        filledTo = MaxRecID(*filled);

        main = std::make_unique<TMainForm>([] { return nullptr; });
        InstallConsole(main.get());
        console = ConsolePage;
    }
    ~Program()
    {
        BLL = empty;
        main.reset();
        filled.reset();
        core.DoneApplicationCore(false);
    }

    // One collection of `records` fresh records through the console into the
    // given database, rows of earlier rounds taken out first; milliseconds.
    double collect(TKVBLL& into, int keep, KvSim& sim, quint16 port, int records)
    {
        BLL = &into;
        {
            QSqlQuery q(into.SQL.Database());
            Exec(q, QStringLiteral("DELETE FROM t_d_SwipeRecord WHERE f_RecID > %1").arg(keep));
            Exec(q, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        Fresh(sim, port, records);
        into.LoadControllerCache();
        into.LoadConsumerCache();
        into.LoadReaderCache();
        into.ControllerRunState(into.ControllerList.Items.front().ControllerID)->Online = true;
        console->ClearLog();
        QElapsedTimer t;
        t.start();
        const TConsolePage::TExtractResult res = console->ExtractSwipeRecords(false);
        const double ms = t.nsecsElapsed() / 1e6;
        if (res.Read != records || res.StoreFailed) {
            QString log;
            for (int i = 0; i < console->logModel()->rowCount(); ++i) {
                const TControlLogRecord& r = console->logModel()->record(i);
                log += QStringLiteral("\n%1 %2 %3").arg(r.Title, r.Content, r.Detail);
            }
            Check(false, QStringLiteral("read %1 of %2%3").arg(res.Read).arg(records).arg(log));
        }
        Check(MaxRecID(into) - (keep > 0 ? keep : 0) >= records, QStringLiteral("not every record was stored"));
        return ms;
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int filledRows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000000;
    const int rounds = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5;
    try {
        QTemporaryDir dir;
        KvSim sim;
        const quint16 port = sim.addController(kSn, kHost, 0);
        Program p(dir.filePath(QStringLiteral("program")) + QLatin1Char('/'), port, filledRows);
        const QString straightFile = dir.filePath(QStringLiteral("straight.mdb"));

        int round = 0;
        const PairedTiming straight = pairedRounds(
            [&] {
                const double ms = p.collect(*p.empty, 0, sim, port, records);
                std::printf("round %d: collect %.0f ms", ++round, ms);
                return ms;
            },
            [&] {
                const double ms = InsertStraight(straightFile, *p.empty, 0);
                std::printf(", straight insert %.0f ms\n", ms);
                std::fflush(stdout);
                return ms;
            },
            rounds);
        round = 0;
        const PairedTiming full = pairedRounds(
            [&] {
                const double ms = p.collect(*p.filled, p.filledTo, sim, port, records);
                std::printf("round %d: into %d rows %.0f ms", ++round, filledRows, ms);
                return ms;
            },
            [&] {
                const double ms = p.collect(*p.empty, 0, sim, port, records);
                std::printf(", into an empty table %.0f ms\n", ms);
                std::fflush(stdout);
                return ms;
            },
            rounds);

        // The same rows inserted plainly into the filled table and into an
        // empty one: what the table's size costs the inserts themselves.
        round = 0;
        p.collect(*p.empty, 0, sim, port, records);
        const PairedTiming plain = pairedRounds(
            [&] {
                {
                    QSqlQuery q(p.filled->SQL.Database());
                    Exec(q, QStringLiteral("DELETE FROM t_d_SwipeRecord WHERE f_RecID > %1").arg(p.filledTo));
                    Exec(q, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                }
                const double ms = InsertStraight(p.filled->SQL.Database(), *p.empty, 0);
                std::printf("round %d: straight insert into %d rows %.0f ms", ++round, filledRows, ms);
                return ms;
            },
            [&] {
                const double ms = InsertStraight(straightFile, *p.empty, 0);
                std::printf(", into an empty table %.0f ms\n", ms);
                std::fflush(stdout);
                return ms;
            },
            rounds);

        std::printf("records %d\n", records);
        std::printf("batches %d\n", (records + kBatch) / kBatch);
        std::printf("collect ms %.0f (median)\n", straight.workMs);
        std::printf("collect records/s %.0f\n", records / (straight.workMs / 1000));
        std::printf("straight insert ms %.0f (median)\n", straight.baselineMs);
        std::printf("collect into %d rows ms %.0f (median)\n", filledRows, full.workMs);
        std::printf("straight insert into %d rows ms %.0f (median)\n", filledRows, plain.workMs);
        std::printf("straight insert ratio into %d rows against an empty table %.2f\n", filledRows, plain.ratio);
        std::printf("collect ratio into %d rows against an empty table, over the straight insert's %.2f\n", filledRows,
                    plain.ratio > 0 ? full.ratio / plain.ratio : 0);
        std::printf("ratio into %d rows against an empty table %.2f\n", filledRows, full.ratio);
        std::printf("ratio %.2f\n", straight.ratio);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_collect: %s\n", e.what());
        return 1;
    }
}
