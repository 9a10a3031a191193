// The firmware upgrade and font upload runs against the simulated board: golden frames, error
// codes, stops, bounded retries, file faults; over UDP on loopback and raw Ethernet.
#include "GbkText.h"
#include "LedTestSupport.h"
#include "Transfers.h"

#include <gtest/gtest.h>

#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace led;
using namespace ledtest;

namespace {

// Collects everything a transfer reports through its sink. The mutex is there because the run may
// report from a Poco thread while the test reads.
struct Recorder {
    std::mutex m;
    std::vector<std::string> statuses;
    std::vector<int> progress;
    std::vector<std::string> progressTexts;
    std::vector<std::string> captions;
    std::vector<bool> enabled;
    bool visible = false;
    // Every callback captures this, so the Recorder must outlive the run it is given to.
    TransferSink sink()
    {
        TransferSink s;
        s.status = [this](const std::string& t) { std::lock_guard<std::mutex> l(m); statuses.push_back(t); };
        // visible keeps only the latest visibility. A value and its text are recorded only while
        // progress is shown, so progress[i] and progressTexts[i] always belong together.
        s.progress = [this](bool v, int value, const std::string& t) {
            std::lock_guard<std::mutex> l(m);
            visible = v;
            if (v) {
                progress.push_back(value);
                progressTexts.push_back(t);
            }
        };
        s.startCaption = [this](const std::string& t) { std::lock_guard<std::mutex> l(m); captions.push_back(t); };
        s.uploadEnabled = [this](bool on) { std::lock_guard<std::mutex> l(m); enabled.push_back(on); };
        return s;
    }
    std::string last()
    {
        std::lock_guard<std::mutex> l(m);
        return statuses.empty() ? std::string() : statuses.back();
    }
};

// The temporary directory and everything written into it are removed when Files is destroyed.
struct Files {
    QTemporaryDir dir;
    // Creates any subdirectories named in name, such as "12X12/hz.FON", and returns the full path.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The unnamed stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// Points a run at the loopback board. The 200 ms waits keep tests that time out short.
TransferParams Udp(const LoopbackBoard& b, const std::string& path)
{
    TransferParams p;
    p.path = path;
    p.address = "127.0.0.1";
    p.port = b.port();
    p.startWait = Poco::Timespan(0, 200 * 1000);
    p.dataWait = Poco::Timespan(0, 200 * 1000);
    p.fontWait = Poco::Timespan(0, 200 * 1000);
    return p;
}

// Byte i is (i*31+7)&0xFF, for example 7, 38, 69 for i = 0, 1, 2. The bytes vary along the file,
// so a misplaced or repeated packet shows up when the board image is compared with the file.
std::string Pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return s;
}

// Keeps the board's requests of one command, in the order they arrived.
std::vector<ledsim::SimRequest> Of(const std::vector<ledsim::SimRequest>& all, std::uint16_t command)
{
    std::vector<ledsim::SimRequest> out;
    for (const auto& r : all)
        if (r.command == command)
            out.push_back(r);
    return out;
}

// Runs the firmware upgrade on the calling thread and returns when the run has ended.
void RunFirmware(Recorder& rec, const TransferParams& p)
{
    worker w;
    w.setParams(p);
    w.setSink(rec.sink());
    w.run();
}

} // namespace

