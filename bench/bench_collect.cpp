// Collects records from an emulated controller into an SQLite database and
// compares the time with inserting the same rows straight into SQLite in
// transactions of the same size. Last line: "ratio <collect / insert>".
//   bench_collect [records]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

#include "common/Secrets.h"
#include "controller/KVBindComponent.h"
#include "controller/SwipeCollector.h"
#include "db/KVSQL.h"
#include "db/NewDatabase.h"
#include "kvsim/KvSim.h"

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

std::unique_ptr<TKVSQL> Gateway(const QString& file)
{
    QString error;
    if (!CreateEmbeddedDatabase(file, HashSecret(QStringLiteral("admin")), &error))
        throw std::runtime_error(error.toStdString());
    TSqalorInfo info;
    info.DBType = 1;
    info.DBFile = file;
    auto sql = std::make_unique<TKVSQL>(info);
    if (!sql->TestConnection())
        throw std::runtime_error(sql->LastError.toStdString());
    return sql;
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
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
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

// One collection of `records` fresh records into a new database; the rows
// stored are handed back for the straight insert.
double CollectOnce(KvSim& sim, quint32 sn, quint16 port, int records, const QString& file,
                   std::vector<t_d_SwipeRecordRecord>& rows, int& batches)
{
    Fresh(sim, sn, port, records);
    auto sql = Gateway(file);
    KVBindSettings s;
    s.TimeoutMs = 500;
    TKVBind6100 bind(std::make_unique<KVBindComponent>(s), nullptr);
    t_b_ControllerRecord c;
    c.ControllerSN = static_cast<int>(sn);
    c.IP = QStringLiteral("127.0.0.2");
    c.PORT = port;
    rows.clear();
    rows.reserve(records);
    QElapsedTimer t;
    t.start();
    TControllerStatus st;
    if (!bind.ConnectAndReadStatus(c, st))
        throw std::runtime_error("the emulated controller did not answer");
    KVSQLSwipeSink sink(*sql);
    const TCollectResult res = CollectSwipeRecords(bind, sink, kBatch, [&rows](const t_d_SwipeRecordRecord& r) {
        rows.push_back(r);
    });
    const double seconds = t.nsecsElapsed() / 1e9;
    if (res.Stored != records)
        throw std::runtime_error("stored " + std::to_string(res.Stored) + " of " + std::to_string(records));
    batches = res.Batches;
    return seconds;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    constexpr int kRounds = 3; // the best of each is compared: others share the machine
    try {
        QTemporaryDir dir;
        KvSim sim;
        constexpr quint32 sn = 423000001;
        const quint16 port = sim.addController(sn, QStringLiteral("127.0.0.2"), 0);
        double bestCollect = 1e300, bestStraight = 1e300, bestFetch = 1e300;
        int batches = 0;
        std::vector<t_d_SwipeRecordRecord> rows;
        for (int round = 1; round <= kRounds; ++round) {
            const double collect = CollectOnce(sim, sn, port, records,
                                               dir.filePath(QStringLiteral("collect%1.mdb").arg(round)), rows, batches);
            const double straight = InsertStraight(dir.filePath(QStringLiteral("straight%1.mdb").arg(round)), rows);
            const double fetch = FetchOnly(sim, sn, port, records);
            std::printf("round %d: collect %.3f s, straight insert %.3f s, fetch+parse+confirm %.3f s\n", round, collect,
                        straight, fetch);
            bestCollect = std::min(bestCollect, collect);
            bestStraight = std::min(bestStraight, straight);
            bestFetch = std::min(bestFetch, fetch);
        }
        std::printf("records %d\n", records);
        std::printf("batches %d\n", batches);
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
