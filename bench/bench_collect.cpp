// Collects records from an emulated controller into an SQLite database the
// way "提取记录" does (the console's ExtractSwipeRecords on the real main
// window, LED output off) and compares the time with inserting the same rows
// straight into SQLite in transactions of the same size, each committed with
// the same durability (synchronous=FULL). Last line: "ratio <collect / insert>".
//   bench_collect [records]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>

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

class NullSink : public KVSwipeSink {
public:
    int StoreBatch(const t_d_SwipeRecordRecordList& rows) override { return rows.Count; }
};

// The controller started again with that many new records.
void Fresh(KvSim& sim, quint32 sn, quint16 port, int records)
{
    sim.removeController(sn);
    sim.addController(sn, QStringLiteral("127.0.0.2"), port);
    sim.addRecords(sn, records);
}

// Fetches, parses and confirms every record without storing it.
double FetchOnly(KvSim& sim, quint32 sn, quint16 port, int records)
{
    Fresh(sim, sn, port, records);
    KVBindSettings s;
    TKVBind6100 bind(std::make_unique<KVBindComponent>(s), nullptr);
    t_b_ControllerRecord c;
    c.ControllerSN = static_cast<int>(sn);
    c.IP = QStringLiteral("127.0.0.2");
    c.PORT = port;
    QElapsedTimer t;
    t.start();
    TControllerStatus st;
    bind.ConnectAndReadStatus(c, st);
    NullSink sink;
    CollectSwipeRecords(bind, sink, kBatch);
    return t.nsecsElapsed() / 1e9;
}

// The rows straight into SQLite: one prepared insert, a transaction per batch.
double InsertStraight(const QString& file, const std::vector<t_d_SwipeRecordRecord>& rows)
{
    QString error;
    if (!CreateEmbeddedDatabase(file, HashSecret(QStringLiteral("admin")), &error))
        throw std::runtime_error(error.toStdString());
    double seconds = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("straight"));
        db.setDatabaseName(file);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL")); // as collected batches are committed
        QElapsedTimer t;
        t.start();
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral(
            "insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID, f_Character, f_InOut, f_Status, "
            "f_RecOption, f_ControllerSN, f_ReaderID, f_ReaderNO, f_RecordFlashLoc, f_RecordAll, f_Modified) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QString fmt = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        for (size_t i = 0; i < rows.size(); i += kBatch) {
            db.transaction();
            for (size_t k = i; k < std::min(rows.size(), i + kBatch); ++k) {
                const auto& r = rows[k];
                ins.addBindValue(r.ReadDate.toString(fmt));
                ins.addBindValue(r.CardNO);
                ins.addBindValue(r.ConsumerID);
                ins.addBindValue(r.Character);
                ins.addBindValue(r.InOut);
                ins.addBindValue(r.Status);
                ins.addBindValue(r.RecOption);
                ins.addBindValue(r.ControllerSN);
                ins.addBindValue(r.ReaderID);
                ins.addBindValue(r.ReaderNO);
                ins.addBindValue(r.RecordFlashLoc);
                ins.addBindValue(r.RecordAll);
                ins.addBindValue(r.Modified.toString(fmt));
                if (!ins.exec())
                    throw std::runtime_error(ins.lastError().text().toStdString());
            }
            db.commit();
        }
        seconds = t.nsecsElapsed() / 1e9;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("straight"));
    return seconds;
}

} // namespace

// The program started on a new database in a program folder of its own, its
// main window with the console, and one online controller on the emulator.
struct Program {
    ApplicationCore core;
    std::unique_ptr<TMainForm> main;
    TConsolePage* console = nullptr;
    int controllerID = 0;

    Program(const QString& folder, quint32 sn, quint16 port)
    {
        QDir().mkpath(folder);
        SetAppPathOverride(folder);
        IniFile ini(RunValuesFilePath());
        ini.writeInteger(QStringLiteral("Controller"), QStringLiteral("TimeoutMs"), 500);
        ini.writeInteger(QStringLiteral("Controller"), QStringLiteral("TcpTimeoutMs"), 30000);
        if (!ini.commit())
            throw std::runtime_error("cannot write the settings");
        QString error;
        if (!CreateEmbeddedDatabase(GetAppPath() + QStringLiteral("Vendril5400.mdb"), HashSecret(QStringLiteral("admin")),
                                    &error))
            throw std::runtime_error(error.toStdString());
        if (!core.InitApplicationCore())
            throw std::runtime_error("the program did not start");
        LedConfig.Enabled = false;
        LedConfig.LedIps = LedConfig.TotalLedIps = QStringLiteral("127.0.0.1");
        t_b_ControllerRecord c;
        BLL->SQL.ClearController(c);
        c.RowState = 1;
        c.ControllerNO = 1;
        c.ControllerSN = static_cast<int>(sn);
        c.Enabled = 1;
        c.IP = QStringLiteral("127.0.0.2");
        c.PORT = port;
        if (BLL->SQL.SaveController(c) != 1)
            throw std::runtime_error(BLL->SQL.LastError.toStdString());
        controllerID = BLL->SQL.LastInsertID;
        for (int n = 1; n <= 4; ++n) { // as the controllers page adds them
            t_b_ReaderRecord r;
            BLL->SQL.ClearReader(r);
            r.RowState = 1;
            r.ControllerID = controllerID;
            r.ReaderNO = n;
            r.ReaderName = QStringLiteral("读头%1").arg(n);
            if (BLL->SQL.SaveReader(r) != 1)
                throw std::runtime_error(BLL->SQL.LastError.toStdString());
        }
        main = std::make_unique<TMainForm>([] { return nullptr; });
        InstallConsole(main.get());
        console = ConsolePage;
    }
    ~Program()
    {
        main.reset();
        core.DoneApplicationCore(false);
    }
};

