/*
 * Checks that collecting swipe records from an emulated controller into an embedded database
 * neither loses nor duplicates rows when the work is interrupted. One test repeatedly kills a
 * separate collecting process at random moments and then lets it finish. The others drive
 * CollectSwipeRecords directly and interrupt it in three ways: a batch stored without its
 * confirmation, a store that throws, and a confirmation the controller refuses. In each case a
 * later collection has to fetch the unconfirmed batch again and store only the rows the table does
 * not hold yet.
 */
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include "SimFixture.h"
#include "support/WaitFor.h"
#include "SwipeTable.h"
#include "controller/SwipeCollector.h"

class KillTest : public SimTest { };

// A collecting process killed at random moments and started again: in the
// end every record is in the table exactly once.
TEST_F(KillTest, KilledCollectionLosesAndDoublesNothing)
{
    constexpr int kRecords = 10000;
    sim->addRecords(kFourDoor, kRecords);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("swipes.db"));
    NewTestDatabase(db);
    const QStringList args = {db, QString::number(kFourDoor), host(kFourDoor), QString::number(port(kFourDoor))};
    // A fixed seed makes the kill moments repeat from run to run.
    QRandomGenerator rng(20261214);
    QList<int> collectedAfterKill;
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        child.start(QStringLiteral(KV_COLLECT_CHILD), args);
        ASSERT_TRUE(child.waitForStarted(kLongWaitMs));
        // Killed a few milliseconds after a random batch was stored.
        const int batches = rng.bounded(1, 96);
        int seen = 0;
        // Each line the child prints is counted as one stored batch; the loop also ends if the
        // child exits on its own.
        while (seen < batches && child.state() == QProcess::Running) {
            // If no line arrives within the long wait, the child is killed at whatever point it
            // has reached.
            if (!child.canReadLine() && !child.waitForReadyRead(kLongWaitMs))
                break;
            while (child.canReadLine()) {
                child.readLine();
                ++seen;
            }
        }
        // A random delay of 0 to 3999 microseconds spreads the kill over the steps that follow a
        // stored batch.
        QThread::usleep(rng.bounded(0, 4000));
        child.kill();
        child.waitForFinished(5000);
        // The controller's collected index after each kill shows how far the confirmations had
        // reached.
        collectedAfterKill.append(sim->collectedIndex(kFourDoor));
    }
    // The last run is not killed, so it has to collect everything that is left and exit with 0.
    QProcess last;
    last.start(QStringLiteral(KV_COLLECT_CHILD), args);
    ASSERT_TRUE(last.waitForFinished(kLongWaitMs));
    ASSERT_EQ(last.exitCode(), 0) << last.readAllStandardError().toStdString();

    auto sql = OpenTestDatabase(db);
    // Together, 10000 rows, 10000 distinct locations, a minimum of 1 and a maximum of 10000 can
    // only mean that each location from 1 to 10000 appears exactly once.
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as n from t_d_SwipeRecord"), QStringLiteral("n")), kRecords);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as n from (select distinct f_RecordFlashLoc from t_d_SwipeRecord)"),
                               QStringLiteral("n")),
              kRecords);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select min(f_RecordFlashLoc) as n from t_d_SwipeRecord"), QStringLiteral("n")), 1);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select max(f_RecordFlashLoc) as n from t_d_SwipeRecord"), QStringLiteral("n")),
              kRecords);
    EXPECT_EQ(sim->collectedIndex(kFourDoor), kRecords);
    // At least one kill fell in the middle of a collection.
    EXPECT_TRUE(std::any_of(collectedAfterKill.begin(), collectedAfterKill.end(),
                            [](int v) { return v > 0 && v < kRecords; }));
    // Writes the indices to the test report separated by spaces, so a run shows where its kills
    // fell.
    RecordProperty("collected_after_kills", QStringList([&] {
                                                QStringList l;
                                                for (int v : collectedAfterKill)
                                                    l.append(QString::number(v));
                                                return l;
                                            }())
                                                .join(QLatin1Char(' '))
                                                .toStdString());
}

