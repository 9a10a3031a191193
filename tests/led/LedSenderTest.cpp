/*
 * Tests the LED text sender thread end to end over loopback UDP. Each test queues texts with
 * AddLedShowText, sets hosts in the shared LedConfig and starts a TLedSendCheckThread2 whose port,
 * name lookup and report callback the fixture supplies. It then checks what UdpListener sockets
 * receive, in what order and with what kernel-stamped gaps. FakeResolver lets a test decide which
 * names resolve and holds lookups of names starting with "slow" until released, while Reports
 * gathers messages from the sender's thread. SetUp and TearDown reset the global config and packet
 * queue, so no test leaks hosts, flags or queued texts into the next.
 */
#include "UdpListener.h"
#include "led/LedDefine.h"
#include "led/LedPacket.h"
#include "led/LedShowThread2.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

namespace {

// Reports of the sender, collected from its thread.
struct Reports {
    // Guards messages because report callbacks run on the sender's thread while the test reads the
    // list.
    std::mutex mutex;
    QStringList messages;
    void add(const QString& m)
    {
        std::lock_guard lock(mutex);
        messages << m;
    }
    QStringList all()
    {
        std::lock_guard lock(mutex);
        // Returns a copy made under the lock, so the caller can inspect it after the lock is
        // dropped.
        return messages;
    }
};

// A name lookup the test controls: names map to addresses, "slow" names
// block until released.
struct FakeResolver {
    // One mutex covers every field; a test that reads calls directly must lock it as well.
    std::mutex mutex;
    // Serves both directions: resolve notifies when a slow lookup starts (for waitBlocked), and
    // release notifies lookups that are waiting.
    std::condition_variable cv;
    std::map<QString, QString> addresses;
    QStringList calls;
    // Nothing resets this once it is set, so after release() every later slow lookup returns at
    // once.
    bool released = false;
    // Counts slow lookups that have started and never goes down, so waitBlocked(2) means a second
    // slow lookup has begun.
    int blocked = 0;

    // Appends every name to calls before anything else, so tests can check which names reached the
    // lookup and how often.
    std::optional<QHostAddress> resolve(const QString& name)
    {
        std::unique_lock lock(mutex);
        calls << name;
        if (name.startsWith(QLatin1String("slow"))) {
            ++blocked;
            cv.notify_all();
            // The 20 s cap keeps a test that never releases from hanging forever. wait_for drops
            // the lock, so release and waitBlocked can run meanwhile.
            cv.wait_for(lock, 20s, [&] { return released; });
        }
        // After any wait the name is looked up like every other; a name not in the map gives
        // nullopt, a failed lookup.
        auto it = addresses.find(name);
        if (it == addresses.end())
            return std::nullopt;
        // An empty string gives a null QHostAddress, which is still returned as an answer rather
        // than nullopt.
        return QHostAddress(it->second);
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        cv.notify_all();
    }
    // Returns false if the timeout passes before count slow lookups have begun.
    bool waitBlocked(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, timeout, [&] { return blocked >= count; });
    }
};

class LedSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LedConfig = TLedConfig();
        LedConfig.LedIps = QStringLiteral("127.0.0.1");
        LedPacketList.clear();
        // These are fresh objects for every test; options() copies these shared_ptrs into its
        // callbacks, which keeps them alive as long as the callbacks exist.
        resolver = std::make_shared<FakeResolver>();
        reports = std::make_shared<Reports>();
    }
    void TearDown() override
    {
        // Stops the program-wide sender before the config is reset. The release that follows wakes
        // any lookup still waiting, so its thread can return.
        StopLedSendThread();
        resolver->release();
        LedPacketList.clear();
        LedConfig = TLedConfig();
    }
    // Each callback captures its own shared_ptr copy rather than this, so it never refers back to
    // the fixture object.
    TLedSendOptions options(quint16 port)
    {
        TLedSendOptions o;
        o.port = port;
        auto r = resolver;
        o.resolver = [r](const QString& name) { return r->resolve(name); };
        auto rep = reports;
        o.report = [rep](const QString& m) { rep->add(m); };
        return o;
    }
    // Writes under LedConfigMutex because a running sender may read the config at the same moment.
    static void setHosts(const QString& ips)
    {
        std::lock_guard lock(LedConfigMutex());
        LedConfig.LedIps = ips;
    }
    // Binds two loopback addresses on one port.
    static std::pair<std::unique_ptr<UdpListener>, std::unique_ptr<UdpListener>> listenerPair()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            auto a = std::make_unique<UdpListener>("127.0.0.1", 0);
            if (!a->ok())
                continue;
            auto b = std::make_unique<UdpListener>("127.0.0.2", a->port());
            if (b->ok())
                return {std::move(a), std::move(b)};
        }
        return {};
    }
    std::shared_ptr<FakeResolver> resolver;
    std::shared_ptr<Reports> reports;
};

