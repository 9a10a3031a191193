/*
 * Checks KVBindComponent against the KvSim controller emulator, covering status and record texts,
 * card and configuration uploads, batched collection with confirmation, search, network settings,
 * timeouts and forced failures. Each test takes a component from the SimTest fixture, selects a
 * controller with SetCurrentController, and then compares the component's comma- and '|'-separated
 * answers with the emulator's state or dump. Commands answer "0" or a reason text. Queries answer
 * an empty string when nobody replies, and both kinds throw KVBindError on some failures, as each
 * test pins down. The emulator's control channel and the settings file are checked as well.
 */
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTcpSocket>

#include "SimFixture.h"
#include "support/WaitFor.h"

using kvproto::Command;

namespace {

// One card entry of 16 comma-separated fields ending in '|': card, PIN, begin, end, then four
// segment fields, four first-card flags and four multi-card groups. Here only door 1's segment and
// first-card flag and door 3's multi-card group are set; arg(b, e) fills %3 and %4 in one call.
QString CardItem(quint32 card, int pin, const QString& b, const QString& e, int s1, int first1 = 0, int multi3 = 0)
{
    return QStringLiteral("%1,%2,%3,%4,%5,0,0,0,%6,0,0,0,0,0,%7,0,|").arg(card).arg(pin).arg(b, e).arg(s1).arg(first1).arg(multi3);
}

} // namespace

class ComponentTest : public SimTest { };

// Each status text has 28 fields, with the serial in field 0 and the door count in field 12. The
// serials checked below give 1, 2, 4 and 0 doors; 399999999 gives none.
TEST_F(ComponentTest, StatusTextHas28FieldsAndDoorCountFollowsTheSerial)
{
    auto c = component();
    for (quint32 sn : {kOneDoor, kTwoDoor, kFourDoor}) {
        c->SetCurrentController(static_cast<int>(sn), host(sn), port(sn));
        const QStringList f = c->GetStatusText().split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 28);
        EXPECT_EQ(f[0], QString::number(sn));
        EXPECT_EQ(f[12].toInt(), KvSim::DoorCount(sn));
    }
    EXPECT_EQ(KvSim::DoorCount(123456789), 1);
    EXPECT_EQ(KvSim::DoorCount(299999999), 2);
    EXPECT_EQ(KvSim::DoorCount(400000000), 4);
    EXPECT_EQ(KvSim::DoorCount(399999999), 0);
}

TEST_F(ComponentTest, RequestsGoToTheAddressedSerialNumberOnly)
{
    auto c = component();
    // Right address, wrong serial number: the controller keeps silent.
    c->SetCurrentController(999999999, host(kOneDoor), port(kOneDoor));
    EXPECT_EQ(c->GetStatusText(), QString());
    EXPECT_EQ(sim->requestCount(kOneDoor, Command::Status), 0);
}

TEST_F(ComponentTest, OfflineControllerTimesOutWithinTheLimit)
{
    auto c = component();
    sim->setOffline(kTwoDoor, true);
    c->SetCurrentController(kTwoDoor, host(kTwoDoor), port(kTwoDoor));
    // Each offline call must wait out the full UDP call limit, allowing 5 ms below it and up to
    // 250 ms above it, instead of failing early.
    const qint64 limit = c->settings().udpCallLimitMs();
    QElapsedTimer t;
    auto timed = [&](auto&& call) {
        t.start();
        call();
        EXPECT_GE(t.elapsed(), limit - 5);
        EXPECT_LT(t.elapsed(), limit + 250);
    };
    timed([&]() { EXPECT_EQ(c->GetStatusText(), QString()); });
    timed([&]() { EXPECT_EQ(c->GetRecordText(1), QString()); });
    // The queries answer empty, while the AdjustTime command throws.
    timed([&]() { EXPECT_THROW(c->AdjustTime(), KVBindError); });
    sim->setOffline(kTwoDoor, false);
    // Once the controller is back online, the next call succeeds; nothing from the timeouts
    // carries over.
    EXPECT_FALSE(c->GetStatusText().isEmpty());
}

