// The wrapper over the real business layer and database, against the emulator.
#include <QJsonArray>
#include <QJsonObject>

#include "SimFixture.h"
#include "bll/KVBLL.h"
#include "bll/KVBindBLLData.h"
#include "controller/SwipeCollector.h"
#include "db/DbFixture.h"

namespace {

// Serial of the emulated controller; the same number goes into the database row as ControllerSN
// and is used for every emulator dump, so the row and the emulator describe one device.
constexpr quint32 kSerial = 423000077;

// Builds a four-door controller with its readers and one cardholder in the test database, loads
// the business layer's caches and connects a TKVBind6100 to the emulator through KVBindBLLData.
// Every test starts from this state.
class BllBindTest : public DbTest {
protected:
    void SetUp() override
    {
        EnsureApp();
        DbTest::SetUp();
        // Port 0 lets the emulator choose a free port. The port it returns is written into the
        // controller row and into the search target below.
        port = sim.addController(kSerial, QStringLiteral("127.0.0.4"), 0);
        bll = std::make_unique<TKVBLL>(info);

        t_b_ControllerRecord k;
        // Each record is cleared first and only the fields the tests read are filled in; all the
        // others keep the cleared values.
        bll->SQL.ClearController(k);
        k.ControllerNO = 1;
        k.ControllerSN = static_cast<int>(kSerial);
        k.IP = QStringLiteral("127.0.0.4");
        k.PORT = port;
        t_b_DoorRecordList doors;
        t_b_ReaderRecordList readers;
        // Door and reader numbers 1 to 4 match the four positions of the per-door arrays that the
        // emulator dumps.
        for (int n = 1; n <= 4; ++n) {
            t_b_DoorRecord d;
            bll->SQL.ClearDoor(d);
            d.DoorNO = n;
            d.DoorName = QStringLiteral("门%1").arg(n);
            doors.add(d);
            t_b_ReaderRecord r;
            bll->SQL.ClearReader(r);
            r.ReaderNO = n;
            readers.add(r);
        }
        // AddController answers the new row's ID; a value of 0 or less is taken as failure.
        controllerID = bll->AddController(k, doors, readers);
        ASSERT_GT(controllerID, 0);

        t_b_ConsumerRecord c;
        bll->SQL.ClearConsumer(c);
        c.RowState = 1;
        c.ConsumerNO = QStringLiteral("A1");
        c.ConsumerName = QStringLiteral("张三");
        // 3000000123 is above the signed 32-bit range but inside the unsigned one. This checks
        // that the card number survives the database and the upload unchanged.
        c.CardNO = 3000000123LL;
        c.PIN = 1357;
        c.BeginYMD = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
        // A leap day, expected back as "2028-02-29" after the upload.
        c.EndYMD = QDateTime(QDate(2028, 2, 29), QTime(0, 0));
        ASSERT_EQ(bll->SQL.SaveConsumer(c), 1);
        // LastInsertID is read straight after the save, before any other insert can replace it.
        consumerID = bll->SQL.LastInsertID;

        // The caches are loaded only after every row is saved, so they hold the new controller,
        // cardholder, doors and readers. doorIDs maps door numbers to DoorIDs for this controller
        // only.
        bll->LoadControllerCache();
        bll->LoadConsumerCache();
        bll->LoadDoorCache();
        bll->LoadReaderCache();
        for (const auto& d : bll->DoorList.Items) {
            if (d.ControllerID == controllerID)
                doorIDs[d.DoorNO] = d.DoorID;
        }
        KVBindSettings s;
        s.TimeoutMs = 100;
        s.SearchTargets = {QStringLiteral("127.0.0.4:%1").arg(port)};
        // bind keeps a raw pointer to data, and data holds a reference to *bll, so they are built
        // in this order.
        data = std::make_unique<KVBindBLLData>(*bll);
        bind = std::make_unique<TKVBind6100>(std::make_unique<KVBindComponent>(s), data.get());
    }
    void TearDown() override
    {
        // A test may point the global BLL at this fixture's layer; it is cleared here so it does
        // not outlive the object.
        if (BLL == bll.get())
            BLL = nullptr;
        bind.reset();
        bll.reset();
        DbTest::TearDown();
    }
    // A fatal assertion in this void helper only returns from the helper. The calling test carries
    // on, with the failure recorded.
    void addPrivilege(int doorNo, int segment)
    {
        t_d_PrivilegeRecord p;
        bll->SQL.ClearPrivilege(p);
        p.RowState = 1;
        // doorIDs[doorNo] inserts 0 for a door number that is not in the map.
        p.DoorID = doorIDs[doorNo];
        p.ControlSegID = segment;
        p.ConsumerID = consumerID;
        p.ControllerID = controllerID;
        p.DoorNO = doorNo;
        ASSERT_EQ(bll->SQL.SavePrivilege(p), 1);
    }

    KvSim sim;
    quint16 port = 0;
    std::unique_ptr<TKVBLL> bll;
    std::unique_ptr<KVBindBLLData> data;
    std::unique_ptr<TKVBind6100> bind;
    int controllerID = 0;
    int consumerID = 0;
    std::map<int, int> doorIDs;
};

} // namespace

