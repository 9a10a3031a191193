// UDP exchanges against the simulated board on loopback, raw Ethernet exchanges across a veth
// pair between two private network namespaces, and the loading of the capture library.
#include "BoardSearch.h"
#include "ErrorText.h"
#include "LedTestSupport.h"
#include "PcapLibrary.h"
#include "Transport.h"

#include <gtest/gtest.h>

#include <Poco/Error.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetException.h>
#include <Poco/Thread.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <thread>
#include <Poco/Net/SocketAddress.h>

using namespace led;
using namespace ledtest;

namespace {

const LinkTimeouts Short{Poco::Timespan(0, 300 * 1000), Poco::Timespan(0, 400 * 1000)};

// Builds the clock-read request reused by most tests. The accept predicate takes only a reply that
// carries the get argument and at least a full ClockBlock of payload. Any other reply makes the
// link report failText.
BoardLink::Request ClockRead()
{
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdClock, LedArgGet);
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgGet && f.payload.size() >= ClockBlock::Size; };
    r.failText = "读取设备时间失败";
    return r;
}

} // namespace

// One clock read, then a reply-less send and a clock set, all on the same link. Together they show
// that one BoardLink can serve several exchanges in a row.
TEST(LedUdp, ExchangeWithTheBoard)
{
    LoopbackBoard board;
    StatusLog log;
    BoardLink link({false, "127.0.0.1", board.port()}, log.sink(), Short);
    auto reply = link.request(ClockRead());
    // On failure the last status text is printed to explain why.
    ASSERT_TRUE(reply) << log.last();
    // A successful exchange writes no status text at all.
    EXPECT_TRUE(log.texts.empty());
    const auto clock = ClockBlock::decode(reply->payload);
    EXPECT_EQ(clock->month, 3);
    EXPECT_EQ(clock->year, 25);
    // the board saw exactly the 12-byte request
    const auto reqs = board.sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // Byte-exact check of what the link put on the wire for the clock read.
    EXPECT_EQ(reqs[0].raw, HexBytes("5A 56 02 01 02 00 00 00 00 00 00 00"));

    // a command without reply: the whole request was sent
    ClockBlock c = ClockBlock::fromDateTime(2031, 1, 5, 8, 9, 10, 0);
    // The true flag sends the frame without waiting for an answer, and Sent means the whole
    // request went out.
    EXPECT_EQ(link.send(LedBoardFrame(LedCmdScreenParams, LedArgSet, 0, ScreenBlock{}.encode()), true),
              BoardLink::SendOutcome::Sent);
    BoardLink::Request setClock;
    setClock.frame = LedBoardFrame(LedCmdClock, LedArgSet, 0, c.encode());
    // Unlike ClockRead, this predicate only checks the argument, so an answer with an empty
    // payload is still accepted.
    setClock.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgSet; };
    setClock.failText = "设置设备时间失败";
    auto set = link.request(setClock);
    ASSERT_TRUE(set);
    // The simulator stores the year from the encoded block, so 2031 appears as 31.
    EXPECT_EQ(board.sim.state().clock.year, 31);
    EXPECT_EQ(board.sim.requests().back().raw, HexBytes("5A 56 02 01 01 00 07 00 00 00 00 00 0A 09 08 00 05 01 1F"));
}

// Each reply that reaches the socket but fails decoding or the accept predicate must end the
// request with the failure text, not the timeout text. A fresh board and link per case keeps
// faults from leaking between cases.
TEST(LedUdp, RepliesThatAreNotAcceptedGiveTheFailureText)
{
    struct Case {
        ledsim::SimFault fault;
        const char* why;
    } cases[] = {
        {ledsim::SimFault::Truncate(LedCmdClock, 13), "shorter than its length"},
        {ledsim::SimFault::Truncate(LedCmdClock, 11), "shorter than a header"},
        {ledsim::SimFault::Make(ledsim::SimFault::OtherCommand, LedCmdClock), "another command"},
        {ledsim::SimFault::Make(ledsim::SimFault::OtherMagic, LedCmdClock), "another magic"},
        {ledsim::SimFault::Error(LedCmdClock, 10001), "an error code"},
    };
    for (const Case& c : cases) {
        LoopbackBoard board;
        board.sim.addFault(c.fault);
        StatusLog log;
        BoardLink link({false, "127.0.0.1", board.port()}, log.sink(), Short);
        EXPECT_FALSE(link.request(ClockRead())) << c.why;
        EXPECT_EQ(log.last(), "读取设备时间失败") << c.why;
    }
    // This last case shows that the UDP link does not wait past a rejected datagram for a better
    // one. The Ethernet test below behaves differently.
    LoopbackBoard board;
    board.sim.addFault(ledsim::SimFault::Before(LedCmdClock, {}));
    StatusLog log;
    BoardLink link({false, "127.0.0.1", board.port()}, log.sink(), Short);
    // the extra datagram (empty) comes first and is the one received
    EXPECT_FALSE(link.request(ClockRead()));
    EXPECT_EQ(log.last(), "读取设备时间失败");
}