TEST_F(ComponentTest, ClockRemoteOpeningAndCardCommands)
{
    auto c = component();
    c->SetCurrentController(kFourDoor, host(kFourDoor), port(kFourDoor));
    EXPECT_EQ(c->AdjustTime(), QStringLiteral("0"));
    EXPECT_EQ(c->RemoteOpen(3), QStringLiteral("0"));
    // Door 5 does not exist on a four-door controller, so the command answers a reason instead of
    // "0".
    EXPECT_NE(c->RemoteOpen(5), QStringLiteral("0"));
    // 4294967295 is the largest 32-bit card number and is accepted. The three lists are the
    // per-door segments, first-card flags and multi-card groups.
    EXPECT_EQ(c->AddCard(4294967295u, 1234, QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31"), {1, 2, 3, 4},
                         {0, 1, 0, 0}, {0, 0, 7, 0}),
              QStringLiteral("0"));
    // "soon" is not a date, so the card is refused.
    EXPECT_NE(c->AddCard(5, 1, QStringLiteral("soon"), QStringLiteral("2026-12-31"), {}, {}, {}), QStringLiteral("0"));
    KvSim::Card card;
    ASSERT_TRUE(sim->hasCard(kFourDoor, 4294967295u, &card));
    EXPECT_EQ(card.pin, 1234);
    EXPECT_EQ(card.multiCard[2], 7);
    EXPECT_EQ(c->DeleteCard(4294967295u), QStringLiteral("0"));
    // Deleting an absent card still answers "0".
    EXPECT_EQ(c->DeleteCard(77), QStringLiteral("0")); // absent: nothing to do
    EXPECT_FALSE(sim->hasCard(kFourDoor, 4294967295u));

    const QJsonObject d = sim->dump(kFourDoor);
    EXPECT_EQ(d[QStringLiteral("clockSets")].toInt(), 1);
    EXPECT_EQ(d[QStringLiteral("remoteOpens")].toArray(), QJsonArray{3});
    // The remote opening added a record, and its index equals recordCount. Field 4 is the record
    // type, field 3 the door, and field 19 carries reason code 44.
    const QStringList last = c->GetRecordText(sim->recordCount(kFourDoor)).split(QLatin1Char(','));
    EXPECT_EQ(last[4], QStringLiteral("6"));  // remote opening
    EXPECT_EQ(last[3], QStringLiteral("3"));
    EXPECT_EQ(c->GetReasonCode(last[19]), QStringLiteral("44"));
}