// Privileges on door 1 (segment 1) and door 3 (segment 5), a first-card row on door 3 and
// multi-card group 2 on door 1 are expected in the per-door arrays, position = door number − 1:
// {1,0,5,0}, {0,0,1,0} and {2,0,0,0}.
TEST_F(BllBindTest, CardholderUploadReadsPrivilegesFirstCardAndMultiCardRows)
{
    addPrivilege(1, 1);
    addPrivilege(3, 5);
    t_d_doorFirstCardUsersRecord f;
    bll->SQL.ClearDoorFirstCardUsers(f);
    f.RowState = 1;
    f.DoorID = doorIDs[3];
    f.ConsumerID = consumerID;
    ASSERT_EQ(bll->SQL.SaveDoorFirstCardUsers(f), 1);
    t_d_doorMoreCardsUsersRecord m;
    bll->SQL.ClearDoorMoreCardsUsers(m);
    m.RowState = 1;
    m.DoorID = doorIDs[1];
    m.MoreCards_GrpID = 2;
    m.ConsumerID = consumerID;
    ASSERT_EQ(bll->SQL.SaveDoorMoreCardsUsers(m), 1);

    ASSERT_TRUE(bind->UploadConsumerPrivilege(consumerID, controllerID));
    const QJsonArray cards = sim.dump(kSerial)[QStringLiteral("cards")].toArray();
    ASSERT_EQ(cards.size(), 1);
    const QJsonObject k = cards[0].toObject();
    EXPECT_EQ(k[QStringLiteral("card")].toInteger(), 3000000123LL);
    EXPECT_EQ(k[QStringLiteral("pin")].toInt(), 1357);
    // Only the date part of BeginYMD and EndYMD reaches the controller.
    EXPECT_EQ(k[QStringLiteral("begin")].toString(), QStringLiteral("2026-03-01"));
    EXPECT_EQ(k[QStringLiteral("end")].toString(), QStringLiteral("2028-02-29"));
    EXPECT_EQ(k[QStringLiteral("segments")].toArray(), (QJsonArray{1, 0, 5, 0}));
    EXPECT_EQ(k[QStringLiteral("firstCard")].toArray(), (QJsonArray{0, 0, 1, 0}));
    EXPECT_EQ(k[QStringLiteral("multiCard")].toArray(), (QJsonArray{2, 0, 0, 0}));

    EXPECT_TRUE(bind->DeleteCardFromController(consumerID, controllerID));
    EXPECT_EQ(sim.cardCount(kSerial), 0);
}

// A KVBindBLLData made without a layer reads the global BLL at each call. With BLL null, the call
// throws KVBindError instead of answering.
TEST_F(BllBindTest, DataWithoutABusinessLayerOfItsOwnFollowsTheGlobalOne)
{
    addPrivilege(2, 7);
    KVBindBLLData global;
    t_b_ConsumerRecord c;
    BLL = nullptr;
    EXPECT_THROW(global.GetConsumer(consumerID, c), KVBindError);
    BLL = bll.get();
    EXPECT_TRUE(global.GetConsumer(consumerID, c));
    EXPECT_EQ(c.CardNO, 3000000123LL);
    const auto rows = global.GetPrivileges(consumerID, controllerID);
    ASSERT_EQ(rows.Count, 1);
    EXPECT_EQ(rows.Items[0].ControlSegID, 7);
    // Privileges are filtered by controller, so any other controller ID gives an empty list.
    EXPECT_TRUE(global.GetPrivileges(consumerID, controllerID + 1).Items.empty());
    BLL = nullptr;
}

TEST_F(BllBindTest, CollectedSwipeNamesItsCardholderAndReader)
{
    addPrivilege(1, 1);
    ASSERT_TRUE(bind->UploadConsumerPrivilege(consumerID, controllerID));
    const QDateTime at(QDate(2027, 6, 1), QTime(8, 30, 0));
    sim.swipe(kSerial, 3000000123ULL, 1, at);
    // The swipe on reader 2 has no privilege but is still recorded. That makes two new records.
    sim.swipe(kSerial, 3000000123ULL, 2, at.addSecs(5)); // no privilege on door 2

    t_b_ControllerRecord k;
    ASSERT_TRUE(bll->GetController(controllerID, k));
    TControllerStatus st;
    ASSERT_TRUE(bind->ConnectAndReadStatus(k, st));
    EXPECT_EQ(st.NewRecordCount, 2);
    KVSQLSwipeSink sink(bll->SQL);
    // The denied swipe is stored as well, so 2 and not 1.
    EXPECT_EQ(CollectSwipeRecords(*bind, sink).Stored, 2);

    t_d_SwipeRecordRecordList rows;
    // Ordering by f_RecID gives insertion order, so Items[0] is the swipe on reader 1.
    bll->SQL.GetSwipeRecordList({}, "order by f_RecID", rows);
    ASSERT_EQ(rows.Count, 2);
    const int reader1 = bll->GetReaderIDBySNAndNo(static_cast<int>(kSerial), 1);
    ASSERT_GT(reader1, 0);
    EXPECT_EQ(rows.Items[0].ConsumerID, consumerID);
    EXPECT_EQ(rows.Items[0].ReaderID, reader1);
    EXPECT_EQ(rows.Items[0].ReadDate, at);
    EXPECT_EQ(rows.Items[0].CardNO, 3000000123LL);
    EXPECT_EQ(rows.Items[0].Character, 1);
    EXPECT_EQ(rows.Items[1].Character, 0);
    // Only the low seven bits of the reason code are compared (mask 0x7f): 1 for the granted
    // swipe, 6 for the denied one.
    EXPECT_EQ(bind->BindIntf()->GetReasonCode(rows.Items[0].RecordAll).toInt() & 0x7f, 1);
    EXPECT_EQ(bind->BindIntf()->GetReasonCode(rows.Items[1].RecordAll).toInt() & 0x7f, 6);

    // Collected: the controller counts none as new, and a second pass stores nothing.
    ASSERT_TRUE(bind->ConnectAndReadStatus(k, st));
    EXPECT_EQ(st.NewRecordCount, 0);
    // After collection, the controller's collected index equals the two records stored.
    EXPECT_EQ(st.CollectedIndex, 2);
    EXPECT_EQ(CollectSwipeRecords(*bind, sink).Stored, 0);
}