TEST(LedFirmware, GoldenFramesOfAnEightByteFile)
{
    LoopbackBoard b;
    // The simulated board's state is edited before the run starts.
    b.sim.edit([](ledsim::BoardSim::State& s) { s.inUpgrade = true; });
    Files f;
    Recorder rec;
    RunFirmware(rec, Udp(b, f.write("fw.bin", "abcdefgh")));
    const auto reqs = b.sim.requests();
    // Three requests in all: the start control frame, one data frame, and the finish control
    // frame.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].raw, HexBytes("5A 56 01 00 00 00 00 00 08 00 00 00"));
    EXPECT_EQ(reqs[1].raw, HexBytes("5A 56 00 00 00 00 08 00 9C 85 C4 18 61 62 63 64 65 66 67 68"));
    EXPECT_EQ(reqs[2].raw, HexBytes("5A 56 01 00 01 00 00 00 9C 85 C4 18"));
    EXPECT_EQ(rec.statuses, (std::vector<std::string>{"开始升级", "接收数据成功", "数据发送成功", "升级成功"}));
    EXPECT_EQ(rec.progressTexts.front(), "升级0%");
    EXPECT_EQ(rec.progress.back(), 100);
    EXPECT_EQ(rec.progressTexts[1], "升级100%"); // the board's 100 is 100%, not 0%
    EXPECT_EQ(rec.captions, std::vector<std::string>{"开始升级"});
    // The progress bar is hidden again once the run ends.
    EXPECT_FALSE(rec.visible);
    EXPECT_TRUE(b.sim.state().fwDone);
    // The board's assembled image equals the eight bytes of the file.
    EXPECT_EQ(b.sim.state().fwImage, Bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
}

TEST(LedFirmware, PacketsAndEdgeSizes)
{
    struct Case {
        std::size_t size;
        std::vector<std::size_t> packets;
    } cases[] = {{0, {}}, {2048, {1024, 1024}}, {1028, {1024, 4}}};
    for (const Case& c : cases) {
        LoopbackBoard b;
        b.sim.edit([](ledsim::BoardSim::State& s) { s.inUpgrade = true; });
        Files f;
        Recorder rec;
        const std::string content = Pattern(c.size);
        RunFirmware(rec, Udp(b, f.write("fw.bin", content)));
        EXPECT_EQ(rec.last(), "升级成功") << c.size;
        const auto data = Of(b.sim.requests(), LedCmdFirmwareData);
        ASSERT_EQ(data.size(), c.packets.size()) << c.size;
        for (std::size_t i = 0; i < data.size(); ++i) {
            // Each data packet's arg is its index, counting from 0.
            EXPECT_EQ(data[i].arg, i);
            EXPECT_EQ(data[i].payload.size(), c.packets[i]);
        }
        const auto control = Of(b.sim.requests(), LedCmdFirmwareControl);
        // A start and a finish frame, whatever the file size, even 0.
        ASSERT_EQ(control.size(), 2u);
        if (c.size == 0) {
            // With no data at all, the finish frame's value is all ones.
            EXPECT_EQ(control[1].value, 0xFFFFFFFFu);
        }
        EXPECT_EQ(b.sim.state().fwImage, Bytes(content.begin(), content.end()));
    }
}

TEST(LedFirmware, FileChecks)
{
    LoopbackBoard b;
    Files f;
    struct Case {
        std::string path;
        const char* status;
    } cases[] = {{f.write("odd.bin", "abcdef"), "升级文件长度不正确"},
                 {f.dir.path().toStdString() + "/missing.bin", "文件不能读"},
                 {f.dir.path().toStdString(), "文件不能读"}};
    for (const Case& c : cases) {
        Recorder rec;
        RunFirmware(rec, Udp(b, c.path));
        // The check fails before anything else is reported, so this is the only status.
        EXPECT_EQ(rec.statuses, std::vector<std::string>{c.status}) << c.path;
        EXPECT_EQ(rec.captions, std::vector<std::string>{"开始升级"});
    }
    // None of the refused files caused a frame to reach the board.
    EXPECT_TRUE(b.sim.requests().empty());
}

TEST(LedFirmware, BoardErrorsStopTheRun)
{
    using F = ledsim::SimFault;
    struct Case {
        F fault;
        const char* status;
        // finishes counts the finish control frames sent. A case with 0 fails during the start or
        // data stage, and a case with 1 fails at the finish.
        std::size_t finishes;
    } cases[] = {
        {F::Error(LedCmdFirmwareControl, 10002, 1, 0, 0), "升级文件太大", 0},
        {F::Error(LedCmdFirmwareControl, 10001, 1, 0, 0), "命令无效", 0},
        {F::Error(LedCmdFirmwareControl, 10007, 1, 0, 0), "设备禁用写保护失败，请重试", 0},
        {F::Error(LedCmdFirmwareControl, 12345, 1, 0, 0), "未知错误", 0},
        {F::Error(LedCmdFirmwareData, 10008, 1, 0, 1), "网络升级包顺序错误", 0},
        {F::Error(LedCmdFirmwareData, 10009, 1, 0, 0), "写入FLASH失败", 0},
        {F::Error(LedCmdFirmwareData, 10005, 1, 0, 1), "CRC32校验失败", 0},
        {F::Error(LedCmdFirmwareData, 10001, 1, 0, 0), "未知错误", 0},
        {F::Error(LedCmdFirmwareControl, 10005, 1, 0, 1), "数据校验失败", 1},
        {F::Error(LedCmdFirmwareControl, 10001, 1, 0, 1), "命令无效", 1},
        // a finish reply of the wrong size
        {F::Before(LedCmdFirmwareControl, ledsim::BoardSim::MakeFrame(LedCmdFirmwareControl, 1, 0, Bytes(4, 0))),
         "未知错误", 1},
    };
    for (const Case& c : cases) {
        LoopbackBoard b;
        b.sim.edit([](ledsim::BoardSim::State& s) { s.inUpgrade = true; });
        ledsim::SimFault fault = c.fault;
        if (fault.kind == F::Extra)
            fault.onlyArg = 1;
        b.sim.addFault(fault);
        Files f;
        Recorder rec;
        // 2048 bytes gives two data packets, so a fault on the data command can hit either packet.
        RunFirmware(rec, Udp(b, f.write("fw.bin", Pattern(2048))));
        EXPECT_EQ(rec.last(), c.status) << c.status;
        // One control frame is always the start, so subtracting 1 leaves the finish frames.
        const auto finishes = Of(b.sim.requests(), LedCmdFirmwareControl).size() - 1;
        EXPECT_EQ(finishes, c.finishes) << c.status;
        EXPECT_EQ(rec.captions.back(), "开始升级");
    }
}

TEST(LedFirmware, StartRetriesAndBoundedRestarts)
{
    Files f;
    const std::string path = f.write("fw.bin", Pattern(8));
    {
        // three tries without reply
        LoopbackBoard b;
        // A board that never answers: the start is tried three times, then the run reports a
        // timeout.
        b.sim.setSilent(true);
        Recorder rec;
        RunFirmware(rec, Udp(b, path));
        EXPECT_EQ(b.sim.requests().size(), 3u);
        EXPECT_EQ(rec.last(), "接收数据超时");
    }
    {
        // 10006 to the third try gives two more sends
        LoopbackBoard b;
        b.sim.edit([](ledsim::BoardSim::State& s) { s.inUpgrade = true; });
        b.sim.addFault(ledsim::SimFault::Make(ledsim::SimFault::Silent, LedCmdFirmwareControl, 2, 0));
        b.sim.addFault(ledsim::SimFault::Error(LedCmdFirmwareControl, 10006, 1, 0, 0));
        b.sim.addFault(ledsim::SimFault::Make(ledsim::SimFault::Silent, LedCmdFirmwareControl, 2, 0));
        Recorder rec;
        RunFirmware(rec, Udp(b, path));
        EXPECT_EQ(Of(b.sim.requests(), LedCmdFirmwareControl).size(), 5u);
        EXPECT_EQ(rec.last(), "接收数据超时");
    }
    {
        // a board that keeps answering 10006 is given up on
        LoopbackBoard b;
        b.sim.addFault(ledsim::SimFault::Error(LedCmdFirmwareControl, 10006, -1, 0, 0));
        Recorder rec;
        TransferParams p = Udp(b, path);
        // With maxRestarts at 3, a board that always answers with this code gets the first start
        // plus three more, four requests, and then the run stops with this code's text.
        p.maxRestarts = 3;
        RunFirmware(rec, p);
        EXPECT_EQ(b.sim.requests().size(), 4u);
        EXPECT_EQ(rec.last(), "设备禁用写保护成功，重新启动中");
    }
}

TEST(LedFirmware, StopDuringDataSendsNoFinishAndEndsPromptly)
{
    LoopbackBoard b;
    b.sim.edit([](ledsim::BoardSim::State& s) { s.inUpgrade = true; });
    b.sim.addFault(ledsim::SimFault::Make(ledsim::SimFault::Silent, LedCmdFirmwareData, 1, 1));
    Files f;
    Recorder rec;
    TransferParams p = Udp(b, f.write("fw.bin", Pattern(4096)));
    // A 10 s data wait, so only a stop that interrupts the wait can end the run within the 500 ms
    // checked below.
    p.dataWait = Poco::Timespan(10, 0);
    worker w;
    w.setParams(p);
    w.setSink(rec.sink());
    Poco::Thread t;
    t.start(w);
    // Stops once the second data packet has gone out, while the run is waiting for its reply.
    ledtest::WaitUntil([&] { return Of(b.sim.requests(), LedCmdFirmwareData).size() >= 2; });
    const Poco::Timestamp stopAt;
    w.requestStop();
    t.join();
    EXPECT_LT(stopAt.elapsed(), 500 * 1000);
    // A stopped run sends no finish, and it hides the progress bar.
    EXPECT_EQ(Of(b.sim.requests(), LedCmdFirmwareControl).size(), 1u); // the start only
    EXPECT_EQ(rec.captions.back(), "开始升级");
    EXPECT_FALSE(rec.visible);
}

TEST(LedFirmware, FileShrinkingDuringTheRunIsNotSent)
{
    LoopbackBoard b;
    b.sim.edit([](ledsim::BoardSim::State& s) { s.inUpgrade = true; });
    // The first start try gets no reply. The 400 ms start wait leaves time to shrink the file
    // while the run waits.
    b.sim.addFault(ledsim::SimFault::Make(ledsim::SimFault::Silent, LedCmdFirmwareControl, 1, 0));
    Files f;
    const std::string path = f.write("fw.bin", Pattern(2048));
    Recorder rec;
    worker w;
    TransferParams p = Udp(b, path);
    p.startWait = Poco::Timespan(0, 400 * 1000);
    w.setParams(p);
    w.setSink(rec.sink());
    Poco::Thread t;
    t.start(w);
    Poco::Thread::sleep(100); // the first start try is waiting
    // 1000 bytes is shorter than the length the run read, so the file must be checked again before
    // any data goes out.
    std::filesystem::resize_file(path, 1000);
    t.join();
    EXPECT_EQ(rec.last(), "文件不能读");
    EXPECT_TRUE(Of(b.sim.requests(), LedCmdFirmwareData).size() <= 0u);
}

TEST(LedFont, FileShrinkingDuringTheRunIsNotSent)
{
    LoopbackBoard b;
    // the first start try gets no answer, so the file can shrink while the run waits
    b.sim.addFault(ledsim::SimFault::Make(ledsim::SimFault::Silent, LedCmdFontStart, 1));
    Files f;
    const std::string path = f.write("hz16X16.FON", Pattern(2048));
    Recorder rec;
    zhiku z;
    TransferParams p = Udp(b, path);
    p.fontWait = Poco::Timespan(0, 400 * 1000);
    z.setParams(p);
    z.setSink(rec.sink());
    Poco::Thread t;
    t.start(z);
    // WaitUntil returns as soon as the first start has reached the board; the shrink then happens
    // during its wait.
    ledtest::WaitUntil([&] { return !b.sim.requests().empty(); });
    ASSERT_EQ(Of(b.sim.requests(), LedCmdFontStart).size(), 1u);
    std::filesystem::resize_file(path, 1000);
    t.join();
    EXPECT_EQ(rec.last(), "文件不能读");
    // the start was taken with the old size; no packet of stale bytes went out
    EXPECT_EQ(Of(b.sim.requests(), LedCmdFontStart).size(), 2u);
    EXPECT_TRUE(Of(b.sim.requests(), LedCmdFontData).empty());
    for (const auto& s : rec.statuses)
        EXPECT_NE(s, "字库上传成功");
    // The upload button is turned off at the start and back on at the end, even on failure.
    EXPECT_EQ(rec.enabled, (std::vector<bool>{false, true}));
}

TEST(LedFont, PacketsEachWithTheirOwnCrc)
{
    LoopbackBoard b;
    Files f;
    Recorder rec;
    const std::string content = Pattern(2050);
    zhiku z;
    z.setParams(Udp(b, f.write("hz16X16.FON", content)));
    z.setSink(rec.sink());
    z.run();
    EXPECT_EQ(rec.last(), "字库上传成功");
    const auto reqs = b.sim.requests();
    // One start frame and three data packets: 2050 bytes gives 1024, 1024 and 2.
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].raw, HexBytes("5A 56 01 01 10 00 00 00 02 08 00 00"));
    const std::size_t sizes[] = {1024, 1024, 2};
    for (int i = 0; i < 3; ++i) {
        const auto& r = reqs[static_cast<std::size_t>(i + 1)];
        EXPECT_EQ(r.command, LedCmdFontData);
        EXPECT_EQ(r.arg, i);
        ASSERT_EQ(r.payload.size(), sizes[i]);
        // Each packet's value is a CRC over that packet's whole 32-bit words only, starting from
        // the initial value: 256 words for each 1024-byte packet and none for the 2-byte packet.
        EXPECT_EQ(r.value, Crc32Words(Crc32Initial, r.payload.data(), r.payload.size() / 4));
    }
    EXPECT_EQ(reqs[3].value, 0xFFFFFFFFu); // no whole word in the last packet
    // The board's font image is the whole file, including the trailing 2 bytes.
    EXPECT_EQ(b.sim.state().fontImage, Bytes(content.begin(), content.end()));
    EXPECT_EQ(rec.enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(rec.progressTexts.front(), "0%");
    EXPECT_EQ(rec.progressTexts.back(), "100%");
}