// 60000 entries of roughly 50 to 60 characters each; reserve avoids repeated regrowth. Cards are
// spaced 7 apart, so the last one is 3000000000 + 59999·7 = 3000419993, still inside 32 bits.
TEST_F(ComponentTest, UploadOf60000CardsArrivesWhole)
{
    KVBindSettings s = settings();
    s.TcpTimeoutMs = kLongWaitMs; // 3 MB through one exchange, on a machine that may be loaded
    auto c = std::make_unique<KVBindComponent>(s);
    c->SetCurrentController(kFourDoor, host(kFourDoor), port(kFourDoor));
    QString text;
    text.reserve(60000 * 60);
    for (quint32 i = 0; i < 60000; ++i)
        text += CardItem(3000000000u + i * 7, 100000 + i, QStringLiteral("2026-01-01"), QStringLiteral("2029-12-31"),
                         i % 256, i % 2, i % 5);
    ASSERT_GT(text.size(), 3'000'000);
    EXPECT_EQ(c->UploadCards(text), QStringLiteral("0"));
    EXPECT_EQ(sim->cardCount(kFourDoor), 60000);
    KvSim::Card last;
    ASSERT_TRUE(sim->hasCard(kFourDoor, 3000000000u + 59999 * 7, &last));
    // PIN 100000 + 59999; segment 59999 % 256 = 95; first-card flag 59999 % 2 = 1; multi-card
    // group 59999 % 5 = 4.
    EXPECT_EQ(last.pin, 159999);
    EXPECT_EQ(last.segments[0], 59999 % 256);
    EXPECT_EQ(last.firstCard[0], 1);
    EXPECT_EQ(last.multiCard[2], 59999 % 5);
    EXPECT_EQ(last.end, QStringLiteral("2029-12-31"));

    // A damaged entry refuses the whole list and keeps the one held.
    const QString bad = CardItem(11, 1, QStringLiteral("2026-01-01"), QStringLiteral("2026-02-01"), 1)
        + QStringLiteral("12,1,2026-01-01,|");
    // The second entry has only four fields. The answer names "entry 2", and the 60000 cards
    // already held stay untouched.
    const QString answer = c->UploadCards(bad);
    EXPECT_NE(answer, QStringLiteral("0"));
    EXPECT_TRUE(answer.contains(QStringLiteral("entry 2"))) << answer.toStdString();
    EXPECT_EQ(sim->cardCount(kFourDoor), 60000);
    EXPECT_EQ(c->ClearCards(), QStringLiteral("0"));
    EXPECT_EQ(sim->cardCount(kFourDoor), 0);
}

TEST_F(ComponentTest, ConfigurationUploadIsStored)
{
    auto c = component();
    c->SetCurrentController(kTwoDoor, host(kTwoDoor), port(kTwoDoor));
    const QString segs = QStringLiteral(
        "2,0,1,1,1,1,1,0,0,08:00:00,18:00:00,00:00:00,00:00:00,00:00:00,00:00:00,2026-01-01,2029-12-31,0,0,0,0,0,0,0,|");
    const QString controller = QStringLiteral("0,0,0,0,0,0,0,126_30_30,223456789,25,3,1,0,0,1");
    // The duress password, the controller text, the holidays and the time segments come back
    // unchanged from the emulator's configuration dump.
    EXPECT_EQ(c->UploadConfiguration(417305, QStringLiteral("123,|"), controller, QStringLiteral("1,3,3,1,|"),
                                     QStringLiteral("1,0,1,0,3,0,|"), QString(), QStringLiteral("2026-10-01 00:00:00,2026-10-07 23:59:59,0,|"),
                                     segs),
              QStringLiteral("0"));
    const QJsonObject cfg = sim->dump(kTwoDoor)[QStringLiteral("configuration")].toObject();
    EXPECT_EQ(cfg[QStringLiteral("duressPassword")].toInt(), 417305);
    EXPECT_EQ(cfg[QStringLiteral("controller")].toString(), controller);
    EXPECT_EQ(cfg[QStringLiteral("timeSegments")].toString(), segs);
    EXPECT_EQ(cfg[QStringLiteral("holidays")].toString(), QStringLiteral("2026-10-01 00:00:00,2026-10-07 23:59:59,0,|"));
    // A malformed segment text is refused with a reason.
    EXPECT_NE(c->UploadConfiguration(1, {}, controller, {}, {}, {}, {}, QStringLiteral("2,0,1|")), QStringLiteral("0"));
    // The refused upload leaves the earlier configuration in place, including duress password
    // 417305.
    EXPECT_EQ(sim->dump(kTwoDoor)[QStringLiteral("configuration")].toObject()[QStringLiteral("duressPassword")].toInt(),
              417305);
}

