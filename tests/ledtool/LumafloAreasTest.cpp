// Display areas, the date area, texts and the transfer buttons of the Lumaflo window against
// the simulated board on loopback.
#include "AreaModel.h"
#include "GbkText.h"
#include "LedTestSupport.h"
#include "LumafloWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <fstream>

using namespace led;
using namespace ledtest;

namespace {

// Drives LumafloWindow's area, date-area, text and transfer controls against a LoopbackBoard, with
// the window looking up widgets by object name. A shared QApplication is created once. FastOptions
// shortens every wait, and the Areas fixture builds board, window and board entry in that order.
// Tests set widget values, click buttons, and then compare the status text, the window's
// AreaConfigs and the simulator's recorded requests and state. Buttons swaps in a longer data wait
// and writes temporary files, because firmware and font transfers run on their own threads. It
// uses joinTransfers and event processing before checking results.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "ledAreasTest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Options for tests: link and transfer waits of 300 ms and 400 ms, a 10 ms pause after entering
// upgrade, and no adapter listing. The file chooser returns an empty string so no dialog ever
// opens.
LumafloOptions FastOptions(std::uint16_t port)
{
    LumafloOptions o;
    o.boardPort = port;
    o.timeouts = LinkTimeouts{Poco::Timespan(0, 300 * 1000), Poco::Timespan(0, 400 * 1000)};
    o.listAdapters = false;
    o.enterUpgradePause = Poco::Timespan(0, 10 * 1000);
    o.transferTimeouts.startWait = o.transferTimeouts.dataWait = o.transferTimeouts.fontWait =
        Poco::Timespan(0, 300 * 1000);
    o.chooseFile = [](QWidget*, const QString&) { return QString(); };
    return o;
}

} // namespace

// A window and a board created in the right order (the window learns the board's port).
class Areas : public ::testing::Test {
protected:
    // The board must exist before the window because the window's options carry the board's port.
    // The simulator's IP is set to loopback before its device info is added so the window
    // addresses the local board. Index 0 of "leddevice" selects that board.
    void SetUp() override
    {
        App();
        board = std::make_unique<LoopbackBoard>();
        board->sim.edit([](ledsim::BoardSim::State& s) { s.ip = {127, 0, 0, 1}; });
        w = std::make_unique<LumafloWindow>(options(board->port()));
        w->addBoard(*DeviceInfo::fromPayload(board->sim.deviceInfo()));
        combo("leddevice")->setCurrentIndex(0);
    }
    // The window is destroyed before the board, which stays alive for any exchange still
    // finishing.
    void TearDown() override { w.reset(); }
    // Virtual so that Buttons can lengthen the data wait. The call from SetUp reaches the override
    // because the fixture is fully constructed by then.
    virtual LumafloOptions options(std::uint16_t port) { return FastOptions(port); }
    QComboBox* combo(const char* n) { return w->findChild<QComboBox*>(n); }
    QLineEdit* edit(const char* n) { return w->findChild<QLineEdit*>(n); }
    QTextEdit* text() { return w->findChild<QTextEdit*>("dyndata"); }
    void click(const char* n)
    {
        QAbstractButton* b = w->findChild<QAbstractButton*>(n);
        ASSERT_NE(b, nullptr) << n;
        b->click();
    }
    std::string status() { return w->statusText().toStdString(); }
    // Recorded requests for one command, in the order the board received them.
    std::vector<ledsim::SimRequest> of(std::uint16_t command)
    {
        std::vector<ledsim::SimRequest> out;
        for (const auto& r : board->sim.requests())
            if (r.command == command)
                out.push_back(r);
        return out;
    }
    // Replaces the board's stored text for an area with the given raw bytes, with no encoding
    // conversion.
    void setBoardText(int area, const std::string& bytes)
    {
        board->sim.edit([&](ledsim::BoardSim::State& s) { s.texts[area] = Bytes(bytes.begin(), bytes.end()); });
    }
    std::unique_ptr<LoopbackBoard> board;
    std::unique_ptr<LumafloWindow> w;
};