TEST(LedFont, SizeFromTheFileNameOnly)
{
    EXPECT_EQ(FontSizeFromPath("/fonts/hz16X16.FON"), 16);
    // Only the final path part is used: the first "NxN" in the file name gives 12. A directory
    // named 24X24 does not count, and a lower-case x does not match.
    EXPECT_EQ(FontSizeFromPath("/fonts/ASC12X12 and 32X32.FON"), 12);
    EXPECT_EQ(FontSizeFromPath("/fonts/24X24/hz.FON"), 0);
    EXPECT_EQ(FontSizeFromPath("/fonts/hz16x16.FON"), 0);
    EXPECT_EQ(FontSizeFromPath("/字库/汉字32X32.FON"), 32);
    LoopbackBoard b;
    Files f;
    Recorder rec;
    zhiku z;
    // The "12X12" is in a directory name, so the file's size is 0 and the run refuses it.
    z.setParams(Udp(b, f.write("12X12/hz.FON", "abcd")));
    z.setSink(rec.sink());
    z.run();
    EXPECT_EQ(rec.statuses, std::vector<std::string>{"不支持的字库文件"});
    // Refused before the upload button is turned off, so that callback is never called.
    EXPECT_TRUE(rec.enabled.empty()); // refused before the button is disabled
    EXPECT_TRUE(b.sim.requests().empty());
}