// Swipe decisions are tried against one configured segment and four cards. Reader 3 is the one
// used for door 2 on this two-door controller, as the door-2 cases show.
TEST_F(ComponentTest, SwipesAreDecidedByCardsSegmentsAndDates)
{
    auto c = component();
    c->SetCurrentController(kTwoDoor, host(kTwoDoor), port(kTwoDoor));
    // Segment 2: Monday to Friday, 08:00 to 18:00.
    const QString segs = QStringLiteral(
        "2,0,1,1,1,1,1,0,0,08:00:00,18:00:00,00:00:00,00:00:00,00:00:00,00:00:00,2020-01-01,2029-12-31,0,0,0,0,0,0,0,|");
    ASSERT_EQ(c->UploadConfiguration(1, {}, {}, {}, {}, {}, {}, segs), QStringLiteral("0"));
    QString cards;
    cards += QStringLiteral("1001,1,2020-01-01,2029-12-31,1,0,0,0,0,0,0,0,0,0,0,0,|"); // door 1 any time
    cards += QStringLiteral("1002,1,2020-01-01,2021-12-31,1,1,0,0,0,0,0,0,0,0,0,0,|"); // expired
    cards += QStringLiteral("1003,1,2020-01-01,2029-12-31,2,2,0,0,0,0,0,0,0,0,0,0,|"); // segment 2
    // Segment 9 was never configured, so this card is denied at any time.
    cards += QStringLiteral("1004,1,2020-01-01,2029-12-31,9,0,0,0,0,0,0,0,0,0,0,0,|"); // unknown segment
    ASSERT_EQ(c->UploadCards(cards), QStringLiteral("0"));

    const QDateTime mondayNoon(QDate(2026, 3, 2), QTime(12, 0));
    const QDateTime mondayNight(QDate(2026, 3, 2), QTime(20, 0));
    // 2026-03-02 is a Monday and 2026-03-01 a Sunday. The night and Sunday swipes fall outside
    // segment 2's Monday-to-Friday, 08:00–18:00 window.
    const QDateTime sunday(QDate(2026, 3, 1), QTime(12, 0));
    struct Case {
        quint64 card;
        int reader;
        QDateTime at;
        int reason;
        int code;
        bool passing;
    };
    const Case cases[] = {
        {1001, 1, mondayNoon, 1, 0, true},     // granted, door 1 entry
        {1001, 3, mondayNoon, 6, 145, false},  // no privilege on door 2
        {5555, 1, mondayNoon, 6, 144, false},  // unknown card
        {1002, 1, mondayNoon, 15, 224, false}, // expired
        {1003, 3, mondayNoon, 1, 1, true},     // segment 2 in time, door 2
        {1003, 1, mondayNight, 15, 224, false},
        {1003, 1, sunday, 15, 224, false},
        {1004, 1, mondayNoon, 15, 224, false},
        {4294967296ULL, 1, mondayNoon, 6, 144, false}, // above 32 bits: never a stored card
    };
    for (const Case& k : cases) {
        const quint32 index = sim->swipe(kTwoDoor, k.card, k.reader, k.at);
        // Every record text has 20 fields: card in field 1, swipe time in field 6, code in field
        // 9, "True"/"False" in field 12 and the reason in field 19, compared in its low seven
        // bits.
        const QStringList f = c->GetRecordText(static_cast<int>(index)).split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 20) << k.card;
        EXPECT_EQ(f[1], QString::number(k.card));
        EXPECT_EQ(f[9].toInt(), k.code) << k.card << " " << k.reader;
        EXPECT_EQ(f[12], k.passing ? QStringLiteral("True") : QStringLiteral("False")) << k.card;
        EXPECT_EQ(c->GetReasonCode(f[19]).toInt() & 0x7f, k.reason) << k.card << " " << k.reader;
        EXPECT_EQ(f[6], k.at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    }
}