// A screen 48 high with font 16 gives three 16-high rows at y 0, 16 and 32, each with the fixed
// stay 10 and speed 200. A screen lower than the font gives one area as high as the screen. Each
// area encodes to 18 bytes, so three areas make 54 bytes.
TEST(LedAreaModel, QuickGeneration)
{
    auto three = QuickGenerate(128, 48, 16);
    ASSERT_EQ(three.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(three[k].y, std::to_string(16 * k));
        EXPECT_EQ(three[k].height, "16");
        EXPECT_EQ(three[k].width, "128");
        EXPECT_EQ(three[k].stay, "10");
        EXPECT_EQ(three[k].speed, "200");
        EXPECT_EQ(three[k].font, "16");
    }
    auto one = QuickGenerate(64, 10, 12);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].height, "10");
    EXPECT_EQ(QuickGenerate(64, 1000, 12).size(), 16u); // never more areas than the board has numbers
    const auto blocks = AreaBlocksOf(three);
    ASSERT_TRUE(blocks);
    EXPECT_EQ(AreaBlock::encodeAll(*blocks).size(), 54u);
    AreaConfigMap high = three;
    high[16] = three[0];
    EXPECT_EQ(AreaBlocksOf(high)->size(), 3u); // area 16 is never sent
    high[1].x = "abc";
    // One field that is not a number makes the whole conversion fail.
    EXPECT_FALSE(AreaBlocksOf(high));
    // Line breaks become CR LF for the board and go back to LF when read, and a text that already
    // has CR LF is left as it is.
    EXPECT_EQ(TextToBoard("a\nb"), "a\r\nb");
    EXPECT_EQ(TextToBoard("a\r\nb"), "a\r\nb");
    EXPECT_EQ(TextFromBoard("a\r\nb"), "a\nb");
    EXPECT_EQ(TextFromBoard(Utf8ToAnsi("门\r\n")), "门\n");
}

// Quick generation checks area count, font, width and height in that order and reports the first
// one missing. After success the first area is selected and its fields are shown, and applying
// sends all three areas in one request.
TEST_F(Areas, QuickGenerationAndApply)
{
    edit("devicewidth")->setText("128");
    edit("devicehigh")->setText("48");
    combo("dynnum")->setCurrentIndex(-1);
    click("quickgen");
    EXPECT_EQ(status(), "请先选择显示区域数量");
    combo("dynnum")->setCurrentIndex(2);
    click("quickgen");
    EXPECT_EQ(status(), "请先选择显示字体");
    combo("quickfont")->setCurrentIndex(1); // 16
    edit("devicewidth")->clear();
    click("quickgen");
    EXPECT_EQ(status(), "请先设置屏幕总宽度");
    edit("devicewidth")->setText("128");
    edit("devicehigh")->clear();
    click("quickgen");
    EXPECT_EQ(status(), "请先设置屏幕总高度");
    edit("devicehigh")->setText("48");
    click("quickgen");
    EXPECT_EQ(status(), "快速生成配置成功");
    EXPECT_EQ(w->AreaConfigs.size(), 3u);
    EXPECT_EQ(combo("dynnumber")->currentIndex(), 0);
    EXPECT_EQ(edit("dynposhigh")->text(), "16");
    EXPECT_EQ(edit("dynposwidth")->text(), "128");
    click("quickset");
    EXPECT_EQ(status(), "应用配置成功");
    const auto sets = of(LedCmdAreaParams);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].payload.size(), 54u);
    EXPECT_EQ(sets[0].payload,
              HexBytes("00 00 00 00 80 00 10 00 00 00 0A 00 C8 00 00 10 00 00 "
                       "00 00 10 00 80 00 10 00 00 00 0A 00 C8 00 00 10 01 00 "
                       "00 00 20 00 80 00 10 00 00 00 0A 00 C8 00 00 10 02 00"));
    // The next set-all fails with an error reply and gets its own failure text.
    board->sim.addFault(ledsim::SimFault::Error(LedCmdAreaParams, 10001));
    click("dynconfallset");
    EXPECT_EQ(status(), "应用全部配置失败");
}