TEST(LedFont, FailuresAreNotSuccess)
{
    using F = ledsim::SimFault;
    struct Case {
        F fault;
        std::string status;
    } cases[] = {
        {F::Error(LedCmdFontStart, 10002), "字库文件太大"},
        {F::Error(LedCmdFontStart, 10001), "命令无效"},
        {F::Error(LedCmdFontStart, 10100), "未知错误"},
        {F::Error(LedCmdFontData, 10008, 1, 0, 1), "网络包顺序错误"},
        {F::Error(LedCmdFontData, 10100, 1, 0, 0), "状态错误"},
        {F::Error(LedCmdFontData, 10005, 1, 0, 0), "CRC32校验失败"},
        {F::Error(LedCmdFontData, 10101, 1, GetU32(HexBytes("C0 A8 01 0A").data()), 0),
         "192.168.1.10 在上传字库中，请等待"},
        {F::Truncate(LedCmdFontData, 11, 1, 1), "未知错误"},      // an unacknowledged packet
        {F::Make(F::OtherCommand, LedCmdFontData, 1, 0), "未知错误"},
        {F::Make(F::Silent, LedCmdFontData, 1, 0), "接收数据超时"},
    };
    for (const Case& c : cases) {
        LoopbackBoard b;
        b.sim.addFault(c.fault);
        Files f;
        Recorder rec;
        zhiku z;
        z.setParams(Udp(b, f.write("hz16X16.FON", Pattern(2050))));
        z.setSink(rec.sink());
        z.run();
        EXPECT_EQ(rec.last(), c.status) << c.status;
        // The button is turned off and back on in every failing case.
        EXPECT_EQ(rec.enabled, (std::vector<bool>{false, true})) << c.status;
        for (const auto& s : rec.statuses)
            EXPECT_NE(s, "字库上传成功") << c.status;
    }
    // UDP start: two tries, then the run ends
    LoopbackBoard b;
    b.sim.setSilent(true);
    Files f;
    Recorder rec;
    zhiku z;
    z.setParams(Udp(b, f.write("hz16X16.FON", "abcd")));
    z.setSink(rec.sink());
    z.run();
    EXPECT_EQ(b.sim.requests().size(), 2u);
    EXPECT_EQ(rec.last(), "接收数据超时");
}