// Builds the expected datagram from the current LedConfig area, action, speed and delay, so
// expectations follow whatever the test set before queuing.
QByteArray TextDatagram(const QString& text)
{
    const TLedConfig& c = LedConfig;
    return MakeLedTextPacket(c.Area, c.LedAction, c.LedSpeed, c.LedDelayTime1, text).datagram();
}

} // namespace

// Five texts are queued before start, some of them multi-byte. The test expects them in queue
// order, each exactly once, with stamps at least 90 ms apart and the whole run at least 390 ms
// (four gaps of 100 ms, less 10 ms of slack).
TEST_F(LedSenderTest, SendsInQueueOrderAtMostOnePer100Ms)
{
    UdpListener screen("127.0.0.1", 0);
    ASSERT_TRUE(screen.ok());
    // Non-default Area and LedAction make the expected bytes depend on these config fields rather
    // than on defaults.
    LedConfig.Area = 2;
    LedConfig.LedAction = 1;
    const QStringList texts = {"一", "two", "三三", "four", "五"};
    for (const QString& t : texts)
        AddLedShowText(t);

    TLedSendCheckThread2 sender(1, options(screen.port()));
    sender.Setup();
    sender.start();
    const auto got = screen.receiveMany(texts.size(), 3000);
    ASSERT_EQ(got.size(), static_cast<size_t>(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(got[i].data, TextDatagram(texts[i])) << i;
    // Lower bounds only: a send may lag its check by a little, never lead it.
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_GE(got[i].stamp - got[i - 1].stamp, Ms(90)) << i;
    EXPECT_GE(got.back().stamp - got.front().stamp, Ms(4 * 100 - 10));
    // Waiting 300 ms for a sixth datagram shows that none was sent twice.
    EXPECT_FALSE(screen.receive(300)); // each sent once
    EXPECT_TRUE(sender.isRunning());
    // An empty report list means no host was judged bad; on failure the messages are printed.
    EXPECT_TRUE(reports->all().isEmpty()) << reports->all().join('\n').toStdString();
}

// Expects both hosts to get both datagrams in order, with the second host's copy at least 45 ms
// after the first host's.
TEST_F(LedSenderTest, EveryHostGetsEachDatagram50MsApart)
{
    auto [first, second] = listenerPair();
    ASSERT_TRUE(first && second);
    // The spaces and the empty entries between semicolons must be tolerated, and only two hosts
    // should receive anything.
    setHosts(" 127.0.0.1 ;; 127.0.0.2 ;");
    AddLedShowText("A");
    AddLedShowText("B");
    TLedSendCheckThread2 sender(1, options(first->port()));
    sender.start();
    const auto a = first->receiveMany(2, 3000);
    const auto b = second->receiveMany(2, 3000);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(a[i].data, TextDatagram(i == 0 ? "A" : "B"));
        EXPECT_EQ(b[i].data, a[i].data);
        EXPECT_GE(b[i].stamp - a[i].stamp, Ms(45)) << i;
    }
    EXPECT_FALSE(first->receive(300));
    // Polls without waiting, since the 300 ms wait on the first listener has already let that time
    // pass.
    EXPECT_FALSE(second->receive(0));
}

// Mixes three bad entries with two good ones. The test expects each good host to get every text,
// one report per bad entry in host-list order, and the sender to keep running.
TEST_F(LedSenderTest, BadHostsAreSkippedAndReportedOnce)
{
    auto [first, second] = listenerPair();
    ASSERT_TRUE(first && second);
    resolver->addresses["screen-b"] = "127.0.0.2";
    // FakeResolver turns this empty string into a null address, so the lookup succeeds yet there
    // is nowhere to send.
    resolver->addresses["odd-screen"] = ""; // an answer no datagram can be sent to
    setHosts("no such host!;127.0.0.1;unknown-screen;odd-screen;screen-b");
    const QStringList texts = {"1", "2", "3"};
    for (const QString& t : texts)
        AddLedShowText(t);
    TLedSendCheckThread2 sender(1, options(first->port()));
    sender.start();
    const auto a = first->receiveMany(3, 3000);
    const auto b = second->receiveMany(3, 3000);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a[i].data, TextDatagram(texts[i]));
        EXPECT_EQ(b[i].data, TextDatagram(texts[i]));
    }
    EXPECT_TRUE(sender.isRunning());
    const QStringList r = reports->all();
    // Exactly three reports across three texts, so each bad host is reported once, not once per
    // datagram.
    ASSERT_EQ(r.size(), 3) << r.join('\n').toStdString();
    EXPECT_TRUE(r[0].contains("no such host!"));
    EXPECT_TRUE(r[1].contains("unknown-screen"));
    EXPECT_TRUE(r[2].contains("odd-screen"));
    // The text that is no host name never reaches the lookup; names are looked up once.
    std::lock_guard lock(resolver->mutex);
    EXPECT_EQ(resolver->calls, QStringList({"unknown-screen", "odd-screen", "screen-b"}));
}

