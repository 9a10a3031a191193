// Board search over UDP between two network namespaces (the simulator program runs in the
// second one) and over raw Ethernet across a veth pair; also through the window.
#include "BoardSearch.h"
#include "LedTestSupport.h"
#include "LumafloWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timestamp.h>

#include <atomic>
#include <filesystem>
#include <csignal>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The environment handed to posix_spawnp, so the spawned ip command and the simulator it starts
// get the same variables as the test process.
extern char** environ;

using namespace led;
using namespace ledtest;

namespace {

// Builds one QApplication on the first call and returns that same one afterwards. It is never
// deleted, so it stays valid for every later test. argc and argv are static because Qt keeps using
// them for as long as the application exists.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "ledSearchTest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// This process in a namespace of its own with "lsa" (10.77.0.1/24 and 10.77.1.1/24); its peer
// "lsb" (10.77.0.2/24, 10.77.1.2/24) in a second namespace where the simulator can run.
class SearchNetwork : public ::testing::Test {
protected:
    // Namespaces this test left behind in a run that was killed (their process is gone).
    static void RemoveStaleNamespaces()
    {
        // The error code keeps directory_iterator from throwing when /run/netns is missing; the
        // loop then simply finds nothing.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/run/netns", ec)) {
            const std::string name = e.path().filename().string();
            // rfind from position 0 is a prefix test, so only names this fixture made are
            // considered.
            if (name.rfind("lfsearch", 0) != 0)
                continue;
            // The eight characters of "lfsearch" are cut off, leaving the owner's process id. For
            // example, "lfsearch4321" gives "4321", and the namespace is deleted only when
            // /proc/4321 no longer exists.
            const std::string pid = name.substr(8);
            if (!pid.empty() && !std::filesystem::exists("/proc/" + pid))
                ledtest::Run("ip netns del " + name);
        }
    }
    // Stays empty when the suite setup worked; otherwise it holds the reason, and SetUp skips
    // every test with it.
    static std::string s_why;
    // Name of the peer namespace, ending in this process's id so a later run can tell whether its
    // owner is still alive.
    static std::string s_ns;

    // Runs once per suite. The main thread moves into a fresh namespace, so every command started
    // later through Run, and this test's sockets, use it.
    static void SetUpTestSuite()
    {
        RemoveStaleNamespaces();
        s_ns = "lfsearch" + std::to_string(::getpid());
        if (::unshare(CLONE_NEWNET) != 0) {
            s_why = "cannot create a network namespace";
            return;
        }
        // The && chain stops at the first failing command. lsb is created directly inside the peer
        // namespace while lsa stays here. Each end gets one address in 10.77.0.x and one in
        // 10.77.1.x, so lsa has two addresses to search from.
        const bool ok = ledtest::Run("ip link set lo up") && ledtest::Run("ip netns add " + s_ns) &&
                        ledtest::Run("ip link add lsa type veth peer name lsb netns " + s_ns) &&
                        ledtest::Run("ip addr add 10.77.0.1/24 dev lsa") && ledtest::Run("ip addr add 10.77.1.1/24 dev lsa") &&
                        ledtest::Run("ip link set lsa up") && ledtest::Run("ip -n " + s_ns + " link set lo up") &&
                        ledtest::Run("ip -n " + s_ns + " addr add 10.77.0.2/24 dev lsb") &&
                        ledtest::Run("ip -n " + s_ns + " addr add 10.77.1.2/24 dev lsb") &&
                        ledtest::Run("ip -n " + s_ns + " link set lsb up");
        if (!ok)
            s_why = "cannot set up the namespaces and the veth pair (iproute2, root needed)";
    }
    static void TearDownTestSuite()
    {
        // The peer namespace is named and must be deleted explicitly; this process's own namespace
        // goes away with the process.
        if (!s_ns.empty())
            ledtest::Run("ip netns del " + s_ns);
    }
    void SetUp() override
    {
        if (!s_why.empty())
            GTEST_SKIP() << "search tests need network namespaces: " << s_why;
    }
    // Runs after every test. It does nothing when no simulator was started or when the test
    // already stopped it.
    void TearDown() override { stopSimulator(); }