TEST(LedTransfers, AClosedPortIsRefusedInChinese)
{
    // No board at the address: both runs end at the first reply with the refusal in Chinese.
    Files f;
    // Used only to fill in the parameters; the port is then replaced by a closed one, so this
    // board never receives anything.
    LoopbackBoard absent;
    TransferParams p = Udp(absent, f.write("hz16X16.FON", Pattern(8)));
    p.port = ClosedLoopbackPort();
    {
        Recorder rec;
        RunFirmware(rec, p);
        // The firmware run reports the refusal text.
        EXPECT_EQ(rec.last(), "连接被拒绝");
    }
    Recorder rec;
    zhiku z;
    z.setParams(p);
    z.setSink(rec.sink());
    z.run();
    // The font upload ends with the same refusal text.
    EXPECT_EQ(rec.last(), "连接被拒绝");
    EXPECT_TRUE(absent.sim.requests().empty());
}

class LedTransferEthernet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The namespaces are made once per process and then shared by every test that needs them.
        const std::string why = EnterPrivateNetwork();
        if (!why.empty())
            GTEST_SKIP() << "raw Ethernet tests need private network namespaces: " << why;
        std::string status;
        if (!lib.load(status))
            GTEST_SKIP() << status;
        // The guard lasts until SetUp returns, so the server binds to lfb in the peer namespace
        // and the thread then returns to its own namespace.
        PeerNetwork peer; // the board answers from the second namespace
        server = std::make_unique<ledsim::SimEthernetServer>(sim, "lfb");
    }
    // Parameters for a raw Ethernet run from lfa to the board's MAC. The start, data and font
    // waits are all 300 ms.
    TransferParams params(const std::string& path)
    {
        TransferParams p;
        p.path = path;
        p.ethernet = true;
        p.library = &lib;
        p.interfaceName = "lfa";
        p.adapterMac = InterfaceMac("lfa");
        p.boardMac = server->mac();
        p.startWait = p.dataWait = p.fontWait = Poco::Timespan(0, 300 * 1000);
        return p;
    }
    // params stores &lib, so the library must live as long as the fixture.
    PcapLibrary lib;
    ledsim::BoardSim sim;
    std::unique_ptr<ledsim::SimEthernetServer> server;
};