// Expects a config applied with ApplyLedConfig while the sender runs to redirect the next
// datagram, with nothing more going to the old host.
TEST_F(LedSenderTest, ChangedHostListTakesEffectWithTheNextDatagram)
{
    auto [first, second] = listenerPair();
    ASSERT_TRUE(first && second);
    AddLedShowText("to first");
    TLedSendCheckThread2 sender(1, options(first->port()));
    sender.start();
    ASSERT_TRUE(first->receive(3000));
    TLedConfig edited = LedConfig; // as the settings dialog does
    edited.LedIps = QStringLiteral("127.0.0.2");
    ApplyLedConfig(edited);
    AddLedShowText("to second");
    const auto got = second->receive(3000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, TextDatagram("to second"));
    EXPECT_FALSE(first->receive(200));
}

// slow-screen hangs in the lookup. With lookupWaitMs at 200, the test expects the sender to give
// up on that name, report it once and keep sending to 127.0.0.1.
TEST_F(LedSenderTest, SlowNameLookupHoldsUpNeitherOtherHostsNorStop)
{
    UdpListener screen("127.0.0.1", 0);
    ASSERT_TRUE(screen.ok());
    setHosts("slow-screen;127.0.0.1");
    for (int i = 0; i < 3; ++i)
        AddLedShowText(QString::number(i));
    TLedSendOptions o = options(screen.port());
    o.lookupWaitMs = 200;
    TLedSendCheckThread2 sender(1, o);
    sender.start();
    // Waits until the sender's lookup is inside the blocking branch, so the timings below measure
    // a lookup that is actually hung.
    ASSERT_TRUE(resolver->waitBlocked(1, 3000ms));
    const auto got = screen.receiveMany(3, 3000);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].data, TextDatagram("2"));
    // Only the first datagram waited for the lookup.
    EXPECT_LT(got[2].stamp - got[0].stamp, Ms(1500));
    // A single report for slow-screen over three datagrams, so the hung name is not retried and
    // reported for each one.
    EXPECT_EQ(reports->all().size(), 1);

    // A stop while a lookup hangs returns without waiting for it.
    sender.stop();
    // The resolver was never released, so slow-other blocks too; waitBlocked(2) counts it as the
    // second slow lookup.
    setHosts("slow-other");
    AddLedShowText("never");
    // 30 s is longer than the resolver's 20 s cap, so a stop in under 1 s shows the stop does not
    // wait on the lookup.
    o.lookupWaitMs = 30000;
    TLedSendCheckThread2 second(1, o);
    second.start();
    ASSERT_TRUE(resolver->waitBlocked(2, 3000ms));
    const auto before = std::chrono::steady_clock::now();
    second.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_FALSE(second.isRunning());
    // "never" was queued only for a host whose lookup hangs, so nothing may reach 127.0.0.1.
    EXPECT_FALSE(screen.receive(0));
}