TEST_F(ComponentTest, EventsAndDoorStates)
{
    auto c = component();
    c->SetCurrentController(kFourDoor, host(kFourDoor), port(kFourDoor));
    struct Case {
        quint32 index;
        int type, number, code, door, reason;
    };
    // Each emulator call returns the index of the record it adds, so every case reads back the
    // event it caused.
    const Case cases[] = {
        {sim->powerOn(kFourDoor), 4, 0, 0, 1, 28},
        {sim->button(kFourDoor, 2), 4, 1, 1, 2, 20},
        {sim->doorSensor(kFourDoor, 3, true), 4, 8, 2, 3, 23},
        {sim->alarm(kFourDoor, 81, 4), 4, 81, 131, 4, 34},
        {sim->alarm(kFourDoor, 86, 1), 4, 86, 128, 1, 39},
        {sim->alarm(kFourDoor, 90, 1), 4, 90, 128, 1, 43},
    };
    for (const Case& k : cases) {
        const QStringList f = c->GetRecordText(static_cast<int>(k.index)).split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 20);
        EXPECT_EQ(f[4].toInt(), k.type);
        EXPECT_EQ(f[1].toInt(), k.number);
        EXPECT_EQ(f[9].toInt(), k.code);
        EXPECT_EQ(f[3].toInt(), k.door);
        EXPECT_EQ(c->GetReasonCode(f[19]).toInt(), k.reason);
    }
    QStringList status = c->GetStatusText().split(QLatin1Char(','));
    // Field 20 follows door 3's sensor: 1 while it is open and 0 after it closes. Field 7 counts
    // the six records.
    EXPECT_EQ(status[20], QStringLiteral("1"));
    EXPECT_EQ(status[7], QString::number(std::size(cases)));
    sim->doorSensor(kFourDoor, 3, false);
    status = c->GetStatusText().split(QLatin1Char(','));
    EXPECT_EQ(status[20], QStringLiteral("0"));
    // An index past the last record answers empty; a button on door 5 of a four-door controller
    // throws inside the emulator.
    EXPECT_EQ(c->GetRecordText(999), QString());
    EXPECT_THROW(sim->button(kFourDoor, 5), std::runtime_error);
}