// Area fields are stored only once an area is selected. After that, edits and combo changes create
// and update that area's entry, and switching back shows them again.
TEST_F(Areas, AreaEditsAndReads)
{
    // no area selected: typing stores nothing; a programmatic clear creates nothing
    combo("dynnumber")->setCurrentIndex(-1);
    edit("dynposx")->setText("5");
    // The edit handlers react to the textEdited signal, which setText does not emit, so the test
    // emits it by hand.
    emit edit("dynposx")->textEdited("5");
    EXPECT_TRUE(w->AreaConfigs.empty());
    combo("dynnumber")->setCurrentIndex(1);
    // Selecting an area with no entry clears the fields without creating one.
    EXPECT_TRUE(w->AreaConfigs.empty());
    EXPECT_TRUE(edit("dynposx")->text().isEmpty());
    edit("dynposx")->setText("12");
    emit edit("dynposx")->textEdited("12");
    combo("dyneffect")->setCurrentIndex(2);
    combo("dynfontsize")->setCurrentIndex(1);
    combo("dynalign")->setCurrentIndex(1);
    ASSERT_EQ(w->AreaConfigs.count(1), 1u);
    EXPECT_EQ(w->AreaConfigs[1].x, "12");
    EXPECT_EQ(w->AreaConfigs[1].effect, 2);
    EXPECT_EQ(w->AreaConfigs[1].font, "16");
    EXPECT_EQ(w->AreaConfigs[1].align, 1);
    combo("dynnumber")->setCurrentIndex(0);
    EXPECT_EQ(w->AreaConfigs.size(), 1u);
    combo("dynnumber")->setCurrentIndex(1);
    EXPECT_EQ(edit("dynposx")->text(), "12");
    EXPECT_EQ(combo("dynfontsize")->currentText(), "16");

    // one area set and read back
    for (auto [name, value] : {std::pair{"dynposy", "16"}, {"dynposwidth", "64"}, {"dynposhigh", "16"},
                               {"dynstay", "10"}, {"dynspeed", "200"}})
        edit(name)->setText(value);
    // A single-area set sends one 18-byte block built from the fields and combos.
    click("dynconfset");
    EXPECT_EQ(status(), "应用显示区域配置成功");
    EXPECT_EQ(of(LedCmdAreaParams).back().payload, HexBytes("0C 00 10 00 40 00 10 00 00 00 0A 00 C8 00 02 10 01 01"));
    // Clearing AreaConfigs makes the shown values below come from the board's reply, not from
    // stored state.
    w->AreaConfigs.clear();
    click("dynconfget");
    EXPECT_EQ(status(), "读取显示区域配置成功");
    EXPECT_EQ(of(LedCmdAreaParams).back().payload, HexBytes("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00"));
    EXPECT_EQ(w->AreaConfigs[1].width, "64");
    EXPECT_EQ(w->AreaConfigs[1].capacity, "8"); // the board's count: 64 / 8 characters on one line
    EXPECT_EQ(w->findChild<QLabel*>("dynmaxdata")->text(), "8");
    EXPECT_EQ(combo("dyneffect")->currentText(), "上移");
    EXPECT_EQ(combo("dynalign")->currentText(), "中");
}