    // Starts the simulator program in the second namespace, answering on UDP port 5566.
    void startSimulator()
    {
        // ip netns exec runs the simulator inside the peer namespace, bound to every address there
        // on port 5566. LEDSIM_PATH is the simulator path supplied at build time.
        std::vector<std::string> args = {"ip", "netns", "exec", s_ns, LEDSIM_PATH, "--udp", "0.0.0.0:5566",
                                         "--ip", "10.77.0.2", "--quiet"};
        // argv points into the strings of args, so args must stay alive until the spawn returns.
        // posix_spawnp needs the trailing nullptr.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // m_pid is the pid of the ip process, not of the simulator directly; stopSimulator signals
        // and reaps that pid. On failure, ASSERT_EQ returns from this void method.
        ASSERT_EQ(::posix_spawnp(&m_pid, "ip", nullptr, nullptr, argv.data(), environ), 0);
        // wait until it answers a unicast search
        for (int i = 0; i < 100; ++i) {
            // Each try uses a new socket and waits 50 ms for a reply. With 100 tries that gives
            // the simulator about five seconds or more to start.
            Poco::Net::DatagramSocket s(Poco::Net::SocketAddress::IPv4);
            s.setReceiveTimeout(Poco::Timespan(0, 50 * 1000));
            const Bytes req = LedBoardFrame(LedCmdSearch, 0).encode();
            s.sendTo(req.data(), static_cast<int>(req.size()), Poco::Net::SocketAddress("10.77.0.2", 5566));
            std::uint8_t buf[256];
            // A timeout raises a Poco exception, and so can a refused datagram while nothing
            // listens yet; both are swallowed and the loop sends again.
            try {
                if (s.receiveBytes(buf, sizeof buf) > 0)
                    return;
            } catch (const Poco::Exception&) {
            }
        }
        FAIL() << "the simulator did not start";
    }
    void stopSimulator()
    {
        // SIGTERM, then a blocking waitpid, so the process is reaped before the next test.
        // Resetting m_pid makes a second call do nothing.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int st = 0;
            ::waitpid(m_pid, &st, 0);
            m_pid = -1;
        }
    }
    pid_t m_pid = -1;
};

std::string SearchNetwork::s_why;
std::string SearchNetwork::s_ns;

// The 700 ms search window shared by the tests. NoAnswerGivesAnEmptyList checks that a search with
// no answers lasts at least this long.
const Poco::Timespan Window(0, 700 * 1000);

} // namespace

TEST_F(SearchNetwork, EveryAddressSendsARequestAndEveryAnswerIsListed)
{
    startSimulator();
    const SearchResult r = SearchUdp("lsa", Window);
    ASSERT_TRUE(r.ok) << r.status;
    EXPECT_EQ(r.status, "搜索设备结束");
    // One request per address of lsa, two in all.
    EXPECT_EQ(r.requestsSent, 2);
    ASSERT_EQ(r.boards.size(), 2u); // the board answered both requests
    EXPECT_EQ(BoardListText(r.boards[0]).substr(0, 11), "10.77.0.2 (");
    // Both entries come from the same simulator, so they carry the same MAC.
    EXPECT_EQ(r.boards[0].mac(), r.boards[1].mac());
}

TEST_F(SearchNetwork, NoAnswerGivesAnEmptyList)
{
    // Taken before the search so the elapsed time covers the whole call.
    const Poco::Timestamp start;
    const SearchResult r = SearchUdp("lsa", Window);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, "搜索设备结束");
    EXPECT_TRUE(r.boards.empty());
    EXPECT_GE(start.elapsed(), Window.totalMicroseconds());
    // An interface name that does not exist fails with a non-empty status instead of returning an
    // empty list.
    const SearchResult none = SearchUdp("no-such-if0", Window);
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.status.empty());
}