// Field 10 of each batch record is its index. Batches hand out 1–100 and then 101–200 without any
// confirmation. Confirming 150 moves the controller's collected index, yet the next batch goes on
// from 201, giving 50 records, and then an empty answer.
TEST_F(ComponentTest, BatchesHandOutRecordsOnceUntilConfirmedThenFromTheConfirmedPlace)
{
    auto c = component();
    sim->addRecords(kOneDoor, 250);
    c->SetCurrentController(kOneDoor, host(kOneDoor), port(kOneDoor));
    auto indexes = [](const QString& batch) {
        QList<int> out;
        for (const QString& r : batch.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            out.append(r.split(QLatin1Char(','))[10].toInt());
        return out;
    };
    QList<int> first = indexes(c->GetRecordBatch(100));
    ASSERT_EQ(first.size(), 100);
    EXPECT_EQ(first.front(), 1);
    QList<int> second = indexes(c->GetRecordBatch(100));
    EXPECT_EQ(second.front(), 101);
    EXPECT_EQ(c->ConfirmRecords(150), QStringLiteral("0"));
    EXPECT_EQ(sim->collectedIndex(kOneDoor), 150);
    EXPECT_EQ(indexes(c->GetRecordBatch(100)).size(), 50);   // 201..250
    EXPECT_EQ(c->GetRecordBatch(100), QString());
    // Read by index does not collect.
    EXPECT_EQ(c->GetRecordText(3).split(QLatin1Char(','))[10], QStringLiteral("3"));
    EXPECT_EQ(sim->collectedIndex(kOneDoor), 150);
    // A new selection starts after the confirmed records.
    c->SetCurrentController(kOneDoor, host(kOneDoor), port(kOneDoor));
    EXPECT_EQ(indexes(c->GetRecordBatch(1000)).front(), 151);
    QStringList status = c->GetStatusText().split(QLatin1Char(','));
    EXPECT_EQ(status[6], QStringLiteral("100"));
    EXPECT_EQ(status[9], QStringLiteral("150"));
    // Confirming past the end stops at the end.
    c->ConfirmRecords(100000);
    EXPECT_EQ(sim->collectedIndex(kOneDoor), 250);
}

TEST_F(ComponentTest, ClosedConnectionIsOpenedAgainForTheNextRequest)
{
    auto c = component();
    sim->addRecords(kOneDoor, 5);
    c->SetCurrentController(kOneDoor, host(kOneDoor), port(kOneDoor));
    EXPECT_EQ(c->GetRecordBatch(2).split(QLatin1Char('|')).size(), 2);
    // The controller restarts: the open connection is gone.
    sim->removeController(kOneDoor);
    EXPECT_THROW(c->GetRecordBatch(2), KVBindError);
    ASSERT_EQ(sim->addController(kOneDoor, host(kOneDoor), port(kOneDoor)), port(kOneDoor));
    sim->addRecords(kOneDoor, 3);
    // The re-added controller sits on the same port with three new records. The component keeps
    // its place after the two already handed out, so only the third comes back; the upload shows
    // that the connection was opened again.
    EXPECT_EQ(c->GetRecordBatch(100).split(QLatin1Char('|')).size(), 1); // the third record: the place is kept
    EXPECT_EQ(c->UploadCards(QStringLiteral("9,1,2026-01-01,2026-12-31,1,0,0,0,0,0,0,0,0,0,0,0,|")), QStringLiteral("0"));
    EXPECT_EQ(sim->cardCount(kOneDoor), 1);
}

TEST_F(ComponentTest, ForcedFailuresAreAnswersForCommandsAndErrorsForQueries)
{
    auto c = component();
    c->SetCurrentController(kOneDoor, host(kOneDoor), port(kOneDoor));
    // Forced failures per command: DeleteCard answers the failure text, while the Status query
    // throws. An empty text clears the failure.
    sim->setFailure(kOneDoor, Command::DeleteCard, QStringLiteral("flash busy"));
    sim->setFailure(kOneDoor, Command::Status, QStringLiteral("bad state"));
    EXPECT_EQ(c->DeleteCard(5), QStringLiteral("flash busy"));
    EXPECT_THROW(c->GetStatusText(), KVBindError);
    sim->setFailure(kOneDoor, Command::Status, QString());
    EXPECT_FALSE(c->GetStatusText().isEmpty());
}

TEST_F(ComponentTest, SearchFindsLoopbackControllersAndShowsWrittenSettings)
{
    auto c = component();
    // The search reaches three loopback controllers. Each answer has seven fields: serial, IP,
    // mask, gateway, port, MAC and, in field 6, the PC's address.
    const QStringList found = c->SearchNetwork().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    ASSERT_EQ(found.size(), 3);
    QStringList sns;
    for (const QString& r : found) {
        const QStringList f = r.split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 7);
        sns.append(f[0]);
        EXPECT_EQ(f[6], QStringLiteral("127.0.0.1")) << "the PC's address as the controller saw it";
    }
    sns.sort();
    EXPECT_EQ(sns, (QStringList{QString::number(kOneDoor), QString::number(kTwoDoor), QString::number(kFourDoor)}));

    const QString mac = sim->dump(kTwoDoor)[QStringLiteral("network")].toObject()[QStringLiteral("mac")].toString();
    EXPECT_EQ(c->WriteNetworkSettings(QString::number(kTwoDoor), mac, QStringLiteral("192.168.7.20"),
                                      QStringLiteral("255.255.0.0"), QStringLiteral("192.168.0.1"),
                                      QStringLiteral("60001"), QString()),
              QStringLiteral("0"));
    EXPECT_NE(c->WriteNetworkSettings(QString::number(kTwoDoor), mac, QStringLiteral("300.1.1.1"),
                                      QStringLiteral("255.255.0.0"), QString(), QStringLiteral("60001"), QString()),
              QStringLiteral("0"));
    // Wrong MAC: no controller takes it.
    EXPECT_THROW(c->WriteNetworkSettings(QString::number(kTwoDoor), QStringLiteral("00:00:00:00:00:00"),
                                         QStringLiteral("10.0.0.2"), QStringLiteral("255.0.0.0"), QString(),
                                         QStringLiteral("60001"), QString()),
                 KVBindError);
    bool seen = false;
    for (const QString& r : c->SearchNetwork().split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList f = r.split(QLatin1Char(','));
        if (f[0] == QString::number(kTwoDoor)) {
            seen = true;
            // A new search shows the written settings in fields 1–5.
            EXPECT_EQ(f.mid(1, 5), (QStringList{QStringLiteral("192.168.7.20"), QStringLiteral("255.255.0.0"),
                                                QStringLiteral("192.168.0.1"), QStringLiteral("60001"), mac}));
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(ComponentTest, FailedSearchRaisesWhileAnEmptyNetworkAnswersEmpty)
{
    KVBindSettings s = settings();
    // A target that never replies gives an empty result. An unparsable address, or port 99999,
    // which is beyond 16 bits, makes the search throw.
    s.SearchTargets = {QStringLiteral("127.0.0.9:9")}; // nobody there
    EXPECT_EQ(KVBindComponent(s).SearchNetwork(), QString());
    s.SearchTargets = {QStringLiteral("not-an-address"), QStringLiteral("127.0.0.9:99999")};
    EXPECT_THROW(KVBindComponent(s).SearchNetwork(), KVBindError);
}

TEST_F(ComponentTest, EmptyAddressFindsTheControllerBySearchAndDomainNamesResolve)
{
    auto c = component();
    // An empty host with port 0 makes the component find the controller by searching.
    c->SetCurrentController(kFourDoor, QString(), 0);
    const QStringList f = c->GetStatusText().split(QLatin1Char(','));
    ASSERT_EQ(f.size(), 28);
    EXPECT_EQ(f[0], QString::number(kFourDoor));

    // An unknown serial: the query answers empty, while the RemoteOpen command throws.
    c->SetCurrentController(555555555, QString(), 0); // not on the network
    EXPECT_EQ(c->GetStatusText(), QString());
    EXPECT_THROW(c->RemoteOpen(1), KVBindError);

    const quint16 p = sim->addController(199999999, QStringLiteral("127.0.0.1"), 0);
    c->SetCurrentController(199999999, QStringLiteral("localhost"), p);
    EXPECT_EQ(c->GetStatusText().split(QLatin1Char(','))[0], QStringLiteral("199999999"));
    // An invalid name is refused before any name lookup leaves the machine.
    c->SetCurrentController(199999999, QStringLiteral("no..such.host"), p);
    EXPECT_EQ(c->GetStatusText(), QString());
}

TEST_F(ComponentTest, DefaultSearchTargetsAreInterfaceBroadcastAddresses)
{
    // Only worked out here, never sent to.
    KVBindSettings s;
    s.SearchPort = 60123;
    const auto targets = KVBindComponent(s).searchTargets();
    // Default targets are the IPv4, non-loopback broadcast addresses of the machine's interfaces,
    // each with SearchPort. With no such interface the loop checks nothing.
    for (const auto& t : targets) {
        EXPECT_EQ(t.first.protocol(), QAbstractSocket::IPv4Protocol);
        EXPECT_FALSE(t.first.isLoopback());
        EXPECT_EQ(t.second, 60123);
        bool isBroadcastOfSomeInterface = false;
        for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces())
            for (const QNetworkAddressEntry& e : nif.addressEntries())
                isBroadcastOfSomeInterface = isBroadcastOfSomeInterface || e.broadcast() == t.first;
        EXPECT_TRUE(isBroadcastOfSomeInterface) << t.first.toString().toStdString();
    }
}

TEST_F(ComponentTest, ComponentIsCreatedFromItsNameOrClassId)
{
    KVBindSettings s = settings();
    EXPECT_TRUE(IsKVBindComponentAvailable(s));
    // The component is found by its ClassId; any other name is unavailable and creating it throws.
    s.Component = QString::fromLatin1(KVBind::ClassId);
    EXPECT_NE(CreateKVBindComponent(s), nullptr);
    s.Component = QStringLiteral("Other.Component");
    EXPECT_FALSE(IsKVBindComponentAvailable(s));
    EXPECT_THROW(CreateKVBindComponent(s), KVBindError);
    EXPECT_TRUE(RegisterKVBindComponent());
}

TEST_F(ComponentTest, SettingsComeFromSectionController)
{
    TempProgramDir dir;
    // The file is written in GBK. Attempts=0 is out of range and SearchPort=abc is not a number,
    // so both keep their defaults. SearchTargets is split at ';' and trimmed.
    dir.writeFile(QStringLiteral("KVR6100.ini"),
                  GbkLines(QStringLiteral("[controller]\nTimeoutMs=250\nAttempts=0\nSearchTargets=127.0.0.2:6000; 127.0.0.3\n"
                                          "SearchPort=abc\n")));
    KVBindSettings s;
    LoadKVBindSettings(s);
    EXPECT_EQ(s.TimeoutMs, 250);
    EXPECT_EQ(s.Attempts, KVBindSettings().Attempts); // out of range: the default
    EXPECT_EQ(s.SearchPort, 60000);
    EXPECT_EQ(s.SearchTargets, (QStringList{QStringLiteral("127.0.0.2:6000"), QStringLiteral("127.0.0.3")}));
    const auto targets = KVBindComponent(s).searchTargets();
    ASSERT_EQ(targets.size(), 2);
    // The target given without a port takes SearchPort, here the default 60000.
    EXPECT_EQ(targets[1].second, 60000);
}

TEST_F(ComponentTest, ControlChannelInjectsAndDumps)
{
    const quint16 cp = sim->startControl(QStringLiteral("127.0.0.1"), 0);
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), cp);
    ASSERT_TRUE(s.waitForConnected(kLongWaitMs));
    // One line is sent and one reply line awaited, each read waiting up to kLongWaitMs. The answer
    // is empty on timeout.
    auto ask = [&s](const QByteArray& line) {
        s.write(line + "\n");
        while (!s.canReadLine())
            if (!s.waitForReadyRead(kLongWaitMs))
                return QString();
        return QString::fromUtf8(s.readLine()).trimmed();
    };
    // "cut … 21" trims the status to 21 fields, and "fail … open jammed" sets the RemoteOpen
    // answer. Serial 1 is unknown, so its swipe is an error.
    EXPECT_EQ(ask("swipe 123456789 777 1"), QStringLiteral("ok 1"));
    EXPECT_EQ(ask("cut 123456789 21"), QStringLiteral("ok"));
    EXPECT_EQ(ask("fail 123456789 open jammed"), QStringLiteral("ok"));
    EXPECT_TRUE(ask("swipe 1 2 3").startsWith(QStringLiteral("error")));
    EXPECT_TRUE(ask("bogus").startsWith(QStringLiteral("error")));
    const QJsonObject d = QJsonDocument::fromJson(ask("dump 123456789").toUtf8()).object();
    EXPECT_EQ(d[QStringLiteral("statusFields")].toInt(), 21);
    ASSERT_EQ(d[QStringLiteral("records")].toArray().size(), 1);
    EXPECT_TRUE(d[QStringLiteral("records")].toArray()[0].toString().startsWith(QStringLiteral("1,777,123456789,")));

    auto c = component();
    c->SetCurrentController(kOneDoor, host(kOneDoor), port(kOneDoor));
    // The component addresses serial 123456789 as kOneDoor and sees the 21-field status and the
    // "jammed" answer set through the channel.
    EXPECT_EQ(c->GetStatusText().split(QLatin1Char(',')).size(), 21);
    EXPECT_EQ(c->RemoteOpen(1), QStringLiteral("jammed"));
}