// A batch stored but not confirmed (the process died in between) comes
// again and makes no second row.
TEST_F(KillTest, RedeliveredBatchMakesNoSecondRow)
{
    sim->addRecords(kOneDoor, 150);
    QTemporaryDir dir;
    auto sql = NewTestDatabase(dir.filePath(QStringLiteral("r.db")));
    {
        TKVBind6100 bind(std::make_unique<KVBindComponent>(settings()), nullptr);
        const t_b_ControllerRecord k = controllerRow(kOneDoor);
        TControllerStatus st;
        ASSERT_TRUE(bind.ConnectAndReadStatus(k, st));
        t_d_SwipeRecordRecordList rows;
        // Downloads the first 100 records without confirming them, so the controller still counts
        // them as uncollected.
        bind.DownloadSwipeRecords(100, rows);
        KVSQLSwipeSink sink(*sql);
        EXPECT_EQ(sink.StoreBatch(rows), 100);   // stored, never confirmed
        ASSERT_TRUE(bind.ConnectAndReadStatus(k, st));
        const TCollectResult r = CollectSwipeRecords(bind, sink, 100);
        // The full collection receives all 150 records again, but only the 50 not stored before
        // are new rows.
        EXPECT_EQ(r.Stored, 50);
        EXPECT_EQ(r.Report.Received, 150);
    }
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as n from t_d_SwipeRecord"), QStringLiteral("n")), 150);
}

// A batch whose store fails (the process died before the commit) is not
// confirmed: it comes again and nothing is lost.
TEST_F(KillTest, UnstoredBatchIsNotConfirmed)
{
    sim->addRecords(kOneDoor, 250);
    QTemporaryDir dir;
    auto sql = NewTestDatabase(dir.filePath(QStringLiteral("u.db")));
    TKVBind6100 bind(std::make_unique<KVBindComponent>(settings()), nullptr);
    const t_b_ControllerRecord k = controllerRow(kOneDoor);
    TControllerStatus st;
    ASSERT_TRUE(bind.ConnectAndReadStatus(k, st));
    // Throws on the second StoreBatch call only, as if the process had died before its commit;
    // other calls store normally.
    struct FailsSecondBatch : KVSQLSwipeSink {
        using KVSQLSwipeSink::KVSQLSwipeSink;
        int calls = 0;
        int StoreBatch(const t_d_SwipeRecordRecordList& rows, std::vector<bool>* fresh) override
        {
            if (++calls == 2)
                throw KvError(QStringLiteral("store failed"));
            return KVSQLSwipeSink::StoreBatch(rows, fresh);
        }
    } failing(*sql);
    EXPECT_THROW(CollectSwipeRecords(bind, failing, 100), KvError);
    // The first batch was stored and confirmed, so the index is 100; the failed second batch was
    // never confirmed.
    EXPECT_EQ(sim->collectedIndex(kOneDoor), 100);

    ASSERT_TRUE(bind.ConnectAndReadStatus(k, st));
    KVSQLSwipeSink sink(*sql);
    const TCollectResult r = CollectSwipeRecords(bind, sink, 100);
    // A fresh run starts from index 101 and stores records 101 to 250, which brings the table to
    // 250.
    EXPECT_EQ(r.Stored, 150);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as n from t_d_SwipeRecord"), QStringLiteral("n")), 250);
    EXPECT_EQ(sim->collectedIndex(kOneDoor), 250);
}

// A confirmation the controller refuses ends the collection with an error;
// the stored batch stays stored and comes again without a second row.
TEST_F(KillTest, RefusedConfirmationIsAnError)
{
    sim->addRecords(kOneDoor, 150);
    QTemporaryDir dir;
    auto sql = NewTestDatabase(dir.filePath(QStringLiteral("c.db")));
    TKVBind6100 bind(std::make_unique<KVBindComponent>(settings()), nullptr);
    const t_b_ControllerRecord k = controllerRow(kOneDoor);
    TControllerStatus st;
    ASSERT_TRUE(bind.ConnectAndReadStatus(k, st));
    KVSQLSwipeSink sink(*sql);
    // Every ConfirmRecords request now fails with this text, while downloads still succeed.
    sim->setFailure(kOneDoor, kvproto::Command::ConfirmRecords, QStringLiteral("flash busy"));
    EXPECT_THROW(CollectSwipeRecords(bind, sink, 100), KVBindError);
    // The index stays 0 because no confirmation was accepted, yet the first 100 rows are already
    // in the table.
    EXPECT_EQ(sim->collectedIndex(kOneDoor), 0);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as n from t_d_SwipeRecord"), QStringLiteral("n")), 100);

    // An empty text clears the failure.
    sim->setFailure(kOneDoor, kvproto::Command::ConfirmRecords, QString());
    ASSERT_TRUE(bind.ConnectAndReadStatus(k, st));
    // The rerun receives records from 1 again; only records 101 to 150 are new, which makes 50.
    EXPECT_EQ(CollectSwipeRecords(bind, sink, 100).Stored, 50);
    EXPECT_EQ(sql->GetFieldInt(SqlText("select count(*) as n from t_d_SwipeRecord"), QStringLiteral("n")), 150);
    EXPECT_EQ(sim->collectedIndex(kOneDoor), 150);
}