// The get-all request carries one 18-byte block per area, so 36 bytes for this board's two areas.
// A reply of the wrong size gives "读取的数据不正确".
TEST_F(Areas, AllAreasAndDateArea)
{
    board->sim.edit([](ledsim::BoardSim::State& s) {
        AreaBlock a;
        a.width = 96;
        a.height = 16;
        a.fontSize = 16;
        a.area = 1;
        s.areas[1] = a.encode();
    });
    click("dynconfallget");
    EXPECT_EQ(status(), "读取全部配置成功");
    EXPECT_EQ(of(LedCmdAreaParams).back().payload.size(), 36u);
    EXPECT_EQ(w->AreaConfigs[1].width, "96");
    EXPECT_EQ(combo("dynnumber")->currentIndex(), 0);
    board->sim.addFault(ledsim::SimFault::Before(LedCmdAreaParams,
                                                 ledsim::BoardSim::MakeFrame(LedCmdAreaParams, 2, 0, Bytes(20, 0))));
    click("dynconfallget");
    EXPECT_EQ(status(), "读取的数据不正确");

    // a board with more than 16 areas: area 16 is never asked for
    board->sim.edit([](ledsim::BoardSim::State& s) { s.screen[12] = 17; });
    w->addBoard(*DeviceInfo::fromPayload(board->sim.deviceInfo()));
    combo("leddevice")->setCurrentIndex(1);
    ASSERT_EQ(combo("dynnumber")->count(), 17);
    const auto before = board->sim.requests().size();
    combo("dynnumber")->setCurrentIndex(16);
    click("dynconfget");
    EXPECT_EQ(board->sim.requests().size(), before);
    EXPECT_EQ(status(), "");
    // nor set, even with every field filled
    for (auto [name, value] : {std::pair{"dynposx", "0"}, {"dynposy", "0"}, {"dynposwidth", "64"},
                               {"dynposhigh", "16"}, {"dynstay", "10"}, {"dynspeed", "200"}})
        edit(name)->setText(value);
    combo("dyneffect")->setCurrentIndex(0);
    combo("dynfontsize")->setCurrentIndex(1);
    combo("dynalign")->setCurrentIndex(0);
    click("dynconfset");
    EXPECT_EQ(board->sim.requests().size(), before);
    EXPECT_EQ(status(), "");
    // reading all areas asks for the areas 0..15 only
    click("dynconfallget");
    EXPECT_EQ(status(), "读取全部配置成功");
    const auto all = of(LedCmdAreaParams).back().payload;
    ASSERT_EQ(all.size(), 16u * 18u);
    // Byte 16 of each 18-byte block holds the area number, so this checks the areas in order 0 to
    // 15.
    for (std::size_t k = 0; k < 16; ++k)
        EXPECT_EQ(all[k * 18 + 16], k);

    // date area
    for (auto [name, value] : {std::pair{"dateposx", "0"}, {"dateposy", "32"}, {"dateposwidth", "128"},
                               {"dateposhigh", "16"}, {"datestay", "10"}, {"datespeed", "20"}})
        edit(name)->setText(value);
    combo("datestyle")->setCurrentIndex(1);
    combo("dateeffect")->setCurrentIndex(4);
    combo("datefontsize")->setCurrentIndex(1);
    w->findChild<QCheckBox*>("datedate")->setChecked(true);
    w->findChild<QCheckBox*>("dateweek")->setChecked(true);
    click("dateconfset");
    EXPECT_EQ(status(), "应用日期时间配置成功");
    const auto set = of(LedCmdDateArea).back();
    // The date-area set is a 12-byte header plus a 22-byte block.
    EXPECT_EQ(set.raw.size(), 34u);
    EXPECT_EQ(set.payload, HexBytes("00 00 20 00 80 00 10 00 0A 00 14 00 04 10 01 00 00 01 00 01 00 00"));
    // A non-numeric position gives the input error.
    edit("dateposy")->setText("x");
    click("dateconfset");
    EXPECT_EQ(status(), "输入的数据有误");
    // The fields are cleared or changed before the read, so the checks below prove they were
    // filled from the board.
    edit("dateposy")->clear();
    combo("datefontsize")->setCurrentIndex(-1);
    w->findChild<QCheckBox*>("datedate")->setChecked(false);
    click("dateconfget");
    EXPECT_EQ(status(), "读取日期时间配置成功");
    EXPECT_EQ(edit("dateposy")->text(), "32");
    EXPECT_EQ(combo("datefontsize")->currentText(), "16");
    EXPECT_TRUE(w->findChild<QCheckBox*>("datedate")->isChecked());
    EXPECT_EQ(combo("dateeffect")->currentText(), "翻页");
}