// A silent board gives the receive-timeout text. An ill-formed address is rejected before anything
// is sent.
TEST(LedUdp, TimeoutAndAddressErrors)
{
    LoopbackBoard board;
    board.sim.setSilent(true);
    StatusLog log;
    BoardLink link({false, "127.0.0.1", board.port()}, log.sink(), Short);
    EXPECT_FALSE(link.request(ClockRead()));
    EXPECT_EQ(log.last(), "接收数据超时");

    StatusLog bad;
    // Three parts: refused (a lenient parser would read it as 127.0.0.1).
    BoardLink badLink({false, "127.0.1", board.port()}, bad.sink(), Short);
    EXPECT_FALSE(badLink.request(ClockRead()));
    EXPECT_EQ(bad.last(), "IP地址格式错误: 127.0.1");
    // Only the silent board's request was recorded, which shows the three-part address never
    // produced a datagram.
    EXPECT_EQ(board.sim.requests().size(), 1u);
}

// The refusal reported by the OS when the port is closed comes back as a Chinese text, both from
// the bare UdpExchange and through BoardLink.
TEST(LedUdp, AClosedPortIsRefusedInChinese)
{
    const std::uint16_t closed = ClosedLoopbackPort();
    const UdpResult r = UdpExchange("127.0.0.1", closed, LedBoardFrame(LedCmdClock, LedArgGet).encode(), true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "连接被拒绝");

    StatusLog log;
    BoardLink link({false, "127.0.0.1", closed}, log.sink(), Short);
    EXPECT_FALSE(link.request(ClockRead()));
    // Comparing the whole vector checks that exactly one status text is logged, with no timeout
    // text after the refusal.
    EXPECT_EQ(log.texts, std::vector<std::string>{"连接被拒绝"});
}

// Known errno values map to fixed Chinese texts. EACCES and EPERM share one text. Any other value
// falls back to a sentence with the number and the system's message.
TEST(LedErrorTexts, SystemErrorsReadInChinese)
{
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {ECONNREFUSED, "连接被拒绝"},         {EHOSTUNREACH, "主机不可达(没有到该主机的路由)"},
        {ENETUNREACH, "网络不可达"},          {ETIMEDOUT, "连接超时"},
        {EACCES, "权限不足"},                 {EPERM, "权限不足"},
        {EADDRINUSE, "地址已被占用"},         {EADDRNOTAVAIL, "地址不可用"},
        {ENETDOWN, "网络已断开"},             {ECONNRESET, "连接被重置"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemErrorText(c.code), c.text) << c.code;
    // any other: a Chinese sentence with the number and the system's own words
    EXPECT_EQ(SystemErrorText(EDOM), "系统错误(错误码 " + std::to_string(EDOM) + "): " + Poco::Error::getMessage(EDOM));
    // every number: a text of its own without Latin letters, or that sentence
    for (int code = 1; code < 134; ++code) {
        const std::string t = SystemErrorText(code);
        const bool sentence = t.rfind("系统错误(错误码 " + std::to_string(code) + "): ", 0) == 0;
        const bool chinese = std::none_of(t.begin(), t.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); });
        EXPECT_TRUE(sentence || chinese) << code << ": " << t;
    }
}