// Thirty texts at one per 100 ms would take about 3 s, so a stop right after the first datagram
// should leave most of them queued and untouched.
TEST_F(LedSenderTest, StopLeavesQueuedDatagramsQueued)
{
    UdpListener screen("127.0.0.1", 0);
    ASSERT_TRUE(screen.ok());
    for (int i = 0; i < 30; ++i)
        AddLedShowText(QString::number(i));
    auto sender = std::make_unique<TLedSendCheckThread2>(1, options(screen.port()));
    sender->start();
    const auto first = screen.receive(3000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data, TextDatagram("0"));
    const auto before = std::chrono::steady_clock::now();
    sender->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_FALSE(sender->isRunning());
    const int left = LedPacketList.count();
    // More than 20 left means only a few were taken between the first send and the stop.
    EXPECT_GT(left, 20);
    // Nothing leaves after the stop; at most one datagram was on its way.
    int late = 0;
    while (screen.receive(200))
        ++late;
    EXPECT_LE(late, 1);
    EXPECT_EQ(LedPacketList.count(), left);
    sender.reset(); // destroying a stopped sender is harmless
}

// Clock sync is on with NextSyncTime one second in the past, so CheckLedTimeSync queues a clock
// datagram ahead of the text.
TEST_F(LedSenderTest, ClockDatagramCarriesTheTimeOfSending)
{
    UdpListener screen("127.0.0.1", 0);
    ASSERT_TRUE(screen.ok());
    LedConfig.Enabled = true;
    LedConfig.SynTime = true;
    LedConfig.NextSyncTime = QDateTime::currentDateTime().addSecs(-1);
    CheckLedTimeSync();
    AddLedShowText("after the clock");
    TLedSendCheckThread2 sender(1, options(screen.port()));
    sender.start();
    const auto got = screen.receiveMany(2, 3000);
    ASSERT_EQ(got.size(), 2u);
    const QByteArray d = got[0].data;
    // The length and the leading and trailing bytes are fixed; only the middle may vary with the
    // time.
    ASSERT_EQ(d.size(), 22);
    EXPECT_EQ(d.left(8), QByteArray::fromHex("0505000000000400"));
    EXPECT_EQ(d.right(7), QByteArray(7, '\0'));
    // The datagram equals one built for a moment around its receipt.
    const QDateTime now = QDateTime::currentDateTime();
    bool matches = false;
    // Rebuilds the datagram for the receive moment and for each of the three seconds before it,
    // which tolerates a second boundary passing between sending and this check.
    for (int back = 0; back <= 3 && !matches; ++back)
        matches = MakeLedClockDatagram(now.addSecs(-back)) == d;
    EXPECT_TRUE(matches) << d.toHex().toStdString();
    EXPECT_EQ(got[1].data, TextDatagram("after the clock"));
}

// Checks the program-wide sender. LedSendThread() is null before start, a second
// StartLedSendThread keeps the same instance, and a text queued after the stop waits for the next
// start.
TEST_F(LedSenderTest, ProgramSenderStartsOnceAndStops)
{
    UdpListener screen("127.0.0.1", 0);
    ASSERT_TRUE(screen.ok());
    EXPECT_EQ(LedSendThread(), nullptr);
    StartLedSendThread(options(screen.port()));
    TLedSendCheckThread2* running = LedSendThread();
    ASSERT_NE(running, nullptr);
    // Expected to carry 1, the same first argument the tests pass when they build a sender
    // themselves.
    EXPECT_EQ(running->param(), 1);
    StartLedSendThread(options(screen.port()));
    EXPECT_EQ(LedSendThread(), running);
    AddLedShowText("one");
    ASSERT_TRUE(screen.receive(3000));
    StopLedSendThread();
    EXPECT_EQ(LedSendThread(), nullptr);
    AddLedShowText("two");
    // 400 ms spans several 100 ms send slots, so silence shows no sender is running.
    EXPECT_FALSE(screen.receive(400));
    StartLedSendThread(options(screen.port()));
    const auto got = screen.receive(3000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, TextDatagram("two"));
}

// Skips rather than fails when another socket already holds that address and port.
TEST_F(LedSenderTest, ScreensListenOnPort8453)
{
    UdpListener screen("127.84.53.1", 8453);
    if (!screen.ok())
        GTEST_SKIP() << "127.84.53.1:8453 is taken";
    setHosts("127.84.53.1");
    AddLedShowText("port");
    // Default options give no port and no resolver, so the datagram reaching 8453 shows the
    // default port; the literal address needs no lookup.
    TLedSendOptions o;
    o.report = [rep = reports](const QString& m) { rep->add(m); };
    TLedSendCheckThread2 sender(1, o);
    sender.start();
    const auto got = screen.receive(3000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, TextDatagram("port"));
}