// A text is split into 1024-byte packets, and the argument's low byte counts them from 0. From the
// cases: 2500 bytes go as 1024 + 1024 + 452. 3072 bytes end with an empty fourth packet. An empty
// text and a 1024-byte text each go as a single packet with argument 0x0100. In every case the
// board's stored text must equal the whole input.
TEST_F(Areas, TextsGoInPacketsAndComeBack)
{
    combo("dyndatanumber")->setCurrentIndex(1);
    struct Case {
        std::size_t length;
        std::vector<std::uint16_t> args;
        std::vector<std::size_t> sizes;
    } cases[] = {{2500, {0x2100, 0x2101, 0x2102}, {1024, 1024, 452}},
                 {3072, {0x2100, 0x2101, 0x2102, 0x2103}, {1024, 1024, 1024, 0}},
                 {0, {0x0100}, {0}},
                 {1024, {0x0100}, {1024}}};
    for (const Case& c : cases) {
        board->sim.clearRequests();
        std::string t(c.length, 'x');
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<char>('a' + i % 26);
        text()->setPlainText(QString::fromStdString(t));
        click("dyndataset");
        EXPECT_EQ(status(), "设置显示内容成功") << c.length;
        const auto sent = of(LedCmdSetText);
        ASSERT_EQ(sent.size(), c.args.size()) << c.length;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].arg, c.args[i]) << c.length;
            EXPECT_EQ(sent[i].payload.size(), c.sizes[i]) << c.length;
        }
        EXPECT_EQ(board->sim.state().texts[1], Bytes(t.begin(), t.end()));
    }
    // line breaks go as CR LF, GBK, and come back as line breaks
    text()->setPlainText("第一行\n第二行");
    // With the reset box checked the single-packet argument becomes 0x1100.
    w->findChild<QCheckBox*>("dynposreset")->setChecked(true);
    click("dyndataset");
    EXPECT_EQ(of(LedCmdSetText).back().arg, 0x1100);
    EXPECT_EQ(board->sim.state().texts[1], [] {
        const std::string g = Utf8ToAnsi("第一行\r\n第二行");
        return Bytes(g.begin(), g.end());
    }());
    text()->clear();
    click("dyndataget");
    EXPECT_EQ(status(), "读取显示内容成功");
    EXPECT_EQ(text()->toPlainText(), "第一行\n第二行");

    // a read of 1024 bytes then 0
    setBoardText(1, std::string(1024, 'q'));
    board->sim.clearRequests();
    click("dyndataget");
    EXPECT_EQ(status(), "读取显示内容成功");
    EXPECT_EQ(text()->toPlainText(), QString(1024, 'q'));
    const auto reads = of(LedCmdGetText);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].arg, 0x0100);
    EXPECT_EQ(reads[1].arg, 0x0101);
}