TEST_F(LedTransferEthernet, FirmwareAndFont)
{
    sim.edit([](ledsim::BoardSim::State& s) { s.inUpgrade = true; });
    // Every answer is also sent from a foreign MAC; both runs still succeed.
    server->setForeignFirst(true);
    Files f;
    {
        Recorder rec;
        worker w;
        w.setParams(params(f.write("fw.bin", "abcdefgh")));
        w.setSink(rec.sink());
        w.run();
        EXPECT_EQ(rec.last(), "升级成功");
        const auto reqs = sim.requests();
        ASSERT_EQ(reqs.size(), 3u);
        EXPECT_EQ(reqs[1].raw.size(), 86u); // data frame padded to 100 bytes
        EXPECT_EQ(Bytes(reqs[1].raw.begin(), reqs[1].raw.begin() + 20),
                  HexBytes("5A 56 00 00 00 00 08 00 9C 85 C4 18 61 62 63 64 65 66 67 68"));
    }
    // The simulator is shared by both runs, so the firmware frames are cleared before the font run
    // is counted.
    sim.clearRequests();
    {
        Recorder rec;
        zhiku z;
        // 1030 bytes gives one 1024-byte packet and one 6-byte packet.
        z.setParams(params(f.write("hz24X24.FON", Pattern(1030))));
        z.setSink(rec.sink());
        z.run();
        EXPECT_EQ(rec.last(), "字库上传成功");
        const auto reqs = sim.requests();
        ASSERT_EQ(reqs.size(), 3u);
        // The start frame carries the font size taken from the name hz24X24.
        EXPECT_EQ(reqs[0].arg, 24);
        EXPECT_EQ(reqs[1].raw.size(), 12u + 1024u);
        EXPECT_EQ(reqs[2].raw.size(), 18u); // a frame of 26 + 6 bytes: font frames have no minimum
    }
    {
        // no answer: the wait's own text
        server->setForeignOnly(true);
        Recorder rec;
        zhiku z;
        z.setParams(params(f.write("hz24X24.FON", "abcd")));
        z.setSink(rec.sink());
        z.run();
        EXPECT_EQ(rec.last(), "接收数据超时");
    }
}