// ExceptionText is fed each exception type as thrown, so it is exercised through a std::exception
// reference just as a catch site would use it. Errno-bearing Poco exceptions map by code. Host,
// interface and address exceptions name their subject. Anything else becomes "系统错误" plus the
// exception's display text or what().
TEST(LedErrorTexts, ExceptionsOfTheLowerLayers)
{
    using namespace Poco::Net;
    struct Case {
        std::function<void()> raise;
        std::string text;
    } cases[] = {
        {[] { throw ConnectionRefusedException(ECONNREFUSED); }, "连接被拒绝"},
        {[] { throw NetException("Host unreachable", EHOSTUNREACH); }, "主机不可达(没有到该主机的路由)"},
        {[] { throw Poco::IOException("Permission denied", EACCES); }, "权限不足"},
        {[] { throw NetException("Address already in use", "127.0.0.1:5566", EADDRINUSE); }, "地址已被占用"},
        {[] { throw Poco::FileAccessDeniedException("/tmp/x.bin", EACCES); }, "权限不足"},
        {[] { throw Poco::IOException("9999", 9999); }, "系统错误(错误码 9999): I/O error: 9999"},
        {[] { throw Poco::TimeoutException(EAGAIN); }, "操作超时"},
        {[] { throw HostNotFoundException("ntp.example"); }, "找不到主机: ntp.example"},
        {[] { throw InterfaceNotFoundException("eth9"); }, "找不到网卡: eth9"},
        {[] { throw InvalidAddressException("1.2.3"); }, "IP地址格式错误: 1.2.3"},
        {[] { throw Poco::NotFoundException("odd"); }, "系统错误: Not found: odd"},
        {[] { throw std::runtime_error("odd"); }, "系统错误: odd"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            // Reached only if a case fails to throw.
            ADD_FAILURE() << c.text;
        } catch (const std::exception& e) {
            EXPECT_EQ(ExceptionText(e), c.text);
        }
    }
}

// Each libpcap activation status has its own text. PCAP_ERROR (-1) keeps the code and libpcap's
// message in the text.
TEST(LedErrorTexts, AdapterOpenFailures)
{
    EXPECT_EQ(PcapActivateText("eth0", PCAP_ERROR_PERM_DENIED, "You don't have permission"),
              "没有权限打开网卡eth0(需要root或CAP_NET_RAW权限)");
    EXPECT_EQ(PcapActivateText("eth9", PCAP_ERROR_NO_SUCH_DEVICE, "No such device exists"), "找不到网卡: eth9");
    EXPECT_EQ(PcapActivateText("eth0", PCAP_ERROR_IFACE_NOT_UP, "That device is not up"), "网卡eth0没有启用");
    EXPECT_EQ(PcapActivateText("eth0", PCAP_ERROR, "socket: Address family not supported by protocol"),
              "打开网卡eth0失败(错误码 -1): socket: Address family not supported by protocol");
}

// An interface name that does not exist fails the search with a status naming it, instead of a
// generic error.
TEST(LedSearch, AnUnknownInterfaceIsNamedInChinese)
{
    const SearchResult r = SearchUdp("no-such-if0", Poco::Timespan(0, 100 * 1000), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, "找不到网卡: no-such-if0");
}

TEST(LedUdp, RealReceiveTimeout)
{
    // the one check at the real 10 s time-out of the window's exchanges
    LoopbackBoard board;
    board.sim.setSilent(true);
    const Poco::Timestamp start;
    const UdpResult r = UdpExchange("127.0.0.1", board.port(), LedBoardFrame(LedCmdClock, LedArgGet).encode(), true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "接收数据超时");
    EXPECT_GE(start.elapsed(), 10 * 1000 * 1000 - 100 * 1000);
    EXPECT_LT(start.elapsed(), 12 * 1000 * 1000);
}

// The request reaches the right port, but the answer comes from 127.0.0.2. The link must ignore it
// and time out.
TEST(LedUdp, ReplyFromAnotherAddressIsNotReceived)
{
    // A socket pretending to be a board that answers from 127.0.0.2 instead of the asked address.
    Poco::Net::DatagramSocket fake(Poco::Net::SocketAddress("127.0.0.1", 0));
    Poco::Net::DatagramSocket other(Poco::Net::SocketAddress("127.0.0.2", 0));
    // The helper waits up to 2 s for the request and answers only a frame of at least 12 bytes,
    // the length of a bare request. It sends from `other` so the source address differs.
    std::thread t([&] {
        std::uint8_t buf[64];
        Poco::Net::SocketAddress from;
        fake.setReceiveTimeout(Poco::Timespan(2, 0));
        const int n = fake.receiveFrom(buf, sizeof buf, from);
        if (n >= 12) {
            const Bytes reply = LedBoardFrame(LedCmdClock, 2, 0, Bytes(7, 1)).encode();
            other.sendTo(reply.data(), static_cast<int>(reply.size()), from);
        }
    });
    StatusLog log;
    BoardLink link({false, "127.0.0.1", fake.address().port()}, log.sink(), Short);
    EXPECT_FALSE(link.request(ClockRead()));
    EXPECT_EQ(log.last(), "接收数据超时");
    // The join is required before the std::thread is destroyed, and it keeps the thread from
    // outliving the sockets it uses by reference.
    t.join();
}