// One collection of `records` fresh records through the console into an
// empty table; the rows stored are handed back for the straight insert.
double CollectOnce(Program& p, KvSim& sim, quint32 sn, quint16 port, int records,
                   std::vector<t_d_SwipeRecordRecord>& rows)
{
    Fresh(sim, sn, port, records);
    QSqlQuery(BLL->SQL.Database()).exec(QStringLiteral("DELETE FROM t_d_SwipeRecord"));
    BLL->LoadControllerCache();
    BLL->LoadConsumerCache();
    BLL->LoadReaderCache();
    BLL->ControllerRunState(p.controllerID)->Online = true;
    p.console->ClearLog();
    QElapsedTimer t;
    t.start();
    const TConsolePage::TExtractResult res = p.console->ExtractSwipeRecords(false);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (res.Read != records || res.StoreFailed)
        throw std::runtime_error("read " + std::to_string(res.Read) + " of " + std::to_string(records));
    rows.clear();
    rows.reserve(records);
    QSqlQuery q(BLL->SQL.Database());
    q.exec(QStringLiteral("SELECT f_ReadDate, f_CardNO, f_ConsumerID, f_Character, f_InOut, f_Status, f_RecOption, "
                          "f_ControllerSN, f_ReaderID, f_ReaderNO, f_RecordFlashLoc, f_RecordAll, f_Modified "
                          "FROM t_d_SwipeRecord ORDER BY f_RecID"));
    // Times in the system zone, as collection makes them.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    auto time = [&zone](const QString& text) {
        return QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime::fromString(text.mid(11), Qt::ISODate),
                         zone);
    };
    while (q.next()) {
        t_d_SwipeRecordRecord r;
        r.ReadDate = time(q.value(0).toString());
        r.CardNO = q.value(1).toLongLong();
        r.ConsumerID = q.value(2).toInt();
        r.Character = q.value(3).toInt();
        r.InOut = q.value(4).toInt();
        r.Status = q.value(5).toInt();
        r.RecOption = q.value(6).toInt();
        r.ControllerSN = q.value(7).toInt();
        r.ReaderID = q.value(8).toInt();
        r.ReaderNO = q.value(9).toInt();
        r.RecordFlashLoc = q.value(10).toInt();
        r.RecordAll = q.value(11).toString();
        r.Modified = time(q.value(12).toString());
        rows.push_back(r);
    }
    if (static_cast<int>(rows.size()) != records)
        throw std::runtime_error("stored " + std::to_string(rows.size()) + " of " + std::to_string(records));
    return seconds;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    constexpr int kRounds = 3; // the best of each is compared: others share the machine
    try {
        QTemporaryDir dir;
        KvSim sim;
        constexpr quint32 sn = 423000001;
        const quint16 port = sim.addController(sn, QStringLiteral("127.0.0.2"), 0);
        Program program(dir.filePath(QStringLiteral("program")) + QLatin1Char('/'), sn, port);
        double bestCollect = 1e300, bestStraight = 1e300, bestFetch = 1e300;
        std::vector<t_d_SwipeRecordRecord> rows;
        for (int round = 1; round <= kRounds; ++round) {
            const double collect = CollectOnce(program, sim, sn, port, records, rows);
            const double straight = InsertStraight(dir.filePath(QStringLiteral("straight%1.mdb").arg(round)), rows);
            const double fetch = FetchOnly(sim, sn, port, records);
            std::printf("round %d: collect %.3f s, straight insert %.3f s, fetch+parse+confirm %.3f s\n", round, collect,
                        straight, fetch);
            bestCollect = std::min(bestCollect, collect);
            bestStraight = std::min(bestStraight, straight);
            bestFetch = std::min(bestFetch, fetch);
        }
        std::printf("records %d\n", records);
        std::printf("batches %d\n", (records + kBatch) / kBatch);
        std::printf("collect seconds %.3f\n", bestCollect);
        std::printf("collect records/s %.0f\n", records / bestCollect);
        std::printf("straight insert seconds %.3f\n", bestStraight);
        std::printf("straight insert records/s %.0f\n", records / bestStraight);
        std::printf("fetch, parse and confirm only seconds %.3f\n", bestFetch);
        std::printf("ratio %.2f\n", bestCollect / bestStraight);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_collect: %s\n", e.what());
        return 1;
    }
}