TEST_F(LedTransferEthernet, FontFramesOfAnotherMagicOrCommandFail)
{
    // a frame from the board with another magic or command ends the font upload at once
    using F = ledsim::SimFault;
    const F faults[] = {F::Make(F::OtherCommand, LedCmdFontStart), F::Make(F::OtherMagic, LedCmdFontStart),
                        F::Make(F::OtherCommand, LedCmdFontData, 1, 1), F::Make(F::OtherMagic, LedCmdFontData, 1, 0)};
    Files f;
    const std::string path = f.write("hz16X16.FON", Pattern(2050));
    for (const F& fault : faults) {
        // The simulator lives in the fixture, so the requests and faults of the previous case are
        // cleared first.
        sim.clearRequests();
        sim.clearFaults();
        sim.addFault(fault);
        Recorder rec;
        zhiku z;
        TransferParams p = params(path);
        // A five-second wait, so the two-second limit below fails if the wrong frame is ignored
        // and the run waits until it times out.
        p.fontWait = Poco::Timespan(5, 0);
        z.setParams(p);
        z.setSink(rec.sink());
        const Poco::Timestamp start;
        z.run();
        EXPECT_EQ(rec.last(), "未知错误") << fault.command << " " << fault.kind;
        EXPECT_LT(start.elapsed(), 2 * 1000 * 1000) << "the wait did not go on to its end";
        // Even when the run ends at once, the upload button is turned off and back on.
        EXPECT_EQ(rec.enabled, (std::vector<bool>{false, true}));
    }
}