// On a multi-packet text, a board error code ends the transfer with that code's text. An error on
// the first packet stops sending at once. A reply the board cuts short gives the generic failure
// while the rest still goes. Unknown codes on a single packet are shown by number, and silence
// gives the timeout text.
TEST_F(Areas, TextFailures)
{
    combo("dyndatanumber")->setCurrentIndex(0);
    text()->setPlainText(QString(2500, 'a'));
    // an error on the last packet stops the text with the error's text, not success
    board->sim.addFault(ledsim::SimFault::Error(LedCmdSetText, 10102, 1, 0, 0x2002));
    click("dyndataset");
    EXPECT_EQ(status(), "内部出错");
    // an error on the first stops at once
    board->sim.clearRequests();
    board->sim.addFault(ledsim::SimFault::Error(LedCmdSetText, 10002, 1, 0, 0x2000));
    click("dyndataset");
    EXPECT_EQ(status(), "数据量太大");
    EXPECT_EQ(of(LedCmdSetText).size(), 1u);
    // an unacknowledged packet: the others go, the text is not reported set
    board->sim.addFault(ledsim::SimFault::Truncate(LedCmdSetText, 8, 1, 0x2001));
    click("dyndataset");
    EXPECT_EQ(status(), "设置显示内容失败");
    // a single packet: unknown error codes by number
    text()->setPlainText("abc");
    board->sim.addFault(ledsim::SimFault::Error(LedCmdSetText, 10055));
    click("dyndataset");
    EXPECT_EQ(status(), "数据传输失败，错误号:10055");
    board->sim.addFault(ledsim::SimFault::Make(ledsim::SimFault::Silent, LedCmdSetText));
    click("dyndataset");
    EXPECT_EQ(status(), "接收数据超时");
    // a text needing more packet indexes than one byte holds is refused before anything is sent
    board->sim.clearRequests();
    // 255 full packets plus one byte is refused before any packet is sent.
    text()->setPlainText(QString(255 * 1024 + 1, 'w'));
    click("dyndataset");
    EXPECT_EQ(status(), "数据量太大");
    EXPECT_TRUE(of(LedCmdSetText).empty());

    // a read that keeps failing gives up after three tries of a packet
    board->sim.clearRequests();
    // Every read attempt fails here: after three tries of the first packet the read is abandoned,
    // and the text box keeps its old content.
    board->sim.addFault(ledsim::SimFault::Error(LedCmdGetText, 10001, -1));
    text()->setPlainText("unchanged");
    click("dyndataget");
    EXPECT_EQ(status(), "读取显示内容失败");
    EXPECT_EQ(of(LedCmdGetText).size(), 3u);
    EXPECT_EQ(text()->toPlainText(), "unchanged");
    board->sim.clearFaults();
    // With this fault the read still ends in success, so failed tries of a packet are retried up
    // to three times.
    board->sim.addFault(ledsim::SimFault::Error(LedCmdGetText, 10001, 2));
    setBoardText(0, "ok");
    click("dyndataget");
    EXPECT_EQ(status(), "读取显示内容成功");
    EXPECT_EQ(text()->toPlainText(), "ok");
    // a board that always sends full packets is read for at most 256 packets
    setBoardText(0, std::string(300 * 1024, 'z'));
    board->sim.clearRequests();
    click("dyndataget");
    EXPECT_EQ(status(), "读取显示内容失败");
    EXPECT_EQ(of(LedCmdGetText).size(), 256u);
}

// Each text area keeps its own typed text while the user switches between areas. Adding a board
// with six areas changes the area list only after that board is selected in "leddevice".
TEST_F(Areas, SwitchingTextAreasKeepsTheTypedTexts)
{
    combo("dyndatanumber")->setCurrentIndex(1);
    text()->setPlainText("area two");
    board->sim.edit([](ledsim::BoardSim::State& s) { s.screen[12] = 6; });
    w->addBoard(*DeviceInfo::fromPayload(board->sim.deviceInfo()));
    combo("dyndatanumber")->setCurrentIndex(1); // list unchanged until the board is chosen
    combo("leddevice")->setCurrentIndex(1);
    combo("dyndatanumber")->setCurrentIndex(1);
    text()->setPlainText("area two again");
    combo("dyndatanumber")->setCurrentIndex(4);
    EXPECT_EQ(text()->toPlainText(), "");
    text()->setPlainText("area five");
    combo("dyndatanumber")->setCurrentIndex(1);
    EXPECT_EQ(text()->toPlainText(), "area two again");
    combo("dyndatanumber")->setCurrentIndex(4);
    EXPECT_EQ(text()->toPlainText(), "area five");
    EXPECT_EQ(w->CurrentTextArea, 4);
}

