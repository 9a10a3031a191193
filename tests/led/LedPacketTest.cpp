/*
 * Tests the LED datagrams and their send queue: text packets put GBK text after a 14-byte header
 * and cut it to at most 500 bytes on whole characters, clock datagrams are 22 bytes, and host
 * lists are split on ';'. LedQueueTest resets LedConfig and the global LedPacketList around each
 * test; drainTexts takes packets with GetLedPacket until none is left, naming clock packets
 * "<clock>". The queue tests check order, replacement of waiting statistics texts by area, and
 * when CheckLedTimeSync queues a clock packet.
 */
#include "common/Gbk.h"
#include "led/LedDefine.h"
#include "led/LedPacket.h"
#include "led/LedShowThread2.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

class LedQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LedConfig = TLedConfig();
        LedConfig.LedIps = QStringLiteral("127.0.0.1");
        LedPacketList.clear();
    }
    void TearDown() override
    {
        LedPacketList.clear();
        LedConfig = TLedConfig();
    }
    QStringList drainTexts()
    {
        QStringList texts;
        TLedPacked p;
        while (GetLedPacket(p))
            texts << (p.Kind == TLedPacked::ClockKind ? QStringLiteral("<clock>") : p.Text);
        return texts;
    }
};

} // namespace

TEST(LedDatagram, TextOfThreeGbkCharacters)
{
    // Three characters of two GBK bytes each give a text length of 6 and a datagram of 14 + 6 = 20
    // bytes.
    const TLedPacked p = MakeLedTextPacket(2, 1, 5, 20, QStringLiteral("中文字"));
    EXPECT_EQ(p.Kind, TLedPacked::TextKind);
    EXPECT_EQ(p.Text, QStringLiteral("中文字"));
    EXPECT_EQ(p.textLength(), 6);
    EXPECT_EQ(p.datagram(), Hex("212155AA" "02" "01" "01" "05" "14000000" "0600" "D6D0CEC4D7D6"));
    EXPECT_EQ(p.datagram().size(), 20);
}

TEST(LedDatagram, HeaderFieldsLittleEndian)
{
    // The fourth argument is written low byte first, and -1 fills its 32 bits.
    EXPECT_EQ(MakeLedHead(15, 3, 9, 0x01020304).datagram(), Hex("212155AA0F010309040302010000"));
    EXPECT_EQ(MakeLedHead(0, 0, 0, -1).datagram(), Hex("212155AA00010000FFFFFFFF0000"));
    const TLedPacked sync = MakeLedSyncPacket(1, 2, 3, 4);
    EXPECT_EQ(sync.Kind, TLedPacked::ClockKind);
    EXPECT_EQ(sync.textLength(), 0);
}

// "odd start" worked: 'a' takes 1 byte and 249 wide characters take 498, making 499; the next one
// would need 501, so it is left out.
TEST(LedDatagram, TextIsCutTo500BytesOnCharacterBoundaries)
{
    struct Case {
        const char* name;
        QString text;
        int bytes;
    } cases[] = {
        {"ascii 600", QString(600, QLatin1Char('a')), 500},
        {"exactly 250 wide", QString(250, QChar(0x4E2D)), 500},
        {"odd start", QStringLiteral("a") + QString(300, QChar(0x4E2D)), 499},
        {"ascii 500", QString(500, QLatin1Char('b')), 500},
        {"empty", QStringLiteral(""), 0},
        {"long text in a 16-bit length", QString(70000, QLatin1Char('c')), 500},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TLedPacked p = MakeLedTextPacket(0, 0, 3, 20, k.text);
        const QByteArray d = p.datagram();
        ASSERT_EQ(d.size(), 14 + k.bytes);
        EXPECT_EQ(p.textLength(), k.bytes);
        // Bytes 12 and 13 hold the text length, low byte first; 70000 characters would not fit 16
        // bits, but the cut keeps it at 500.
        EXPECT_EQ(static_cast<quint8>(d[12]) | (static_cast<quint8>(d[13]) << 8), k.bytes);
        // The bytes sent are whole characters of the text's beginning.
        const QByteArray body = d.mid(14);
        // Decoding and re-encoding the body returns the same bytes only if no character was split.
        EXPECT_EQ(ToGbk(FromGbk(body)), body);
        EXPECT_TRUE(k.text.startsWith(FromGbk(body)));
        // The packet keeps the whole text, though only its beginning is sent.
        EXPECT_EQ(p.Text, k.text);
    }
}

TEST(LedDatagram, ClockDatagram)
{
    // Sunday 2016-12-25 10:20:30.
    EXPECT_EQ(MakeLedClockDatagram(QDateTime(QDate(2016, 12, 25), QTime(10, 20, 30))),
              Hex("0505000000000400" "1E140A19010C10" "00000000000000"));
    struct Case {
        QDate date;
        int weekday;
    } cases[] = {
        {QDate(2016, 12, 24), 7}, // Saturday
        {QDate(2016, 12, 26), 2}, // Monday
        {QDate(2000, 1, 1), 7},
        {QDate(2026, 12, 14), 2},
    };
    for (const Case& k : cases) {
        const QByteArray d = MakeLedClockDatagram(QDateTime(k.date, QTime(23, 59, 58)));
        ASSERT_EQ(d.size(), 22);
        // Saturday is 7 and Monday 2, so days count from Sunday as 1; byte 14 holds the year
        // modulo 100 and byte 10 the hour.
        EXPECT_EQ(d[12], k.weekday) << k.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(d[14], k.date.year() % 100);
        EXPECT_EQ(d[10], 23);
    }
}