TEST_F(SearchNetwork, EndsOnTimeWhileDatagramsKeepComingAndSkipsShortAnswers)
{
    std::atomic<bool> stop{false};
    // Floods lsa's own address on port 5566 every 20 ms for as long as the search runs.
    std::thread flood([&] {
        Poco::Net::DatagramSocket s(Poco::Net::SocketAddress::IPv4);
        // a search answer announcing 162 bytes but carrying 100, and another command
        Bytes shortAnswer = ledsim::BoardSim::MakeFrameWithLength(LedCmdSearch, 0, 0, 162, Bytes(100, 1));
        // A full-length frame, but of another command, so it must be ignored too.
        Bytes other = ledsim::BoardSim::MakeFrame(LedCmdClock, 2, 0, Bytes(162, 1));
        while (!stop) {
            s.sendTo(shortAnswer.data(), static_cast<int>(shortAnswer.size()), Poco::Net::SocketAddress("10.77.0.1", 5566));
            s.sendTo(other.data(), static_cast<int>(other.size()), Poco::Net::SocketAddress("10.77.0.1", 5566));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const Poco::Timestamp start;
    const SearchResult r = SearchUdp("lsa", Window);
    const auto elapsed = start.elapsed();
    // stop is set only after elapsed is taken, so the flood keeps going through the whole search
    // window.
    stop = true;
    flood.join();
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.boards.empty());
    // The 400 ms margin allows for scheduling. A wait that restarted its timeout on each datagram
    // arriving every 20 ms would never reach this point.
    EXPECT_LT(elapsed, Window.totalMicroseconds() + 400 * 1000);
}

TEST_F(SearchNetwork, WindowListsTheBoardsAndSelectsTheFirst)
{
    startSimulator();
    // Widgets need the QApplication to exist before they are built.
    App();
    LumafloOptions o;
    // With adapter listing off, the only adapter in the box is the one added by hand below.
    o.listAdapters = false;
    o.searchWindow = Window;
    LumafloWindow w(o);
    w.addAdapter("lsa", "veth", std::nullopt);
    auto* adapters = w.findChild<QComboBox*>("netportsel");
    adapters->setCurrentIndex(0);
    // The status is checked right after click(), so the search finishes inside the click handler.
    w.findChild<QAbstractButton*>("devicesearch")->click();
    EXPECT_EQ(w.statusText(), "搜索设备结束");
    auto* boards = w.findChild<QComboBox*>("leddevice");
    // Two entries, because the board answers the request sent from each of lsa's two addresses.
    ASSERT_EQ(boards->count(), 2);
    EXPECT_EQ(boards->currentIndex(), 0);
    EXPECT_TRUE(boards->itemText(0).startsWith("10.77.0.2 ("));
    // Selecting the first board also fills the address field with its IP.
    EXPECT_EQ(w.findChild<QLineEdit*>("ipaddr")->text(), "10.77.0.2");
    // a second search with no board answering empties the list
    stopSimulator();
    w.findChild<QAbstractButton*>("devicesearch")->click();
    EXPECT_EQ(boards->count(), 0);
    EXPECT_EQ(w.statusText(), "搜索设备结束");
}

TEST_F(SearchNetwork, AdapterListLeavesOutLoopback)
{
    App();
    LumafloOptions o;
    o.listAdapters = true;
    LumafloWindow w(o);
    auto* adapters = w.findChild<QComboBox*>("netportsel");
    // The namespace holds only lo and lsa; lo is up and has an address but is still excluded.
    ASSERT_EQ(adapters->count(), 1); // "lo" is up with an address but left out
    EXPECT_EQ(adapters->itemText(0), "lsa");
    EXPECT_EQ(adapters->currentIndex(), 0);
    // the same name again is not listed twice
    w.addAdapter("lsa", "again", std::nullopt);
    EXPECT_EQ(adapters->count(), 1);
}

TEST_F(SearchNetwork, AdapterListLeavesOutPointToPoint)
{
    // a tun device is a point-to-point link: up, with an address, and still not listed
    if (!ledtest::Run("ip tuntap add dev lsp0 mode tun") ||
        !ledtest::Run("ip addr add 10.77.2.1 peer 10.77.2.2 dev lsp0") || !ledtest::Run("ip link set lsp0 up"))
        GTEST_SKIP() << "cannot create the tun device lsp0 (is /dev/net/tun there?)";
    App();
    LumafloOptions o;
    o.listAdapters = true;
    {
        // The window lives in its own block so it is destroyed before lsp0 is deleted.
        LumafloWindow w(o);
        auto* adapters = w.findChild<QComboBox*>("netportsel");
        ASSERT_EQ(adapters->count(), 1);
        EXPECT_EQ(adapters->itemText(0), "lsa");
    }
    ledtest::Run("ip link del lsp0");
}

TEST(LedEthernetSearch, BroadcastFrameFindsTheBoard)
{
    // EnterPrivateNetwork works once per process and returns the same result every later time, so
    // this test can share the namespaces with the transfer tests.
    const std::string why = EnterPrivateNetwork();
    if (!why.empty())
        GTEST_SKIP() << "raw Ethernet tests need private network namespaces: " << why;
    PcapLibrary lib;
    std::string status;
    if (!lib.load(status))
        GTEST_SKIP() << status;
    std::string error, warning;
    // Opens lfa with its own hardware MAC, read by ioctl.
    auto adapter = PcapAdapter::open(lib, "lfa", InterfaceMac("lfa"), error, warning);
    ASSERT_TRUE(adapter) << error;
    ledsim::BoardSim sim;
    std::unique_ptr<ledsim::SimEthernetServer> server;
    {
        PeerNetwork peer; // the board answers from the second namespace
        server = std::make_unique<ledsim::SimEthernetServer>(sim, "lfb");
    }
    server->setForeignFirst(true); // every answer also comes from another MAC: listed too
    const SearchResult r = SearchEthernet(*adapter, Window);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, "搜索设备结束");
    ASSERT_EQ(r.boards.size(), 2u);
    // The first listed board has the server's own MAC.
    EXPECT_EQ(r.boards[0].mac(), server->mac());
    const auto reqs = sim.requests();
    // One broadcast frame is enough for the search; the simulator records only that frame.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].raw.size(), 86u);
    EXPECT_EQ(reqs[0].command, LedCmdSearch);
}
