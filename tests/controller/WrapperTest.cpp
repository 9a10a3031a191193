/*
 * Runs TKVBind6100 against the simulator fixture, with MemoryData standing in for the business
 * data it reads and CountingSink recording each stored batch. SetUp registers three simulated
 * controllers in MemoryData and builds the wrapper over the fixture's component. The tests drive
 * it through controller selection, status reads, record parsing and download, collection through
 * CollectSwipeRecords, card upload and delete, and network search. Some tests replace the
 * component with a KVBindComponent subclass that rewrites one answer. The simulator's per-command
 * request counts and the wrapper's current controller carry state between the steps of a test, so
 * each check depends on the calls made before it.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <map>

#include "SimFixture.h"
#include "controller/KVBind6100.h"
#include "controller/SwipeCollector.h"

using kvproto::Command;

namespace {

// The business layer as far as the wrapper reads it, kept in memory.
class MemoryData : public KVBindData {
public:
    // Each map is keyed by its record's ID, which the Get methods below use to look records up.
    std::map<int, t_b_ConsumerRecord> consumers;
    std::map<int, t_b_ControllerRecord> controllers;
    std::map<int, t_b_DoorRecord> doors;
    std::vector<t_d_PrivilegeRecord> privileges;
    std::vector<t_d_doorFirstCardUsersRecord> firstCards;
    std::vector<t_d_doorMoreCardsUsersRecord> moreCards;
    // Only GetPrivileges reads this flag, so only privilege reads can be made to fail.
    bool failReads = false;

    bool GetConsumer(int id, t_b_ConsumerRecord& out) override { return find(consumers, id, out); }
    bool GetController(int id, t_b_ControllerRecord& out) override { return find(controllers, id, out); }
    bool GetDoor(int id, t_b_DoorRecord& out) override { return find(doors, id, out); }
    // Scans consumers in ascending ID order and returns the first ID whose card matches, or 0 when
    // no consumer has the card.
    int GetConsumerIDByCard(qint64 card) override
    {
        for (const auto& [id, c] : consumers)
            if (c.CardNO == card)
                return id;
        return 0;
    }
    // Derives a reader ID from the last three digits of the serial. For example, a serial ending
    // in 789 with reader 4 gives 789 * 10 + 4 = 7894, the value RecordFieldsAreMapped expects.
    int GetReaderIDBySNAndNo(int serial, int readerNo) override { return serial % 1000 * 10 + readerNo; }
    // Keeps only rows that match both the consumer and the controller. ReadFailed is copied from
    // failReads so that a caller can tell a failed read from an empty one.
    t_d_PrivilegeRecordList GetPrivileges(int consumer, int controller) override
    {
        t_d_PrivilegeRecordList l;
        for (const auto& p : privileges)
            if (p.ConsumerID == consumer && p.ControllerID == controller)
                l.add(p);
        l.ReadFailed = failReads;
        return l;
    }
    // The row's door decides its controller. operator[] on the non-const map inserts a default
    // door for any DoorID that has no entry.
    t_d_doorFirstCardUsersRecordList GetFirstCardRows(int consumer, int controller) override
    {
        t_d_doorFirstCardUsersRecordList l;
        for (const auto& f : firstCards)
            if (f.ConsumerID == consumer && doors[f.DoorID].ControllerID == controller)
                l.add(f);
        return l;
    }
    t_d_doorMoreCardsUsersRecordList GetMoreCardsRows(int consumer, int controller) override
    {
        t_d_doorMoreCardsUsersRecordList l;
        for (const auto& m : moreCards)
            if (m.ConsumerID == consumer && doors[m.DoorID].ControllerID == controller)
                l.add(m);
        return l;
    }

private:
    // Copies the record into out only on a hit. On a miss, out keeps whatever it held.
    template <class M, class R>
    static bool find(const M& m, int id, R& out)
    {
        auto it = m.find(id);
        if (it == m.end())
            return false;
        out = it->second;
        return true;
    }
};

// Builds an enabled controller record. The serial is cast to int, as the record stores it.
t_b_ControllerRecord Controller(int id, quint32 sn, const QString& ip, quint16 port)
{
    t_b_ControllerRecord c;
    c.ControllerID = id;
    c.ControllerSN = static_cast<int>(sn);
    c.IP = ip;
    c.PORT = port;
    c.Enabled = 1;
    return c;
}

// Records each batch's row count and reports every row as stored. The per-row flag vector is
// ignored.
class CountingSink : public KVSwipeSink {
public:
    std::vector<int> sizes;
    int StoreBatch(const t_d_SwipeRecordRecordList& rows, std::vector<bool>*) override
    {
        sizes.push_back(rows.Count);
        return rows.Count;
    }
};

} // namespace

class WrapperTest : public SimTest {
protected:
    // Controllers 1, 2 and 4 point at the simulator's one-, two- and four-door units. The wrapper
    // reads them through data, which must outlive bind.
    void SetUp() override
    {
        SimTest::SetUp();
        data.controllers[1] = Controller(1, kOneDoor, host(kOneDoor), port(kOneDoor));
        data.controllers[2] = Controller(2, kTwoDoor, host(kTwoDoor), port(kTwoDoor));
        data.controllers[4] = Controller(4, kFourDoor, host(kFourDoor), port(kFourDoor));
        bind = std::make_unique<TKVBind6100>(component(), &data);
    }
    // The number of Status requests the simulator received for sn. Tests use it to tell whether a
    // selection actually reached the controller or was answered from the cached selection.
    int statusReads(quint32 sn) const { return sim->requestCount(sn, Command::Status); }

    MemoryData data;
    std::unique_ptr<TKVBind6100> bind;
};

TEST_F(WrapperTest, SelectionIsCachedForTheSameController)
{
    // Selecting the same record twice reaches the controller once. Switching to another controller
    // and back costs a new status read.
    EXPECT_TRUE(bind->SelectController(data.controllers[1]));
    EXPECT_TRUE(bind->SelectController(data.controllers[1]));
    EXPECT_EQ(statusReads(kOneDoor), 1);

    EXPECT_TRUE(bind->SelectController(data.controllers[2]));
    EXPECT_TRUE(bind->SelectController(data.controllers[1]));
    EXPECT_EQ(statusReads(kOneDoor), 2);
    EXPECT_EQ(statusReads(kTwoDoor), 1);

    // Another port or address text is another controller.
    t_b_ControllerRecord other = data.controllers[1];
    // The address text differs from the stored one, yet the request still reaches the one-door
    // unit, as the third status read shows. The cached selection therefore compares the address as
    // text.
    other.IP = QStringLiteral("127.0.0.02");
    EXPECT_TRUE(bind->SelectController(other));
    EXPECT_EQ(statusReads(kOneDoor), 3);
    EXPECT_EQ(bind->CurrentController().IP, QStringLiteral("127.0.0.02"));
    // So is another port: it is asked, and nothing answers there.
    other.PORT = 9;
    EXPECT_FALSE(bind->SelectController(other));
    // A failed selection leaves no current controller, which reads back as serial 0.
    EXPECT_EQ(bind->CurrentController().ControllerSN, 0);
}

TEST_F(WrapperTest, FailedSelectionForgetsTheCurrentController)
{
    ASSERT_TRUE(bind->SelectController(data.controllers[1]));
    sim->setOffline(kTwoDoor, true);
    EXPECT_FALSE(bind->SelectController(data.controllers[2]));
    EXPECT_EQ(bind->CurrentController().ControllerSN, 0);
    // The component now points at controller 2; selecting 1 must ask again.
    EXPECT_TRUE(bind->SelectController(data.controllers[1]));
    // Two reads, not one: the failed selection of controller 2 dropped the cache of controller 1.
    EXPECT_EQ(statusReads(kOneDoor), 2);

    TControllerStatus st;
    // ConnectAndReadStatus changes the current controller the same way SelectController does,
    // clearing it on failure and setting it on success.
    EXPECT_FALSE(bind->ConnectAndReadStatus(data.controllers[2], st));
    EXPECT_EQ(bind->CurrentController().ControllerSN, 0);
    EXPECT_TRUE(bind->ConnectAndReadStatus(data.controllers[1], st));
    EXPECT_EQ(bind->CurrentController().ControllerSN, static_cast<int>(kOneDoor));
    // A call that raises forgets it too.
    sim->setFailure(kOneDoor, Command::Status, QStringLiteral("broken"));
    // The failure is raised as KVBindError, not returned as false.
    EXPECT_THROW(bind->ConnectAndReadStatus(data.controllers[1], st), KVBindError);
    EXPECT_EQ(bind->CurrentController().ControllerSN, 0);
}

TEST_F(WrapperTest, StatusNeeds22Fields)
{
    sim->addRecords(kFourDoor, 7);
    sim->doorSensor(kFourDoor, 4, true);
    TControllerStatus st;
    sim->setStatusFieldLimit(kFourDoor, 21);
    // With only 21 status fields the read fails, and st keeps zero counts and all-zero door
    // states.
    EXPECT_FALSE(bind->ConnectAndReadStatus(data.controllers[4], st));
    EXPECT_EQ(st.EndIndex, 0);
    EXPECT_EQ(st.NewRecordCount, 0);
    EXPECT_EQ(st.DoorStates, (std::array<int, 4>{0, 0, 0, 0}));
    sim->setStatusFieldLimit(kFourDoor, 22);
    ASSERT_TRUE(bind->ConnectAndReadStatus(data.controllers[4], st));
    EXPECT_EQ(st.EndIndex, 8);
    EXPECT_EQ(st.NewRecordCount, 8);
    EXPECT_EQ(st.CollectedIndex, 0);
    // The sensor set on door 4 appears in the fourth slot of DoorStates.
    EXPECT_EQ(st.DoorStates, (std::array<int, 4>{0, 0, 0, 1}));
    QStringList fields;
    // ReadStatusFields returns the number of fields it received: 22 under the limit, 28 once limit
    // 0 lifts it, and 0 with an empty list when the controller is offline.
    EXPECT_EQ(bind->ReadStatusFields(fields), 22);
    sim->setStatusFieldLimit(kFourDoor, 0);
    EXPECT_EQ(bind->ReadStatusFields(fields), 28);
    sim->setOffline(kFourDoor, true);
    EXPECT_EQ(bind->ReadStatusFields(fields), 0);
    EXPECT_TRUE(fields.isEmpty());
}

TEST_F(WrapperTest, RecordFieldsAreMapped)
{
    t_b_ConsumerRecord holder;
    holder.ConsumerID = 31;
    holder.CardNO = 3000000001LL;
    data.consumers[31] = holder;
    const QDateTime at(QDate(2026, 5, 6), QTime(7, 8, 9));
    sim->swipe(kTwoDoor, 3000000001ULL, 4, at); // unknown to the controller: refused, exit reader of door 2
    TControllerStatus st;
    // The selection must come first, because DownloadSwipeRecords reads from the current
    // controller.
    ASSERT_TRUE(bind->ConnectAndReadStatus(data.controllers[2], st));
    t_d_SwipeRecordRecordList list;
    TSwipeParseReport rep;
    bind->DownloadSwipeRecords(100, list, &rep);
    ASSERT_EQ(list.Count, 1);
    const t_d_SwipeRecordRecord& r = list.Items[0];
    EXPECT_EQ(r.RowState, 0);
    EXPECT_EQ(r.CardNO, 3000000001LL);
    EXPECT_EQ(r.ConsumerID, 31);
    EXPECT_EQ(r.ControllerSN, static_cast<int>(kTwoDoor));
    EXPECT_EQ(r.ReaderNO, 4);
    // The reader ID comes from MemoryData's GetReaderIDBySNAndNo, using the two-door serial and
    // reader 4.
    EXPECT_EQ(r.ReaderID, 789 * 10 + 4);
    EXPECT_EQ(r.ReadDate, at);
    EXPECT_EQ(r.InOut, 0);
    EXPECT_EQ(r.Character, 0);
    EXPECT_EQ(r.RecField3, 2);
    EXPECT_EQ(r.RecField4, 1);
    EXPECT_EQ(r.RecField9, 145);
    EXPECT_EQ(r.RecField8, 6);
    // Status carries the same value as RecField9 in this record.
    EXPECT_EQ(r.Status, 145);
    EXPECT_EQ(r.RecordFlashLoc, 1);
    EXPECT_EQ(bind->BindIntf()->GetReasonCode(r.RecordAll), QStringLiteral("134")); // 6 with the exit bit
    // LastIndex is the controller's index of the last record parsed, here the only one.
    EXPECT_EQ(rep.LastIndex, 1);
}

TEST_F(WrapperTest, ParsingNeverRaises)
{
    // The base text has 20 comma-separated fields. The card is field index 1, the date is index 6,
    // the raw text is the last field, and %1 fills index 12, which sets Character: "False" gives
    // 0, while "True" and any other text give 1.
    const QString base = QStringLiteral("1,42,223456789,1,1,True,2026-01-02 03:04:05,1,1,0,9,0,%1,0,0,0,0,0,0,RAW");
    struct Case {
        QString text;
        TParseResult result;
        int character;
    };
    const Case cases[] = {
        {base.arg(QStringLiteral("False")), TParseResult::Ok, 0},
        {base.arg(QStringLiteral("True")), TParseResult::Ok, 1},
        {base.arg(QStringLiteral("maybe")), TParseResult::Ok, 1},
        {base.arg(QStringLiteral("True")).replace(QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("yesterday")),
         TParseResult::BadDate, 1},
        {QStringLiteral("1,42,223456789"), TParseResult::TooShort, 0},
        {base.arg(QStringLiteral("True")).section(QLatin1Char(','), 0, 18), TParseResult::TooShort, 0}, // 19 fields
        {QString(), TParseResult::TooShort, 0},
    };
    for (const Case& c : cases) {
        t_d_SwipeRecordRecord r;
        EXPECT_EQ(bind->ParseSwipeRecord(c.text, r), c.result) << c.text.toStdString();
        // A record that is too short is left unfilled, so its card stays 0. The slice of the first
        // 19 fields shows that 20 is the minimum.
        if (c.result == TParseResult::TooShort) {
            EXPECT_EQ(r.CardNO, 0);
            continue;
        }
        EXPECT_EQ(r.Character, c.character) << c.text.toStdString();
        EXPECT_EQ(r.RecordAll, QStringLiteral("RAW"));
        EXPECT_EQ(r.CardNO, 42);
        // A bad date still parses the other fields. Only the date falls back to the zero
        // date-time.
        if (c.result == TParseResult::BadDate) {
            EXPECT_EQ(r.ReadDate, kvdb::ZeroDateTime());
        }
    }
    // Not numbers become 0.
    t_d_SwipeRecordRecord r;
    // Every field that is not a number parses as 0 instead of raising.
    bind->ParseSwipeRecord(QStringLiteral("x,card,sn,d,t,False,2026-01-02 03:04:05,r,a,b,c,0,False,0,0,0,o,s,e,RAW"), r);
    EXPECT_EQ(r.CardNO, 0);
    EXPECT_EQ(r.ControllerSN, 0);
    EXPECT_EQ(r.ReaderNO, 0);
    EXPECT_EQ(r.RecordFlashLoc, 0);
}

TEST_F(WrapperTest, CollectionFetchesBatchesOf100UntilFewer)
{
    struct Case {
        int records;
        std::vector<int> batches;
    };
    // Batches stop at the first one with fewer than 100 rows. 250 records give 100, 100, 50. 200
    // records need an extra empty fetch, giving 100, 100, 0. An empty controller still yields one
    // empty batch.
    const Case cases[] = {{250, {100, 100, 50}}, {200, {100, 100, 0}}, {0, {0}}, {99, {99}}};
    quint32 sn = 100000001;
    for (const Case& c : cases) {
        // Each case uses a fresh serial and the port the simulator returns, so no records carry
        // over from an earlier case.
        const quint16 p = sim->addController(++sn, QStringLiteral("127.0.0.5"), 0);
        sim->addRecords(sn, c.records);
        TControllerStatus st;
        ASSERT_TRUE(bind->ConnectAndReadStatus(Controller(9, sn, QStringLiteral("127.0.0.5"), p), st));
        CountingSink sink;
        int seen = 0;
        const TCollectResult res = CollectSwipeRecords(*bind, sink, 100, [&seen](const t_d_SwipeRecordRecord&) { ++seen; });
        EXPECT_EQ(sink.sizes, c.batches) << c.records;
        EXPECT_EQ(res.Stored, c.records);
        EXPECT_EQ(seen, c.records);
        // The collected index on the controller advances past every stored record.
        EXPECT_EQ(sim->collectedIndex(sn), c.records);
    }
}

TEST_F(WrapperTest, ShortAndBadRecordsAreReportedAndTheRestOfTheBatchStays)
{
    // A controller whose batch answer holds one short record and one bad date.
    class Patched : public KVBindComponent {
    public:
        using KVBindComponent::KVBindComponent;
        QString GetRecordBatch(int most) override
        {
            // The batch answer is records joined by '|'. Inserting "1,2,3" at position 1 shifts
            // the first real record after it to position 2, whose field 6, the date, is then
            // corrupted.
            const QStringList parts = KVBindComponent::GetRecordBatch(most).split(QLatin1Char('|'));
            QStringList out = parts;
            out.insert(1, QStringLiteral("1,2,3"));
            QStringList f = out[2].split(QLatin1Char(','));
            f[6] = QStringLiteral("2026-13-45 99:00:00");
            out[2] = f.join(QLatin1Char(','));
            return out.join(QLatin1Char('|'));
        }
    };
    TKVBind6100 patched(std::make_unique<Patched>(settings()), &data);
    sim->addRecords(kOneDoor, 3);
    TControllerStatus st;
    ASSERT_TRUE(patched.ConnectAndReadStatus(data.controllers[1], st));
    CountingSink sink;
    const TCollectResult res = CollectSwipeRecords(patched, sink, 100);
    // Four texts arrive. The three-field one is skipped, and the one with a bad date is still
    // stored, so all three real records are kept and confirmed, and two problems are reported.
    EXPECT_EQ(res.Stored, 3);
    EXPECT_EQ(res.Report.Received, 4);
    EXPECT_EQ(res.Report.Skipped, 1);
    EXPECT_EQ(res.Report.BadDates, 1);
    EXPECT_EQ(res.Report.Problems.size(), 2);
    EXPECT_EQ(sim->collectedIndex(kOneDoor), 3);
}

TEST_F(WrapperTest, RecordsBeyondTheListAreNeitherKeptNorConfirmed)
{
    class Overfull : public KVBindComponent {
    public:
        using KVBindComponent::KVBindComponent;
        // Answers 20001 well-formed records regardless of how many were asked for.
        QString GetRecordBatch(int) override
        {
            QStringList texts;
            for (quint32 i = 1; i <= 20001; ++i) {
                kvproto::RawRecord r;
                r.index = i;
                r.time = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
                texts.append(kvproto::BuildRecordText(kOneDoor, r));
            }
            return texts.join(QLatin1Char('|'));
        }
    };
    TKVBind6100 w(std::make_unique<Overfull>(settings()), &data);
    t_d_SwipeRecordRecordList list;
    TSwipeParseReport rep;
    // The request of 30000 exceeds the list, so the list's own limit of 20000 decides what is
    // kept. Only up to index 20000 is reported as read, and the overflow is the one problem.
    w.DownloadSwipeRecords(30000, list, &rep);
    EXPECT_EQ(list.Count, 20000);
    EXPECT_EQ(rep.LastIndex, 20000);
    EXPECT_EQ(rep.Problems.size(), 1);
}

TEST_F(WrapperTest, SingleCardUploadSendsTheHoldersOwnValuesAndPrivileges)
{
    t_b_ConsumerRecord c;
    c.ConsumerID = 7;
    c.CardNO = 4000000000LL;
    c.PIN = 246810;
    c.DoorEnabled = 1;
    c.BeginYMD = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
    c.EndYMD = QDateTime(QDate(2027, 1, 31), QTime(0, 0));
    data.consumers[7] = c;
    for (int n = 1; n <= 4; ++n) {
        t_b_DoorRecord d;
        d.DoorID = 40 + n;
        d.ControllerID = 4;
        d.DoorNO = n;
        data.doors[d.DoorID] = d;
    }
    t_b_DoorRecord foreign;
    foreign.DoorID = 99;
    foreign.ControllerID = 2;
    foreign.DoorNO = 2;
    data.doors[99] = foreign;
    // Door 99 belongs to controller 2, so its privilege and first-card rows are filtered out for
    // controller 4 by MemoryData.
    data.privileges = {{0, 1, 41, 5, 7, 4, 1}, {0, 2, 43, 300, 7, 4, 3}, {0, 3, 99, 9, 7, 2, 2}, {0, 4, 0, 9, 7, 4, 6}};
    data.firstCards = {{0, 1, 43, 7}, {0, 2, 99, 7}};
    data.moreCards = {{0, 1, 41, 2, 7}};

    EXPECT_TRUE(bind->UploadConsumerPrivilege(7, 4));
    const QJsonArray cards = sim->dump(kFourDoor)[QStringLiteral("cards")].toArray();
    ASSERT_EQ(cards.size(), 1);
    const QJsonObject k = cards[0].toObject();
    EXPECT_EQ(k[QStringLiteral("card")].toInteger(), 4000000000LL);
    EXPECT_EQ(k[QStringLiteral("pin")].toInt(), 246810);
    EXPECT_EQ(k[QStringLiteral("begin")].toString(), QStringLiteral("2026-02-01"));
    EXPECT_EQ(k[QStringLiteral("end")].toString(), QStringLiteral("2027-01-31"));
    // Each door slot of segments holds only the low 8 bits of the value: 300 & 0xff is 44.
    EXPECT_EQ(k[QStringLiteral("segments")].toArray(), (QJsonArray{5, 0, 300 & 0xff, 0}));
    // Door 43 is door 3 of controller 4, so its first-card row fills the third slot. Door 41, door
    // 1, fills the first multi-card slot.
    EXPECT_EQ(k[QStringLiteral("firstCard")].toArray(), (QJsonArray{0, 0, 1, 0}));
    EXPECT_EQ(k[QStringLiteral("multiCard")].toArray(), (QJsonArray{2, 0, 0, 0}));
    // An upload deletes the card before adding it, so one delete accompanies the one add.
    EXPECT_EQ(sim->requestCount(kFourDoor, Command::DeleteCard), 1);

    // Door access off: only the delete goes out.
    data.consumers[7].DoorEnabled = 0;
    // With door access off, only the delete is sent: the add count stays 1 and the controller
    // holds no card.
    EXPECT_TRUE(bind->UploadConsumerPrivilege(7, 4));
    EXPECT_EQ(sim->cardCount(kFourDoor), 0);
    EXPECT_EQ(sim->requestCount(kFourDoor, Command::AddCard), 1);
    EXPECT_EQ(sim->requestCount(kFourDoor, Command::DeleteCard), 2);

    // Failures are reported, never passed over.
    data.consumers[7].DoorEnabled = 1;
    sim->setFailure(kFourDoor, Command::AddCard, QStringLiteral("memory full"));
    EXPECT_THROW(bind->UploadConsumerPrivilege(7, 4), KVBindError);
    sim->setFailure(kFourDoor, Command::AddCard, QString());
    data.failReads = true;
    // A failed privilege read raises before any add is sent. The add count of 2 includes only the
    // earlier failing add.
    EXPECT_THROW(bind->UploadConsumerPrivilege(7, 4), KVBindError);
    EXPECT_EQ(sim->requestCount(kFourDoor, Command::AddCard), 2);
    data.failReads = false;

    // Unknown holder or controller, unreachable controller: false.
    EXPECT_FALSE(bind->UploadConsumerPrivilege(8, 4));
    // Controller 3 is not in data, so the upload returns false without contacting any controller.
    EXPECT_FALSE(bind->UploadConsumerPrivilege(7, 3));
    // Still current: the selection is not asked again, so the silent
    // controller shows as an error, which makes it no longer current.
    sim->setOffline(kFourDoor, true);
    EXPECT_THROW(bind->UploadConsumerPrivilege(7, 4), KVBindError);
    // The timeout is raised as KVBindError and clears the current controller.
    EXPECT_EQ(bind->CurrentController().ControllerSN, 0);
    // This call must select again, and the offline controller makes that selection return false.
    EXPECT_FALSE(bind->UploadConsumerPrivilege(7, 4));
}

TEST_F(WrapperTest, CardNumbersAbove32BitsAreRefusedNotCut)
{
    t_b_ConsumerRecord c;
    c.ConsumerID = 5;
    // Refused before anything is sent: neither an add nor a delete reaches the controller.
    c.CardNO = 4294967296LL + 1234; // would be 1234 if cut
    c.DoorEnabled = 1;
    data.consumers[5] = c;
    EXPECT_THROW(bind->UploadConsumerPrivilege(5, 1), KVBindError);
    EXPECT_THROW(bind->DeleteCardFromController(5, 1), KVBindError);
    EXPECT_EQ(sim->requestCount(kOneDoor, Command::AddCard), 0);
    EXPECT_EQ(sim->requestCount(kOneDoor, Command::DeleteCard), 0);
    // 4294967295 is the largest value that passes through unchanged.
    EXPECT_EQ(TKVBind6100::ControllerCardNumber(4294967295LL), 4294967295u);
}

TEST_F(WrapperTest, DeleteCardResultIsChecked)
{
    t_b_ConsumerRecord c;
    c.ConsumerID = 5;
    c.CardNO = 1234;
    data.consumers[5] = c;
    // The component reports a successful selection as the text "0".
    ASSERT_TRUE(bind->BindIntf()->SetCurrentController(kOneDoor, host(kOneDoor), port(kOneDoor)) == QStringLiteral("0"));
    // Puts the card on the controller directly, so that the wrapper's delete has something to
    // remove.
    bind->BindIntf()->AddCard(1234, 1, QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31"), {1, 0, 0, 0}, {}, {});
    EXPECT_TRUE(bind->DeleteCardFromController(5, 1));
    EXPECT_FALSE(sim->hasCard(kOneDoor, 1234));
    sim->setFailure(kOneDoor, Command::DeleteCard, QStringLiteral("locked"));
    EXPECT_THROW(bind->DeleteCardFromController(5, 1), KVBindError);
}

TEST_F(WrapperTest, SearchAndNetworkSettings)
{
    TSearchControllerList list;
    bind->SearchControllers(list);
    // Search finds each of the three simulated controllers.
    ASSERT_EQ(list.Count, 3);
    const auto it = std::find_if(list.Items.begin(), list.Items.end(),
                                 [](const TSearchControllerRecord& r) { return r.SN == QString::number(kOneDoor); });
    ASSERT_NE(it, list.Items.end());
    TSearchControllerRecord r = *it;
    EXPECT_EQ(r.IP, host(kOneDoor));
    EXPECT_EQ(r.Port, QString::number(port(kOneDoor)));
    r.IP = QStringLiteral("10.1.2.3");
    // PCIP is cleared before sending. An address that is not valid, like "mask", makes
    // SetNetworkParams return false.
    r.PCIP.clear();
    EXPECT_TRUE(bind->SetNetworkParams(r));
    r.Mask = QStringLiteral("mask");
    EXPECT_FALSE(bind->SetNetworkParams(r));
    // A second search shows the new address was stored on the controller.
    bind->SearchControllers(list);
    bool found = false;
    for (const auto& x : list.Items)
        found = found || (x.SN == r.SN && x.IP == QStringLiteral("10.1.2.3"));
    EXPECT_TRUE(found);
}

TEST_F(WrapperTest, SearchAnswerParsing)
{
    // A component answering fixed texts.
    class Fixed : public KVBindComponent {
    public:
        QString answer;
        using KVBindComponent::KVBindComponent;
        QString SearchNetwork() override { return answer; }
    };
    auto fixed = std::make_unique<Fixed>(settings());
    Fixed* f = fixed.get();
    TKVBind6100 w(std::move(fixed), &data);
    TSearchControllerList list;
    struct Case {
        QString text;
        int count;
    };
    // A trailing '|' adds no empty entry, an empty answer gives no entries, and "1,a" still gives
    // one entry whose missing fields are left empty.
    const Case cases[] = {
        {QStringLiteral("1,a,m,g,60000,mac,pc|2,b,m,g,60000,mac,pc"), 2},
        {QStringLiteral("1,a,m,g,60000,mac,pc|"), 1},
        {QString(), 0},
        {QStringLiteral("1,a"), 1},
    };
    for (const Case& c : cases) {
        f->answer = c.text;
        w.SearchControllers(list);
        EXPECT_EQ(list.Count, c.count) << c.text.toStdString();
    }
    // After the last case, the list holds only the entry parsed from "1,a".
    EXPECT_EQ(list.Items[0].IP, QStringLiteral("a"));
    EXPECT_EQ(list.Items[0].Mask, QString());
    QString many;
    for (int i = 0; i < 1200; ++i)
        many += QStringLiteral("%1,a,m,g,1,mac,pc|").arg(i);
    f->answer = many;
    w.SearchControllers(list);
    // 1200 entries are answered, but the list keeps at most 1000.
    EXPECT_EQ(list.Count, 1000);
}

TEST_F(WrapperTest, ConfiguredComponentComesFromTheSettingsFile)
{
    TempProgramDir dir;
    // A component name that cannot be created makes the constructor raise.
    dir.writeFile(QStringLiteral("KVR6100.ini"), GbkLines(QStringLiteral("[Controller]\nComponent=Nothing.Here\n")));
    EXPECT_THROW(TKVBind6100 w(&data), KVBindError);
    dir.writeFile(QStringLiteral("KVR6100.ini"), GbkLines(QStringLiteral("[Controller]\nTimeoutMs=60\n")));
    // Without a Component line, the wrapper falls back to KVBindComponent and starts with no
    // current controller.
    TKVBind6100 w(&data);
    EXPECT_EQ(w.CurrentController().ControllerSN, 0);
    EXPECT_NE(dynamic_cast<KVBindComponent*>(w.BindIntf()), nullptr);
}