// Fixture for the transfer buttons. A 5 s data wait keeps a run going while the test acts on it.
// Files are written under a temporary directory that is removed with the fixture.
class Buttons : public Areas {
protected:
    // A data packet without answer keeps a firmware run going until it is stopped.
    LumafloOptions options(std::uint16_t port) override
    {
        LumafloOptions o = FastOptions(port);
        o.transferTimeouts.dataWait = Poco::Timespan(5, 0);
        return o;
    }
    // Writes `size` bytes of a repeating pattern (i * 13, truncated to a byte) and returns the
    // path.
    std::string file(const std::string& name, std::size_t size)
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i)
            out.put(static_cast<char>(i * 13));
        return path;
    }
    // Processes queued events several times so updates posted by transfer threads reach the
    // widgets before they are checked.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QAbstractButton* button(const char* n) { return w->findChild<QAbstractButton*>(n); }
    QTemporaryDir dir;
};

// Both the firmware and the font button check the path in the same way: empty, missing, or a
// directory. None of these starts a run or sends anything.
TEST_F(Buttons, FileChecks)
{
    struct Case {
        QString path;
        const char* status;
    } cases[] = {{"", "请先选择升级文件"},
                 {dir.path() + "/missing.bin", "选择的文件不存在"},
                 {dir.path(), "选择的文件是个目录"}};
    for (const Case& c : cases) {
        edit("filename")->setText(c.path);
        click("start");
        EXPECT_EQ(status(), c.status);
        edit("zkfilename")->setText(c.path);
        click("zkupdate");
        EXPECT_EQ(status(), c.status);
    }
    EXPECT_FALSE(w->firmwareRunning());
    EXPECT_TRUE(board->sim.requests().empty());
}

// With the first data packet unanswered, the run stays alive long enough to test stopping it. The
// second start finds the board already in upgrade and runs to the end. "end" then leaves the
// upgrade state, and two odd enter-upgrade answers are tried last.
TEST_F(Buttons, FirmwareUpgradeFromTheWindow)
{
    edit("filename")->setText(QString::fromStdString(file("fw.bin", 4096)));
    // the first data packet gets no answer: the run lasts the data wait
    board->sim.addFault(ledsim::SimFault::Make(ledsim::SimFault::Silent, LedCmdFirmwareData, 1, 0));
    click("start");
    EXPECT_EQ(status(), "通讯成功，设备重启进入升级状态");
    EXPECT_TRUE(w->firmwareRunning());
    EXPECT_EQ(button("start")->text(), "停止升级");
    // no font upload while the firmware runs
    edit("zkfilename")->setText(QString::fromStdString(file("hz16X16.FON", 8)));
    click("zkupdate");
    EXPECT_FALSE(w->fontRunning());
    // "停止升级" during the data step: the run ends, no finish is sent
    ledtest::WaitUntil([&] { return !of(LedCmdFirmwareData).empty(); });
    ASSERT_EQ(of(LedCmdFirmwareData).size(), 1u);
    const Poco::Timestamp stopping;
    click("start");
    // Stopping must not wait out the 5 s data wait.
    EXPECT_LT(stopping.elapsed(), 1000 * 1000);
    EXPECT_FALSE(w->firmwareRunning());
    settle();
    EXPECT_EQ(button("start")->text(), "开始升级");
    EXPECT_FALSE(w->findChild<QProgressBar*>("progress")->isVisible());
    // After the stop only one firmware-control request is on record.
    EXPECT_EQ(of(LedCmdFirmwareControl).size(), 1u);

    // again: the board is already in its upgrade state; this time to the end
    click("start");
    EXPECT_EQ(status(), "通讯成功，继续升级");
    // Waits for the transfer thread, and settle then lets its final status reach the window.
    w->joinTransfers();
    settle();
    EXPECT_EQ(status(), "升级成功");
    EXPECT_EQ(button("start")->text(), "开始升级");
    EXPECT_EQ(board->sim.state().fwImage.size(), 4096u);

    click("end");
    EXPECT_EQ(status(), "退出升级成功");
    EXPECT_FALSE(board->sim.state().inUpgrade);

    // an enter-upgrade answer of another length starts the upgrade without a text
    board->sim.addFault(ledsim::SimFault::Before(
        LedCmdEnterUpgrade, ledsim::BoardSim::MakeFrame(LedCmdEnterUpgrade, 0, 0, Bytes(8, 0))));
    click("start");
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(w->firmwareRunning());
    w->joinTransfers();
    // a wrong 12-byte answer starts nothing
    board->sim.addFault(ledsim::SimFault::Error(LedCmdEnterUpgrade, 10001));
    click("start");
    EXPECT_EQ(status(), "通讯失败");
    EXPECT_FALSE(w->firmwareRunning());
}