// A missing library must leave loaded() false and a status naming the distribution package to
// install.
TEST(LedPcap, MissingLibraryNamesThePackage)
{
    PcapLibrary missing("libpcap-not-here.so.0");
    std::string status;
    EXPECT_FALSE(missing.load(status));
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(status.find("libpcap0.8"), std::string::npos) << status;
    // a path is never loaded: only the system's library paths count
    PcapLibrary local("./libpcap.so.0.8");
    EXPECT_FALSE(local.load(status));
    std::string error, warning;
    // Opening an adapter from an unloaded library fails with the load error plus PcapPackageHint.
    EXPECT_FALSE(PcapAdapter::open(missing, "lo", MacAddress{}, error, warning));
    EXPECT_EQ(error, std::string("加载libpcap-not-here.so.0失败,") + PcapPackageHint);
}

TEST(LedPcap, FilterText)
{
    // The filter keeps frames addressed to the given MAC with the board's EtherType. The EtherType
    // 0x0811 appears in decimal as 2065.
    EXPECT_EQ(PcapAdapter::FilterText({0xE4, 0x1D, 0x2D, 0x37, 0x99, 0xF2}),
              "ether dst E4:1D:2D:37:99:F2 and ether proto 2065");
}

// The 14-byte Ethernet header is destination, source, then EtherType bytes 08 11, followed by the
// encoded frame. A 12-byte request gives 26 bytes, and zero padding fills it to 100. A request
// with 100 payload bytes is already longer than that: 14 + 12 + 100 = 126, with no padding.
TEST(LedEthernet, FrameLayout)
{
    const MacAddress board = {1, 2, 3, 4, 5, 6}, adapter = {0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    const Bytes f = BuildEthernetFrame(board, adapter, LedBoardFrame(LedCmdClock, LedArgGet).encode());
    ASSERT_EQ(f.size(), 100u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 26),
              HexBytes("01 02 03 04 05 06 0A 0B 0C 0D 0E 0F 08 11 5A 56 02 01 02 00 00 00 00 00 00 00"));
    EXPECT_EQ(Bytes(f.begin() + 26, f.end()), Bytes(74, 0));
    const Bytes name = BuildEthernetFrame(board, adapter, LedBoardFrame(LedCmdDeviceName, 1, 0, Bytes(100, 'n')).encode());
    EXPECT_EQ(name.size(), 126u);
}

// Fixture for the raw-Ethernet tests. It skips when private namespaces or libpcap are unavailable,
// and otherwise opens "lfa" with its own MAC. Members are destroyed in reverse order: server, sim,
// adapter, lib. The adapter, opened from lib, therefore goes before lib.
class LedEthernetLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty reason means the process is now in its private namespace with the veth pair set
        // up.
        const std::string why = EnterPrivateNetwork();
        if (!why.empty())
            GTEST_SKIP() << "raw Ethernet tests need private network namespaces: " << why;
        std::string status;
        if (!lib.load(status))
            GTEST_SKIP() << "capture library not usable: " << status;
        std::string error, warning;
        adapter = PcapAdapter::open(lib, "lfa", InterfaceMac("lfa"), error, warning);
        ASSERT_TRUE(adapter) << error;
        // Any warning from opening the adapter fails the setup, not just errors.
        ASSERT_TRUE(warning.empty()) << warning;
        // Scoped to SetUp: the server is constructed while `peer` exists, and `peer` is destroyed
        // when SetUp returns.
        PeerNetwork peer; // the board answers from the second namespace
        server = std::make_unique<ledsim::SimEthernetServer>(sim, "lfb");
    }
    // The target holds a raw pointer into `adapter`, so each link built from it must not outlive
    // the fixture.
    BoardTarget target() const
    {
        BoardTarget t;
        t.ethernet = true;
        t.adapter = adapter.get();
        t.boardMac = server->mac();
        return t;
    }
    PcapLibrary lib;
    std::unique_ptr<PcapAdapter> adapter;
    ledsim::BoardSim sim;
    std::unique_ptr<ledsim::SimEthernetServer> server;
};