TEST(LedHosts, ListIsTrimmedAndSkipsEmptyEntries)
{
    struct Case {
        QString ips;
        QStringList hosts;
    } cases[] = {
        {"192.168.1.77;", {"192.168.1.77"}},
        {"192.168.1.77;192.168.1.78", {"192.168.1.77", "192.168.1.78"}},
        {" a.example ; ;\tb ;", {"a.example", "b"}},
        {"", {}},
        {";;  ;", {}},
    };
    // Entries are trimmed and empty ones dropped, so an empty or separator-only list gives no
    // hosts.
    for (const Case& k : cases)
        EXPECT_EQ(LedHostList(k.ips), k.hosts) << k.ips.toStdString();
}

TEST_F(LedQueueTest, SwipeAndStatisticsTextsUseTheirOwnSettings)
{
    LedConfig.Area = 3;
    LedConfig.LedAction = 2;
    LedConfig.LedSpeed = 7;
    LedConfig.LedDelayTime1 = 15;
    LedConfig.TotalLedAction = 1;
    LedConfig.TotalLedSpeed = 4;
    LedConfig.TotalLedDelayTime1 = 300;
    // The swipe text takes LedConfig.Area and the Led* settings; the statistics text takes area 9
    // as passed and the TotalLed* settings.
    AddLedShowText(QStringLiteral("AB"));
    AddLedTotalText(9, QStringLiteral("C"));
    TLedPacked p;
    ASSERT_TRUE(GetLedPacket(p));
    EXPECT_EQ(p.datagram(), Hex("212155AA030102070F0000000200" "4142"));
    ASSERT_TRUE(GetLedPacket(p));
    EXPECT_EQ(p.datagram(), Hex("212155AA090101042C0100000100" "43"));
    EXPECT_FALSE(GetLedPacket(p));
}

TEST_F(LedQueueTest, FirstInFirstOutAndNewerStatisticsReplaceWaitingOnes)
{
    LedConfig.Area = 1;
    AddLedShowText("swipe A");
    AddLedTotalText(1, "total 1 old");
    AddLedShowText("swipe B");
    AddLedShowText("swipe B"); // equal swipe texts are both kept
    AddLedTotalText(2, "total 2");
    // Replaces "total 1 old" in its place, second in the queue, instead of joining the end.
    AddLedTotalText(1, "total 1 new");
    AddLedShowText("swipe C");
    EXPECT_EQ(drainTexts(),
              QStringList({"swipe A", "total 1 new", "swipe B", "swipe B", "total 2", "swipe C"}));

    // Once the older one has been taken, a new one waits behind the rest.
    AddLedTotalText(1, "x");
    TLedPacked p;
    ASSERT_TRUE(GetLedPacket(p));
    AddLedShowText("swipe D");
    // "x" was already taken, so "y" queues behind "swipe D".
    AddLedTotalText(1, "y");
    EXPECT_EQ(drainTexts(), QStringList({"swipe D", "y"}));
}

TEST_F(LedQueueTest, ClockDatagramIsQueuedWhenDue)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 0, 0));
    struct Case {
        bool enabled, synTime;
        int dueInSecs;
        bool queued;
    } cases[] = {
        {true, true, -1, true},
        {true, true, 0, false}, // due means later than the time
        {true, true, 30, false},
        {false, true, -1, false},
        {true, false, -1, false},
    };
    // A clock packet is queued only when Enabled and SynTime are both set and NextSyncTime is
    // earlier than now; queueing moves NextSyncTime to now + 600 s.
    for (const Case& k : cases) {
        LedPacketList.clear();
        LedConfig.Enabled = k.enabled;
        LedConfig.SynTime = k.synTime;
        LedConfig.NextSyncTime = now.addSecs(k.dueInSecs);
        CheckLedTimeSync(now);
        EXPECT_EQ(LedPacketList.count(), k.queued ? 1 : 0) << k.enabled << k.synTime << k.dueInSecs;
        EXPECT_EQ(LedConfig.NextSyncTime, k.queued ? now.addSecs(600) : now.addSecs(k.dueInSecs));
    }

    // Every ten minutes from then on.
    LedPacketList.clear();
    LedConfig.Enabled = LedConfig.SynTime = true;
    LedConfig.NextSyncTime = now.addSecs(-1);
    // Worked: at now a clock is queued and the next is due at +600 s; +60 s is too early, +600 s
    // is not later than due, and +601 s queues the second.
    CheckLedTimeSync(now);
    CheckLedTimeSync(now.addSecs(60));
    CheckLedTimeSync(now.addSecs(600));
    CheckLedTimeSync(now.addSecs(601));
    AddLedShowText("after");
    EXPECT_EQ(drainTexts(), QStringList({"<clock>", "<clock>", "after"}));
}

TEST_F(LedQueueTest, LoadedSettingsScheduleTheFirstClockFiveSecondsAhead)
{
    TempProgramDir dir;
    dir.writeFile("Led.ini", GbkLines("[config]\nEnabled=1\nLedIps=127.0.0.1\n"));
    // Loading puts the first clock about 5 s ahead, so nothing is queued now and one is queued 6 s
    // later.
    LoadLedConfig();
    const QDateTime now = QDateTime::currentDateTime();
    CheckLedTimeSync(now);
    EXPECT_EQ(LedPacketList.count(), 0);
    CheckLedTimeSync(now.addSecs(6));
    EXPECT_EQ(LedPacketList.count(), 1);
}