// While a font upload runs, its button is disabled and a firmware start is refused. The unanswered
// font packet ends that run with the timeout text, and the next upload succeeds.
TEST_F(Buttons, FontUploadDisablesItsButton)
{
    edit("zkfilename")->setText(QString::fromStdString(file("hz16X16.FON", 2050)));
    board->sim.addFault(ledsim::SimFault::Make(ledsim::SimFault::Silent, LedCmdFontData, 1, 1));
    click("zkupdate");
    EXPECT_TRUE(w->fontRunning());
    // The button is disabled from the transfer thread, so events are processed while waiting.
    ledtest::WaitUntil([&] { return !button("zkupdate")->isEnabled(); }, [&] { settle(); });
    EXPECT_FALSE(button("zkupdate")->isEnabled());
    // no firmware upgrade while the font upload runs
    edit("filename")->setText(QString::fromStdString(file("fw.bin", 8)));
    click("start");
    EXPECT_FALSE(w->firmwareRunning());
    w->joinTransfers();
    settle();
    EXPECT_TRUE(button("zkupdate")->isEnabled());
    EXPECT_EQ(status(), "接收数据超时");
    click("zkupdate");
    w->joinTransfers();
    settle();
    EXPECT_EQ(status(), "字库上传成功");
}

// Closing the window during an 8 s data wait must stop the transfer and finish destruction within
// 1 s. The board starts already in upgrade, so the run reaches its data step straight away.
TEST(LumafloClose, ClosingStopsARunningTransferPromptly)
{
    App();
    LoopbackBoard board;
    board.sim.edit([](ledsim::BoardSim::State& s) { s.inUpgrade = true; });
    board.sim.addFault(ledsim::SimFault::Make(ledsim::SimFault::Silent, LedCmdFirmwareData, 1, 0));
    LumafloOptions o = FastOptions(board.port());
    o.transferTimeouts.dataWait = Poco::Timespan(8, 0); // the real wait
    auto w = std::make_unique<LumafloWindow>(o);
    QTemporaryDir dir;
    const QString path = dir.path() + "/fw.bin";
    std::ofstream(path.toStdString(), std::ios::binary) << std::string(2048, 'f');
    // This window is not given a board entry, so the address is typed into "ipaddr".
    w->findChild<QLineEdit*>("ipaddr")->setText("127.0.0.1");
    w->findChild<QLineEdit*>("filename")->setText(path);
    w->findChild<QAbstractButton*>("start")->click();
    ASSERT_TRUE(w->firmwareRunning());
    // Gives the transfer thread time to reach the silent data packet before closing.
    Poco::Thread::sleep(100);
    const Poco::Timestamp closing;
    w->close();
    EXPECT_FALSE(w->firmwareRunning());
    w.reset();
    EXPECT_LT(closing.elapsed(), 1000 * 1000);
}