// Same clock read as the UDP test, carried in an Ethernet frame. The simulator sees the frame
// minus its Ethernet header, padding included.
TEST_F(LedEthernetLink, ExchangeWithTheBoard)
{
    StatusLog log;
    BoardLink link(target(), log.sink(), Short);
    auto reply = link.request(ClockRead());
    ASSERT_TRUE(reply) << log.last();
    EXPECT_EQ(reply->payload.size(), 7u);
    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].raw.size(), 86u); // a 100-byte frame less its 14-byte Ethernet header
    EXPECT_EQ(Bytes(reqs[0].raw.begin(), reqs[0].raw.begin() + 12), HexBytes("5A 56 02 01 02 00 00 00 00 00 00 00"));
    EXPECT_EQ(Bytes(reqs[0].raw.begin() + 12, reqs[0].raw.end()), Bytes(74, 0));
    // the board's MAC in its search answer is the interface's
    EXPECT_EQ(DeviceInfo::fromPayload(sim.deviceInfo())->mac(), server->mac());
    EXPECT_NE(server->mac(), MacAddress{});
    // InterfaceMac yields the all-zero MAC for an interface it cannot find here.
    EXPECT_EQ(InterfaceMac("lfb"), MacAddress{}); // "lfb" is not in this namespace
}

// Before the real answer arrive a frame from a foreign MAC and a board frame whose length field
// claims 200 bytes with no payload. The request must still succeed with the real answer.
TEST_F(LedEthernetLink, ForeignMacsAndShortFramesAreNotTheAnswer)
{
    server->setForeignFirst(true);
    // a short frame from the board first: its length says 200, more than the frame holds
    sim.addFault(ledsim::SimFault::Before(LedCmdClock, ledsim::BoardSim::MakeFrameWithLength(LedCmdClock, 2, 0, 200, {})));
    StatusLog log;
    BoardLink link(target(), log.sink(), Short);
    auto reply = link.request(ClockRead());
    ASSERT_TRUE(reply) << log.last();
    EXPECT_EQ(reply->payload.size(), 7u);
    // the short frame showed the failure text while the wait went on; the foreign one nothing
    // (each frame came from a foreign MAC too, and those were passed over silently)
    ASSERT_EQ(log.texts.size(), 1u);
    // On Ethernet a rejected board frame logs the failure text and the wait goes on. The UDP link
    // instead ends at the first rejected datagram.
    EXPECT_EQ(log.texts[0], "读取设备时间失败");
}

// The server only sends from foreign MACs, so no frame qualifies. The 400 ms lower bound is the
// longer of the Short timeouts.
TEST_F(LedEthernetLink, NoAnswerFromTheBoardTimesOut)
{
    server->setForeignOnly(true);
    StatusLog log;
    BoardLink link(target(), log.sink(), Short);
    Poco::Timestamp start;
    EXPECT_FALSE(link.request(ClockRead()));
    EXPECT_EQ(log.last(), "接收数据超时");
    EXPECT_GE(start.elapsed(), 400 * 1000);
    EXPECT_LT(start.elapsed(), 3 * 1000 * 1000);
}

// A reply-less command over Ethernet, then adapter opening on a missing interface.
TEST_F(LedEthernetLink, CommandsWithoutReplyAndBadAdapter)
{
    StatusLog log;
    BoardLink link(target(), log.sink(), Short);
    NetworkBlock n;
    n.ip = {10, 1, 2, 3};
    EXPECT_EQ(link.send(LedBoardFrame(LedCmdNetwork, LedArgSet, 0, n.encode()), true), BoardLink::SendOutcome::Sent);
    // No reply confirms the command, so the test polls the simulator state until the first IP
    // octet changes.
    ledtest::WaitUntil([&] { return sim.state().ip[0] == 10; });
    EXPECT_EQ(FormatIp(sim.state().ip), "10.1.2.3");

    std::string error, warning;
    // The error names the interface, matching the UDP search text for the same case.
    EXPECT_FALSE(PcapAdapter::open(lib, "no-such-if0", MacAddress{}, error, warning));
    EXPECT_EQ(error, "找不到网卡: no-such-if0");
}
