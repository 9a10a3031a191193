// The Lumaflo window offscreen: controls and defaults, the settings commands against the
// simulated board over UDP, network time against a local responder, and the capture fallbacks.
#include "BoardFields.h"
#include "ErrorText.h"
#include "GbkText.h"
#include "LedTestSupport.h"
#include "LumafloWindow.h"
#include "NetTime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <Poco/LocalDateTime.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

// Declared for posix_spawn below, which hands the test's own environment to the simulator program.
extern char** environ;

using namespace led;
using namespace ledtest;

namespace {

// Creates the one QApplication on the first call and keeps it for the whole run. Each test calls
// it before building a widget, because Qt needs the application object first. The argument buffers
// are static because QApplication keeps referring to argc and argv.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "ledWindowTest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Records a non-fatal failure that names the missing child and still returns the pointer, so it
// can sit inside an expression. A miss yields null.
template <typename T> T* Find(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// ASSERT on a miss returns only from this helper. click() runs the connected command
// synchronously, so the status line is final when it returns.
void Click(QWidget& w, const char* name)
{
    QAbstractButton* b = w.findChild<QAbstractButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

QString Status(LumafloWindow& w) { return w.statusText(); }

// One step for WaitUntil: it runs pending events for at most 20 ms, so queued input and timers are
// delivered between checks.
void Settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

// A click as the window system delivers it: queued, taken when the window's thread runs events.
void QueueClick(QWidget* target)
{
    // Works in the top-level window's coordinates because the window system delivers mouse events
    // to the QWindow, which then finds the child under the point, as for a real click at the
    // target's centre.
    QWidget* top = target->window();
    QWindow* w = top->windowHandle();
    const QPointF local = target->mapTo(top, target->rect().center());
    const QPointF global = w->mapToGlobal(local.toPoint());
    using Q = QWindowSystemInterface;
    // Asynchronous delivery only queues the events. They go through hit testing and focus handling
    // when the event loop next runs, so callers must settle events afterwards.
    Q::handleMouseEvent<Q::AsynchronousDelivery>(w, local, global, Qt::LeftButton, Qt::LeftButton,
                                                 QEvent::MouseButtonPress);
    // On release no button is held any more, while LeftButton names the button that changed.
    Q::handleMouseEvent<Q::AsynchronousDelivery>(w, local, global, Qt::NoButton, Qt::LeftButton,
                                                 QEvent::MouseButtonRelease);
}

// Typing of digits and dots, a press and a release per key, to the window's focus widget.
void QueueTyping(QWidget* top, const QString& text)
{
    using Q = QWindowSystemInterface;
    for (const QChar c : text) {
        // For digits and '.' the character code equals the Qt key code, e.g. '7' is 0x37 and so is
        // Qt::Key_7, so one number serves as both key and text. Other characters would not map
        // this way.
        const int key = c.unicode(); // Qt::Key_0 .. Qt::Key_9, Qt::Key_Period
        Q::handleKeyEvent<Q::AsynchronousDelivery>(top->windowHandle(), QEvent::KeyPress, key, Qt::NoModifier, c);
        Q::handleKeyEvent<Q::AsynchronousDelivery>(top->windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier, c);
    }
}

// The window shown and active, driven with queued input as an operator drives it.
struct Operator {
    // Held by reference, so the window must outlive the operator.
    LumafloWindow& w;
    explicit Operator(LumafloWindow& window) : w(window)
    {
        w.show();
        // Keys go to the active window's focus widget, so typing is only reliable once activation
        // has really happened, hence the wait.
        w.activateWindow();
        EXPECT_TRUE(ledtest::WaitUntil([&] { return w.isActiveWindow(); }, Settle));
    }
    // Clicks into an empty field and types the text.
    void type(const char* field, const QString& text)
    {
        auto* edit = Find<QLineEdit>(w, field);
        // Typing inserts at the cursor, so a field that already has text would end up mixed.
        // Requiring it empty keeps the expected text exact.
        ASSERT_TRUE(edit->text().isEmpty()) << field;
        QueueClick(edit);
        QueueTyping(&w, text);
        // The edit holding exactly the text shows that every queued key has been handled.
        ASSERT_TRUE(ledtest::WaitUntil([&] { return edit->text() == text; }, Settle)) << edit->text().toStdString();
    }
    // Shows the page of the button (by its tab button) and clicks it; returns once the click's
    // command has run.
    void click(const char* page, const char* name)
    {
        auto* button = Find<QAbstractButton>(w, name);
        // A button on a page other than the current one is hidden and cannot take a click. Its
        // page's tab button is clicked first, and the wait lasts until the button shows.
        if (!button->isVisible()) {
            QueueClick(Find<QAbstractButton>(w, page));
            ASSERT_TRUE(ledtest::WaitUntil([&] { return button->isVisible(); }, Settle)) << name;
        }
        int clicks = 0;
        // Counting the button's clicked signal tells that the queued press and release have
        // reached it, rather than only been queued.
        const auto counted = QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        QueueClick(button);
        const bool done = ledtest::WaitUntil([&] { return clicks == 1; }, Settle);
        // Disconnected before returning because the lambda refers to the local counter, which
        // would dangle on a later click of the same button.
        QObject::disconnect(counted);
        ASSERT_TRUE(done) << name;
    }
};

// Lists each entry as "text=data", e.g. "恒流屏=3", so a check covers both what is shown and the
// value behind it.
QStringList Items(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i) + "=" + c->itemData(i).toString();
    return out;
}

// Shortens every wait so failure cases end quickly. It also turns adapter listing off so the
// adapter list holds only what a test adds.
LumafloOptions FastOptions(std::uint16_t port = LedBoardPort)
{
    LumafloOptions o;
    o.boardPort = port;
    o.timeouts = LinkTimeouts{Poco::Timespan(0, 300 * 1000), Poco::Timespan(0, 400 * 1000)};
    o.searchWindow = Poco::Timespan(0, 800 * 1000);
    o.ntpTimeout = Poco::Timespan(0, 200 * 1000);
    o.listAdapters = false;
    // Replaces the computer-clock setter with one that only returns a text, so no test reaches the
    // real clock unless it supplies its own setter.
    o.clockSetter = [](const Poco::Timestamp&) { return std::string("clock setter not expected"); };
    return o;
}

// A window talking to a simulated board on loopback; the board's own address is 127.0.0.1.
struct BoardWindow {
    // Declared before the window. Members are built in declaration order, so the board and its
    // port exist when the window's options are made.
    LoopbackBoard board;
    LumafloWindow w;
    // The comma expression calls App() first, because the QApplication must exist before the
    // window is constructed.
    BoardWindow() : w((App(), FastOptions(board.port())))
    {
        // The board then reports the loopback address, so commands aimed at the chosen board's
        // address still reach the simulator.
        board.sim.edit([](ledsim::BoardSim::State& s) { s.ip = {127, 0, 0, 1}; });
        // Adds the board as a search would, from the simulator's own device-info payload.
        // Selecting it then fills the pages.
        w.addBoard(*DeviceInfo::fromPayload(board.sim.deviceInfo()));
        Find<QComboBox>(w, "leddevice")->setCurrentIndex(0);
    }
    ledsim::SimRequest lastRequest() const
    {
        const auto r = board.sim.requests();
        // Returns an empty request when the board has received none, so a check fails on the
        // comparison instead of on a missing element.
        return r.empty() ? ledsim::SimRequest{} : r.back();
    }
};

} // namespace

TEST(LumafloWindow, ControlsTextsAndDefaults)
{
    App();
    LumafloWindow w(FastOptions());
    EXPECT_EQ(w.size(), QSize(550, 750));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    const char* named[] = {
        "filename", "openfile", "progress", "status", "start", "end", "zkfilename", "zkopenfile", "zkupdate", "zkcombo",
        "devicetime", "deviceget", "systemtime", "deviceset", "ipaddr", "maskaddr", "gateaddr", "macaddr",
        "deviceipget", "deviceipset", "nettime", "nettimeget", "syncpc", "leddevice", "devicesearch", "netportlabel",
        "netportsel", "macsel", "devicename", "devicenameset", "devicereset", "devicewidth", "devicehigh",
        "deviceparamset", "deviceparamget", "tdevicename", "datapolarity", "dynnum", "oepolarity", "datascan",
        "dynsave", "tablayout", "dateposx", "dateposy", "dateposwidth", "dateposhigh", "datestay", "datespeed",
        "datestyle", "dateeffect", "datefontsize", "datedate", "datetime", "dateweek", "daterownum", "dateyearnum",
        "datehournum", "dateconfset", "dateconfget", "dynposx", "dynposy", "dynposwidth", "dynposhigh", "dynstay",
        "dynspeed", "dynnumber", "dyneffect", "dynfontsize", "dynalign", "dynconfset", "dynconfget", "dynmaxdata",
        "dynconfallset", "dynconfallget", "dyndata", "dyndatanumber", "dynposreset", "dyndataset", "dyndataget",
        "pversion", "pdatetime", "did", "deviceversionget", "screenteststart", "screentestend", "screenclear",
        "devreboot", "quickfont", "quickgen", "quickset", "wpcapinstall", "publicdisplay", "TabSlider", "minbtn",
        "closebtn", "basic", "advance", "program", "netportUI"};
    // Only presence is checked here; texts and item lists are checked further on.
    for (const char* n : named)
        EXPECT_NE(w.findChild<QWidget*>(n), nullptr) << n;
    // "dyndata" is the text; its page option has another name
    EXPECT_NE(w.findChild<QTextEdit*>("dyndata"), nullptr);
    EXPECT_EQ(Find<QPushButton>(w, "dyndataoption")->text(), "显示内容设置");

    struct Text {
        const char* name;
        const char* text;
    } texts[] = {{"TabSlider", "PexalineV1.4"}, {"basic", "基本设置"}, {"advance", "高级设置"},
                 {"program", "显示参数设置"}, {"publicdisplay", "显示使用说明"}, {"devicesearch", "搜索设备"},
                 {"netportlabel", "电脑网口:"}, {"macsel", "MAC层通讯"}, {"syncpc", "修改电脑时间"},
                 {"deviceget", "读取设备时间"}, {"deviceset", "设置设备时间"}, {"deviceipget", "读取设备IP"},
                 {"deviceipset", "设置设备IP"}, {"dynsave", "保存显示内容"}, {"deviceparamget", "读取设备参数"},
                 {"deviceparamset", "设置设备参数"}, {"deviceversionget", "获取设备版本"},
                 {"devicenameset", "设置设备名称"}, {"devicereset", "恢复出厂设置"},
                 {"screenteststart", "开始屏幕测试"}, {"screentestend", "结束屏幕测试"}, {"screenclear", "清空屏幕"},
                 {"devreboot", "重启设备"}, {"openfile", "打开升级文件"}, {"start", "开始升级"}, {"end", "退出升级"},
                 {"zkopenfile", "打开字库文件"}, {"zkupdate", "上传字库文件"}, {"quickgen", "快速生成配置"},
                 {"quickset", "应用配置"}, {"dynconfget", "读取配置"}, {"dynconfset", "应用配置"},
                 {"dynconfallget", "读取全部配置"}, {"dynconfallset", "应用全部配置"}, {"dyndataget", "读取显示内容"},
                 {"dyndataset", "设置显示内容"}, {"dynposreset", "显示位置不变化"}, {"datedate", "显示日期"},
                 {"datetime", "显示时间"}, {"dateweek", "显示星期"}, {"daterownum", "多行显示"},
                 {"dateyearnum", "2位年份"}, {"datehournum", "12小时制"}, {"wpcapinstall", "安装MAC层驱动"}};
    // Reads the "text" property, so one loop fits buttons, check boxes and labels alike.
    for (const Text& t : texts) {
        QWidget* c = w.findChild<QWidget*>(t.name);
        ASSERT_NE(c, nullptr) << t.name;
        EXPECT_EQ(c->property("text").toString(), QString(t.text)) << t.name;
    }
    EXPECT_EQ(Find<QWidget>(w, "minbtn")->toolTip(), "最小化");
    EXPECT_EQ(Find<QWidget>(w, "closebtn")->toolTip(), "关闭");
    EXPECT_EQ(Find<QWidget>(w, "dynsave")->toolTip(), "保存后显示内容断电不丢失");
    EXPECT_EQ(Find<QWidget>(w, "maskaddr")->toolTip(), "如果不需要修改，请清空");

    // The scan list's order differs from its values: the third entry sends 3 and the fourth sends
    // 2. The index alone is therefore not the value sent.
    EXPECT_EQ(Items(Find<QComboBox>(w, "datascan")),
              QStringList({"4扫模式1=0", "4扫模式2=1", "恒流屏=3", "16扫=2"}));
    EXPECT_EQ(Items(Find<QComboBox>(w, "dateeffect")), QStringList({"静止=0", "左移=1", "上移=2", "下移=3", "翻页=4"}));
    EXPECT_EQ(Items(Find<QComboBox>(w, "dyneffect")), Items(Find<QComboBox>(w, "dateeffect")));
    EXPECT_EQ(Items(Find<QComboBox>(w, "dynalign")), QStringList({"左=0", "中=1", "右=2"}));
    EXPECT_EQ(Items(Find<QComboBox>(w, "datestyle")), QStringList({"XXXX年XX月XX日=0", "XXXX-XX-XX=1"}));
    EXPECT_EQ(Items(Find<QComboBox>(w, "quickfont")), QStringList({"12=12", "16=16", "24=24", "32=32"}));
    EXPECT_EQ(Find<QComboBox>(w, "dynnum")->count(), 16);
    // Sixteen choices, but nothing is selected until a board is chosen.
    EXPECT_EQ(Find<QComboBox>(w, "dynnum")->currentIndex(), -1);
    EXPECT_EQ(Find<QComboBox>(w, "datapolarity")->currentText(), "低");
    EXPECT_EQ(Find<QComboBox>(w, "oepolarity")->currentText(), "高");
    EXPECT_EQ(Find<QComboBox>(w, "datascan")->currentText(), "4扫模式1");
    EXPECT_EQ(Find<QComboBox>(w, "datefontsize")->currentIndex(), -1);
    // isVisibleTo the window checks the hidden state even though the window is never shown.
    EXPECT_FALSE(Find<QWidget>(w, "progress")->isVisibleTo(&w));
    EXPECT_FALSE(Find<QWidget>(w, "zkcombo")->isVisibleTo(&w));

    // the page options switch the pages
    auto* pages = Find<QStackedWidget>(w, "tablayout");
    EXPECT_EQ(pages->currentIndex(), 0);
    // Each option is clicked in turn; the last, "basic", brings back page 0.
    const char* options[] = {"advance", "program", "dyndataoption", "basic"};
    const int expected[] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) {
        Click(w, options[i]);
        EXPECT_EQ(pages->currentIndex(), expected[i]) << options[i];
    }
}

TEST(LumafloWindow, ClockTextAndTimer)
{
    // Weekday 0 and 7 both give Sunday, while weekday 9 drops the weekday part altogether, as the
    // fourth call shows.
    EXPECT_EQ(ClockText(2025, 3, 9, 7, 5, 3, 0), "2025年3月9日 07:05:03 星期日");
    EXPECT_EQ(ClockText(2025, 3, 9, 7, 5, 3, 7), "2025年3月9日 07:05:03 星期日");
    EXPECT_EQ(ClockText(2031, 12, 31, 23, 59, 0, 3), "2031年12月31日 23:59:00 星期三");
    EXPECT_EQ(ClockText(2025, 3, 9, 7, 5, 3, 9), "2025年3月9日 07:05:03");
    App();
    LumafloWindow w(FastOptions());
    auto* systemtime = Find<QLabel>(w, "systemtime");
    // The label is filled by the window's clock timer, not at construction, so events are run in
    // 50 ms steps until text appears.
    ledtest::WaitUntil([&] { return !systemtime->text().isEmpty(); },
                       [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); });
    EXPECT_TRUE(systemtime->text().contains("年")) << systemtime->text().toStdString();
    EXPECT_TRUE(systemtime->text().contains(" 星期")) << systemtime->text().toStdString();
}

TEST(LumafloFields, NetworkFieldParsing)
{
    // Blank text parses to four zero bytes, and spaces around each part are ignored. A part over
    // 255, too few or too many parts, an empty part, letters or a sign are refused.
    struct Case {
        const char* text;
        bool ok;
        std::array<std::uint8_t, 4> bytes;
    } ips[] = {
        {"", true, {0, 0, 0, 0}},
        {"  ", true, {0, 0, 0, 0}},
        {"192.168.1.44", true, {192, 168, 1, 44}},
        {" 10 . 0 .0. 7 ", true, {10, 0, 0, 7}},
        {"192.168.1.300", false, {}},
        {"192.168.1", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1.2..4", false, {}},
        {"a.b.c.d", false, {}},
        {"-1.2.3.4", false, {}},
    };
    for (const Case& c : ips) {
        const auto r = ParseAddressField(c.text);
        EXPECT_EQ(r.has_value(), c.ok) << c.text;
        // Bytes are compared only when parsing succeeded as expected, so a wrong success or
        // failure is reported once, by the has_value check.
        if (r && c.ok) {
            EXPECT_EQ(*r, c.bytes) << c.text;
        }
    }
    // MAC parts are one or two hex digits of either case, separated by colons. Blank text gives
    // the default address.
    EXPECT_EQ(*ParseMacField("aa:bb:cc:dd:ee:ff"), (MacAddress{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
    EXPECT_EQ(*ParseMacField("1:2:3:a:B:0f"), (MacAddress{1, 2, 3, 0xA, 0xB, 0xF}));
    EXPECT_EQ(*ParseMacField(""), MacAddress{});
    for (const char* bad : {"aa-bb-cc-dd-ee-ff", "aa:bb:cc:dd:ee", "aaa:bb:cc:dd:ee:ff", "gg:bb:cc:dd:ee:ff",
                            "aa:bb:cc:dd:ee:ff:00", "aa::cc:dd:ee:ff"})
        EXPECT_FALSE(ParseMacField(bad)) << bad;
    // Numbers must fit 16 bits: 65535 passes, while 65536 and longer digit runs fail. Blank text
    // reads as 0.
    EXPECT_EQ(*ParseNumberField(""), 0u);
    EXPECT_EQ(*ParseNumberField("65535"), 65535u);
    EXPECT_FALSE(ParseNumberField("65536"));
    EXPECT_FALSE(ParseNumberField("12a"));
    EXPECT_FALSE(ParseNumberField("99999999999"));
}

TEST(LumafloWindow, ChoosingABoardFillsThePages)
{
    BoardWindow b;
    LumafloWindow& w = b.w;
    EXPECT_EQ(Find<QComboBox>(w, "leddevice")->currentText(), "127.0.0.1 (E4:1D:2D:37:99:F2)");
    EXPECT_EQ(Find<QLineEdit>(w, "ipaddr")->text(), "127.0.0.1");
    EXPECT_EQ(Find<QLineEdit>(w, "maskaddr")->text(), "255.255.255.0");
    EXPECT_EQ(Find<QLineEdit>(w, "macaddr")->text(), "E4:1D:2D:37:99:F2");
    EXPECT_EQ(Find<QLineEdit>(w, "devicename")->text(), "LED");
    EXPECT_EQ(Find<QLabel>(w, "tdevicename")->text(), "LED");
    EXPECT_EQ(Find<QLineEdit>(w, "devicewidth")->text(), "128");
    EXPECT_EQ(Find<QLineEdit>(w, "devicewidth")->toolTip(), "最大:1024");
    EXPECT_EQ(Find<QComboBox>(w, "dynnum")->currentText(), "2");
    EXPECT_EQ(Find<QComboBox>(w, "oepolarity")->currentText(), "高");
    EXPECT_EQ(Items(Find<QComboBox>(w, "dynnumber")), QStringList({"1=0", "2=1"}));
    EXPECT_EQ(Items(Find<QComboBox>(w, "dyndatanumber")), QStringList({"1=0", "2=1"}));
    // a board reporting 0 areas leaves "dynnum" without selection and empties the area lists
    b.board.sim.edit([](ledsim::BoardSim::State& s) { s.screen[12] = 0; s.ip = {127, 0, 0, 1}; });
    Find<QComboBox>(w, "dynnum")->setCurrentIndex(-1);
    w.addBoard(*DeviceInfo::fromPayload(b.board.sim.deviceInfo()));
    // The new board is the second entry in the board list.
    Find<QComboBox>(w, "leddevice")->setCurrentIndex(1);
    EXPECT_EQ(Find<QComboBox>(w, "dynnum")->currentIndex(), -1);
    EXPECT_EQ(Find<QComboBox>(w, "dynnumber")->count(), 0);
}

TEST(LumafloWindow, ClockCommands)
{
    BoardWindow b;
    LumafloWindow& w = b.w;
    Click(w, "deviceget");
    EXPECT_EQ(Status(w), "读取设备时间成功");
    EXPECT_EQ(Find<QLabel>(w, "devicetime")->text(), "2025年3月9日 07:05:03 星期日");
    EXPECT_EQ(b.lastRequest().raw, HexBytes("5A 56 02 01 02 00 00 00 00 00 00 00"));

    // an impossible date, an unknown weekday
    b.board.sim.edit([](ledsim::BoardSim::State& s) { s.clock.month = 13; });
    // Month 13 is refused.
    Click(w, "deviceget");
    EXPECT_EQ(Status(w), "读取设备时间失败");
    // February 29 in year 23, which is not a leap year, is refused too.
    b.board.sim.edit([](ledsim::BoardSim::State& s) { s.clock.month = 2; s.clock.day = 29; s.clock.year = 23; });
    Click(w, "deviceget");
    EXPECT_EQ(Status(w), "读取设备时间失败");
    // The fields run from seconds up to the two-digit year, as the expected text shows. Weekday 9
    // is out of range, so the text has no weekday.
    b.board.sim.edit([](ledsim::BoardSim::State& s) { s.clock = {1, 2, 3, 9, 4, 5, 26}; });
    Click(w, "deviceget");
    EXPECT_EQ(Find<QLabel>(w, "devicetime")->text(), "2026年5月4日 03:02:01");

    // a short reply and an error reply give the failure text, silence the time-out's text
    b.board.sim.addFault(ledsim::SimFault::Truncate(LedCmdClock, 15));
    Click(w, "deviceget");
    EXPECT_EQ(Status(w), "读取设备时间失败");
    b.board.sim.addFault(ledsim::SimFault::Make(ledsim::SimFault::Silent, LedCmdClock));
    Click(w, "deviceget");
    EXPECT_EQ(Status(w), "接收数据超时");

    // Taken before the click, so the sent year, month and weekday match it unless the clock
    // crosses midnight during the click.
    const Poco::LocalDateTime before;
    Click(w, "deviceset");
    EXPECT_EQ(Status(w), "设置设备时间成功");
    const auto r = b.lastRequest();
    // A set request is 19 bytes with argument 1. Payload bytes 6, 5 and 3 hold the year modulo
    // 100, the month and the weekday.
    ASSERT_EQ(r.raw.size(), 19u);
    EXPECT_EQ(r.arg, 1);
    EXPECT_EQ(r.payload[6], before.year() % 100);
    EXPECT_EQ(r.payload[5], before.month());
    EXPECT_EQ(r.payload[3], before.dayOfWeek());
    b.board.sim.addFault(ledsim::SimFault::Error(LedCmdClock, 10001));
    Click(w, "deviceset");
    EXPECT_EQ(Status(w), "设置设备时间失败");

    // an empty address sends nothing
    const auto count = b.board.sim.requests().size();
    // With the address field blank the window refuses before sending, so the request count must
    // not change.
    Find<QLineEdit>(w, "ipaddr")->clear();
    Click(w, "deviceget");
    EXPECT_EQ(Status(w), "请先输入IP地址");
    EXPECT_EQ(b.board.sim.requests().size(), count);
}

TEST(LumafloWindow, NetworkCommands)
{
    BoardWindow b;
    LumafloWindow& w = b.w;
    Click(w, "deviceipget");
    EXPECT_EQ(Status(w), "读取设备IP信息成功");
    EXPECT_EQ(Find<QLineEdit>(w, "gateaddr")->text(), "192.168.1.1");

    // Each case fills all four fields. The payload is nullptr where the window must refuse without
    // sending anything.
    struct Case {
        const char *ip, *mask, *gate, *mac;
        const char* status;
        const char* payload; // nullptr: nothing sent
    } cases[] = {
        {"", "", "", "", "设置设备IP命令发送成功", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"127.0.0.1", "255.255.0.0", "", "aa:bb:cc:dd:ee:ff", "设置设备IP命令发送成功",
         "AA BB CC DD EE FF 7F 00 00 01 FF FF 00 00 00 00 00 00 00 00 00 00 00"},
        {"192.168.1", "", "", "", "设备IP格式错误", nullptr},
        {"192.168.1.300", "", "", "", "设备IP格式错误", nullptr},
        {"", "255.255.255", "", "", "子网掩码格式错误", nullptr},
        {"", "", "10.0.0.256", "", "网关IP格式错误", nullptr},
        {"", "", "", "aa-bb-cc-dd-ee-ff", "MAC地址格式错误", nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so each case sees only its own request.
        b.board.sim.clearRequests();
        Find<QLineEdit>(w, "ipaddr")->setText(c.ip);
        Find<QLineEdit>(w, "maskaddr")->setText(c.mask);
        Find<QLineEdit>(w, "gateaddr")->setText(c.gate);
        Find<QLineEdit>(w, "macaddr")->setText(c.mac);
        Click(w, "deviceipset");
        EXPECT_EQ(Status(w), c.status) << c.ip << c.mask << c.gate << c.mac;
        // The status only reports the send, so the request may reach the board after the click
        // returns. The wait avoids checking too early.
        if (c.payload)
            ledtest::WaitUntil([&] { return !b.board.sim.requests().empty(); });
        const auto reqs = b.board.sim.requests();
        if (!c.payload) {
            EXPECT_TRUE(reqs.empty());
            continue;
        }
        ASSERT_EQ(reqs.size(), 1u);
        // The frame is 35 bytes in all, 23 of them payload.
        EXPECT_EQ(reqs[0].raw.size(), 35u);
        EXPECT_EQ(reqs[0].payload, HexBytes(c.payload));
    }
    // the network commands go to the selected board's address, not to "ipaddr"
    Find<QLineEdit>(w, "ipaddr")->setText("127.0.0.9");
    Click(w, "deviceipget");
    EXPECT_EQ(Status(w), "读取设备IP信息成功");
}

// Without a board found by the search: the read goes to the typed address; a
// command that needs a found board says so instead of doing nothing.
TEST(LumafloWindow, NetworkCommandsWithoutAFoundBoard)
{
    LoopbackBoard board;
    LumafloWindow w((App(), FastOptions(board.port())));
    ASSERT_EQ(Find<QComboBox>(w, "leddevice")->count(), 0);
    Find<QLineEdit>(w, "ipaddr")->setText("127.0.0.1");
    Click(w, "deviceipget");
    EXPECT_EQ(Status(w), "读取设备IP信息成功");
    EXPECT_EQ(Find<QLineEdit>(w, "gateaddr")->text(), "192.168.1.1");
    // Exactly one request, sent to the typed loopback address.
    EXPECT_EQ(board.sim.requests().size(), 1u);

    Find<QLineEdit>(w, "ipaddr")->clear();
    Click(w, "deviceipget");
    EXPECT_EQ(Status(w), "请先输入IP地址");
    Find<QLineEdit>(w, "ipaddr")->setText("127.0.0.1");
    Click(w, "deviceipset");
    // The set command needs a board from the search, unlike the read just before it.
    EXPECT_EQ(Status(w), "请先搜索并选择设备");
    EXPECT_EQ(board.sim.requests().size(), 1u); // nothing more sent
}

// The ledsim program, started with the given options plus "--quiet"; port() is the UDP port it
// says it answers on (0 when it did not start).
class LedsimProgram {
public:
    // Captures the program's standard error through a pipe. On a pipe or spawn failure the pid
    // stays -1 and port() stays 0.
    explicit LedsimProgram(std::vector<std::string> options)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        // The program path becomes argv[0].
        options.insert(options.begin(), LEDSIM_PATH);
        options.push_back("--quiet");
        // The pointers point into the strings of options, which live until the constructor ends,
        // after the spawn.
        std::vector<char*> argv;
        for (auto& a : options)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child the pipe's write end becomes standard error, and its read end is closed
        // there.
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int rc = ::posix_spawn(&m_pid, LEDSIM_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0)
            m_pid = -1;
        else
            readPort(out[0]);
        ::close(out[0]);
    }
    // Stops a started program with SIGTERM and reaps it with waitpid.
    ~LedsimProgram()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    std::uint16_t port() const { return m_port; }
    // Everything read from the program's standard error, for use in failure messages.
    const std::string& said() const { return m_said; }

private:
    // Reads what it says until the line "ledsim: UDP on ADDR:PORT" (or its end).
    void readPort(int fd)
    {
        const std::string mark = "UDP on ";
        char buf[256];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // Gives up, leaving the port 0, after 120 seconds without output or on a poll error.
            if (::poll(&p, 1, 120000) <= 0)
                return;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return;
            // Output may arrive in pieces, so it is gathered and the whole text is searched each
            // time.
            m_said.append(buf, static_cast<std::size_t>(n));
            const auto at = m_said.find(mark);
            // The line counts only once its newline has arrived, so a partly read port number is
            // never used.
            const auto end = at == std::string::npos ? at : m_said.find('\n', at);
            if (end != std::string::npos) {
                const std::string address = m_said.substr(at + mark.size(), end - at - mark.size());
                m_port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
                return;
            }
        }
    }
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    std::string m_said;
};

// The README's walk-through: ledsim on loopback with --ip 127.0.0.1 reports that address, so
// the commands after "读取设备IP" still reach it; without --ip it reports its own default.
TEST(LumafloWindow, LedsimOnLoopbackReportsALoopbackAddress)
{
    App();
    {
        // Port 0 lets the system choose a free port, which the program then reports. The enclosing
        // block ends this program and its window before the second program starts.
        LedsimProgram sim({"--udp", "127.0.0.1:0", "--ip", "127.0.0.1"});
        ASSERT_NE(sim.port(), 0) << sim.said();
        LumafloWindow w(FastOptions(sim.port()));
        Operator op(w);
        op.type("ipaddr", "127.0.0.1");
        op.click("basic", "deviceipget");
        EXPECT_EQ(Status(w), "读取设备IP信息成功");
        // The board reported the typed address, so the field keeps it.
        EXPECT_EQ(Find<QLineEdit>(w, "ipaddr")->text(), "127.0.0.1");
        op.click("basic", "deviceget");
        EXPECT_EQ(Status(w), "读取设备时间成功");
        op.click("basic", "deviceparamget");
        EXPECT_EQ(Status(w), "读取设备参数成功");
    }
    LedsimProgram plain({"--udp", "127.0.0.1:0"});
    ASSERT_NE(plain.port(), 0) << plain.said();
    LumafloWindow w(FastOptions(plain.port()));
    Operator op(w);
    op.type("ipaddr", "127.0.0.1");
    op.click("basic", "deviceipget");
    EXPECT_EQ(Status(w), "读取设备IP信息成功");
    // Without --ip the board reports its default address, and the window writes that into the
    // field.
    EXPECT_EQ(Find<QLineEdit>(w, "ipaddr")->text(), "192.168.1.77"); // the next command would go there
}

// A typed address whose port nothing listens on: every command that waits for the board shows
// the refusal in the program's language.
TEST(LumafloWindow, ARefusedConnectionIsShownInChinese)
{
    LumafloWindow w((App(), FastOptions(ClosedLoopbackPort())));
    Operator op(w);
    op.type("ipaddr", "127.0.0.1");

    struct Case {
        const char* page;
        const char* button;
    } cases[] = {{"basic", "deviceget"},    {"basic", "deviceset"},         {"basic", "deviceipget"},
                 {"basic", "deviceparamget"}, {"advance", "deviceversionget"}, {"advance", "end"}};
    // Each command is driven through real queued input, one after another on the same window.
    for (const Case& c : cases) {
        op.click(c.page, c.button);
        EXPECT_EQ(Status(w).toStdString(), "连接被拒绝") << c.button;
    }
}

// The search blocks for its whole window: while it runs the button is off,
// the cursor waits and the status line says so; afterwards all is back.
TEST(LumafloWindow, SearchShowsThatItIsBusy)
{
    LumafloWindow w((App(), FastOptions()));
    // With a MAC of nullopt and a name that does not exist, the search fails at once, so only the
    // busy handling is observed.
    w.addAdapter("no-such-if0", "none", std::nullopt); // fails at once, sends nothing
    Find<QComboBox>(w, "netportsel")->setCurrentIndex(0);
    auto* button = Find<QPushButton>(w, "devicesearch");
    struct Seen {
        bool enabled;
        bool waitCursor;
        QString status;
    };
    QList<Seen> seen;
    // The search blocks inside click(), so its middle can only be seen from a handler that runs
    // meanwhile. This filter records the state at each enable change and returns false, so the
    // button still gets the event.
    struct Watch : QObject {
        std::function<void()> onChange;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::EnabledChange)
                onChange();
            return false;
        }
    } watch;
    watch.onChange = [&] {
        const QCursor* c = QApplication::overrideCursor();
        seen.append({button->isEnabled(), c && c->shape() == Qt::WaitCursor, Status(w)});
    };
    button->installEventFilter(&watch);
    button->click();
    button->removeEventFilter(&watch);
    // Two changes: the button goes off when the search starts and on again when it ends.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FALSE(seen[0].enabled);
    EXPECT_EQ(seen[0].status, "正在搜索设备，请稍候...");
    EXPECT_TRUE(seen[1].enabled);
    EXPECT_TRUE(button->isEnabled());
    // No override cursor is left once the search is over.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Status(w), "找不到网卡: no-such-if0");
    // The wait cursor is on from before the button goes off until after it is back.
    EXPECT_TRUE(seen[0].waitCursor);
    EXPECT_TRUE(seen[1].waitCursor);
}

TEST(LumafloWindow, NameScreenVersionAndControl)
{
    BoardWindow b;
    LumafloWindow& w = b.w;
    // name: GBK, cut at the last whole character within 100 bytes
    QString name = "A";
    for (int i = 0; i < 60; ++i)
        name += "门";
    Find<QLineEdit>(w, "devicename")->setText(name);
    Click(w, "devicenameset");
    EXPECT_EQ(Status(w), "设置设备名称成功");
    EXPECT_EQ(b.lastRequest().length, 99);
    EXPECT_EQ(AnsiToUtf8(b.board.sim.state().nameGbk), name.left(50).toStdString());
    b.board.sim.addFault(ledsim::SimFault::Error(LedCmdDeviceName, 10001));
    Click(w, "devicenameset");
    EXPECT_EQ(Status(w), "设置设备名称失败");

    // screen
    Find<QLineEdit>(w, "devicewidth")->setText("256");
    Find<QLineEdit>(w, "devicehigh")->setText("48");
    Find<QComboBox>(w, "datapolarity")->setCurrentIndex(1);
    // Index 2 selects three areas, which the read-back later shows as three entries in the area
    // list.
    Find<QComboBox>(w, "dynnum")->setCurrentIndex(2);
    Find<QComboBox>(w, "oepolarity")->setCurrentIndex(0);
    Find<QComboBox>(w, "datascan")->setCurrentIndex(2); // 恒流屏 = 3
    Find<QCheckBox>(w, "dynsave")->setChecked(true);
    Click(w, "deviceparamset");
    EXPECT_EQ(Status(w), "命令发送成功，设备自动重启");
    // The status only reports the send before the board restarts, so the wait is for the request
    // itself.
    ledtest::WaitUntil([&] { return b.lastRequest().command == LedCmdScreenParams; });
    EXPECT_EQ(b.lastRequest().raw,
              HexBytes("5A 56 06 01 01 00 10 00 00 00 00 00 00 00 00 00 00 01 30 00 20 10 00 01 03 01 00 03"));
    // 70000 does not fit the 16-bit width.
    Find<QLineEdit>(w, "devicewidth")->setText("70000");
    Click(w, "deviceparamset");
    EXPECT_EQ(Status(w), "输入的数据有误");
    Find<QLineEdit>(w, "devicewidth")->setText("wide");
    Click(w, "deviceparamset");
    EXPECT_EQ(Status(w), "输入的数据有误");
    // The fields are cleared and the polarity reset, so the read-back below must fill them from
    // the board.
    Find<QLineEdit>(w, "devicewidth")->clear();
    Find<QLineEdit>(w, "devicehigh")->clear();
    Find<QComboBox>(w, "datapolarity")->setCurrentIndex(0);
    Click(w, "deviceparamget");
    EXPECT_EQ(Status(w), "读取设备参数成功");
    EXPECT_EQ(Find<QLineEdit>(w, "devicewidth")->text(), "256");
    EXPECT_EQ(Find<QLineEdit>(w, "devicehigh")->text(), "48");
    EXPECT_EQ(Find<QComboBox>(w, "datapolarity")->currentText(), "高");
    EXPECT_EQ(Find<QComboBox>(w, "datascan")->currentText(), "恒流屏");
    EXPECT_EQ(Items(Find<QComboBox>(w, "dynnumber")), QStringList({"1=0", "2=1", "3=2"}));
    b.board.sim.addFault(ledsim::SimFault::Error(LedCmdScreenParams, 10001));
    Click(w, "deviceparamget");
    EXPECT_EQ(Status(w), "读取设备参数失败");

    // version
    Click(w, "deviceversionget");
    EXPECT_EQ(Status(w), "获取设备版本信息成功");
    EXPECT_EQ(Find<QLabel>(w, "pversion")->text(), "1.4");
    EXPECT_EQ(Find<QLabel>(w, "pdatetime")->text(), "2025-03-09");
    EXPECT_EQ(Find<QLabel>(w, "did")->text(), "LB-0001");
    // A version reply cut to 40 bytes fails.
    b.board.sim.addFault(ledsim::SimFault::Truncate(LedCmdVersion, 40));
    Click(w, "deviceversionget");
    EXPECT_EQ(Status(w), "获取设备版本信息失败");

    struct Cmd {
        const char* button;
        const char* ok;
        const char* fail;
        std::uint16_t command;
    } cmds[] = {{"screenteststart", "开始屏幕测试成功", "开始屏幕测试失败", LedCmdScreenTest},
                {"screentestend", "结束屏幕测试成功", "结束屏幕测试失败", LedCmdScreenTest},
                {"screenclear", "清空屏幕成功", "清空屏幕失败", LedCmdClearScreen}};
    // Start and end of the screen test share one command, so a fault on it would fail either one.
    // A fault is used up by a single request, as the next button's success shows.
    for (const Cmd& c : cmds) {
        Click(w, c.button);
        EXPECT_EQ(Status(w), c.ok) << c.button;
        b.board.sim.addFault(ledsim::SimFault::Error(c.command, 10102));
        Click(w, c.button);
        EXPECT_EQ(Status(w), c.fail) << c.button;
    }
    Click(w, "devreboot");
    EXPECT_EQ(Status(w), "设备重启命令发送成功");
    Click(w, "devicereset");
    EXPECT_EQ(Status(w), "命令发送成功，设备自动重启");
    // Both commands report only the send, so the wait lasts until the board has counted the reset.
    ledtest::WaitUntil([&] { return b.board.sim.state().resets != 0; });
    EXPECT_EQ(b.board.sim.state().reboots, 1);
    EXPECT_EQ(b.board.sim.state().resets, 1);
    // every click clears the status line first
    Click(w, "basic");
    EXPECT_EQ(Status(w), "");
}

namespace {

// A local time server: answers, stays silent or forges the originate time.
struct TimeResponder {
    // Every mode except Good and Silent sends a reply that the client must not accept.
    enum Mode { Good, Silent, Forged, WrongMode, OtherPort, NoStratum, Unsynchronised, NoTransmit } mode;
    // Port 0 binds a free loopback port, which server() reports.
    Poco::Net::DatagramSocket socket{Poco::Net::SocketAddress("127.0.0.1", 0)};
    // Sends the OtherPort reply from a port the client did not ask.
    Poco::Net::DatagramSocket other{Poco::Net::SocketAddress("127.0.0.1", 0)}; // another port of the same host
    // Counted on the responder thread and read by the test thread, hence atomic.
    std::atomic<int> requests{0};
    std::atomic<bool> stop{false};
    std::thread thread;
    std::uint32_t serverSeconds = 3950000000u; // 2025-03-02 (seconds since 1900)

    explicit TimeResponder(Mode m) : mode(m)
    {
        // The short receive time-out lets the loop check stop every 20 ms, so the destructor's
        // join returns quickly.
        socket.setReceiveTimeout(Poco::Timespan(0, 20 * 1000));
        // Started last, after both sockets exist.
        thread = std::thread([this] { run(); });
    }
    ~TimeResponder()
    {
        stop = true;
        thread.join();
    }
    NtpServer server() const { return {"127.0.0.1", socket.address().port()}; }
    void run()
    {
        std::uint8_t buf[128];
        while (!stop) {
            Poco::Net::SocketAddress from;
            int n = 0;
            try {
                n = socket.receiveFrom(buf, sizeof buf, from);
            } catch (const Poco::TimeoutException&) {
                continue;
            }
            // 48 bytes is the NTP header. Shorter datagrams are ignored and not counted.
            if (n < 48)
                continue;
            // Counted before the Silent check, so a silent responder still shows how often it was
            // asked.
            ++requests;
            if (mode == Silent)
                continue;
            std::uint8_t reply[48] = {0};
            // First byte: leap indicator in the top two bits (3 for Unsynchronised), version 4,
            // and mode 4 for a server reply. WrongMode answers with mode 3, the client mode.
            reply[0] = ((mode == Unsynchronised ? 3 : 0) << 6) | (4 << 3) | (mode == WrongMode ? 3 : 4);
            // Stratum 2 normally; NoStratum sends 0.
            reply[1] = mode == NoStratum ? 0 : 2;
            std::memcpy(reply + 24, buf + 40, 8); // originate = the client's transmit time
            // Forged changes the last byte of the echoed originate time, so it no longer matches
            // what the client sent.
            if (mode == Forged)
                reply[31] ^= 0x55;
            // NoTransmit leaves the transmit time at zero. Otherwise its seconds are written
            // big-endian at bytes 40 to 43.
            if (mode != NoTransmit)
                for (int i = 0; i < 4; ++i)
                    reply[40 + i] = static_cast<std::uint8_t>(serverSeconds >> (24 - 8 * i));
            (mode == OtherPort ? other : socket).sendTo(reply, sizeof reply, from);
        }
    }
};

} // namespace

TEST(LumafloNetTime, AskedInOrderAndChecked)
{
    {
        TimeResponder good(TimeResponder::Good);
        // Both entries are the same responder. Since the first answers, one request suffices.
        const auto r = FetchNetworkTime({good.server(), good.server()}, Poco::Timespan(0, 500 * 1000));
        ASSERT_TRUE(r.ok) << r.status;
        EXPECT_EQ(r.status, "获取网络时间成功");
        // The NTP seconds minus the seconds between 1900 and 1970 give the Unix time.
        EXPECT_EQ(r.time.epochTime(), static_cast<std::time_t>(3950000000LL - 2208988800LL));
        EXPECT_EQ(r.requests, 1);
    }
    {
        TimeResponder first(TimeResponder::Silent), second(TimeResponder::Silent);
        const auto r = FetchNetworkTime({first.server(), second.server()}, Poco::Timespan(0, 150 * 1000));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, "获取网络时间失败");
        // the responders count in their own threads
        ledtest::WaitUntil([&] { return first.requests >= 1 && second.requests >= 2; });
        EXPECT_EQ(first.requests, 1);
        EXPECT_EQ(second.requests, 2);
    }
    {
        // the second server answers after the first stayed silent
        TimeResponder first(TimeResponder::Silent), second(TimeResponder::Good);
        const auto r = FetchNetworkTime({first.server(), second.server()}, Poco::Timespan(0, 150 * 1000));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.requests, 2);
    }
    for (auto mode : {TimeResponder::Forged, TimeResponder::WrongMode, TimeResponder::OtherPort,
                      TimeResponder::NoStratum, TimeResponder::Unsynchronised, TimeResponder::NoTransmit}) {
        TimeResponder bad(mode);
        const auto a = AskNtpServer(bad.server(), Poco::Timespan(0, 150 * 1000));
        // Each bad reply is treated as no reply at all, after a single request.
        EXPECT_EQ(a.kind, NtpAnswer::NoReply) << mode;
        EXPECT_EQ(bad.requests, 1);
    }
    // A port of 0 and empty text are refused. Entries are host:port pairs separated by commas,
    // with spaces allowed after a comma.
    EXPECT_FALSE(ParseNtpServers("a:0"));
    EXPECT_FALSE(ParseNtpServers(""));
    const auto parsed = ParseNtpServers("127.0.0.1:1123, time.example:123");
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)[0].port, 1123);
    EXPECT_EQ((*parsed)[1].host, "time.example");
}

TEST(LumafloNetTime, WindowShowsTimeAndSetsTheClockThroughTheSeam)
{
    App();
    TimeResponder good(TimeResponder::Good);
    LumafloOptions o = FastOptions();
    o.ntpServers = {good.server(), good.server()};
    std::vector<Poco::Timestamp> set;
    std::string refuse;
    // The seam records each requested time and returns whatever refuse holds at that moment, so
    // the test chooses between an accepted call and a refusal text.
    o.clockSetter = [&](const Poco::Timestamp& t) {
        set.push_back(t);
        return refuse;
    };
    LumafloWindow w(o);
    Click(w, "nettimeget");
    EXPECT_EQ(Status(w), "获取网络时间成功");
    const Poco::Timestamp expected(Poco::Timestamp::fromEpochTime(3950000000LL - 2208988800LL));
    EXPECT_EQ(Find<QLabel>(w, "nettime")->text().toStdString(), LocalClockText(expected));
    // While "syncpc" is unchecked the clock is not set.
    EXPECT_TRUE(set.empty());
    Find<QCheckBox>(w, "syncpc")->setChecked(true);
    Click(w, "nettimeget");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].epochTime(), expected.epochTime());
    // The window shows the setter's text after its own failure text.
    refuse = SystemErrorText(EPERM); // what SetSystemClock gives without the privilege
    Click(w, "nettimeget");
    EXPECT_EQ(Status(w), "修改电脑时间失败: 权限不足");

    // A second window built from the options, now with silent servers, shows the failure text.
    TimeResponder silent(TimeResponder::Silent);
    o.ntpServers = {silent.server(), silent.server()};
    LumafloWindow w2(o);
    Click(w2, "nettimeget");
    EXPECT_EQ(Status(w2), "获取网络时间失败");
}

TEST(LumafloCapture, FallbacksKeepTheProgramRunning)
{
    App();
    LumafloOptions o = FastOptions();
    // A library name that cannot be loaded.
    o.pcapLibrary = "libpcap-not-here.so.0";
    LumafloWindow w(o);
    w.addAdapter("lo", "loopback", MacAddress{});
    Find<QComboBox>(w, "netportsel")->setCurrentIndex(0);
    Find<QCheckBox>(w, "macsel")->setChecked(true);
    // The message names the package to install. The window unchecks the box again and stays out of
    // Ethernet mode.
    EXPECT_TRUE(Status(w).contains("libpcap0.8")) << Status(w).toStdString();
    EXPECT_FALSE(Find<QCheckBox>(w, "macsel")->isChecked());
    EXPECT_FALSE(w.ethernetMode());
    // The driver button shows the same hint.
    Click(w, "wpcapinstall");
    EXPECT_TRUE(Status(w).contains("libpcap0.8"));

    // an adapter that cannot be opened: pcap's text, Ethernet mode off, the window stays
    LumafloWindow w2(FastOptions());
    // The adapter name does not exist, so opening it fails inside pcap.
    w2.addAdapter("no-such-if0", "", MacAddress{});
    Find<QComboBox>(w2, "netportsel")->setCurrentIndex(0);
    Find<QCheckBox>(w2, "macsel")->setChecked(true);
    // root is told the adapter is missing; anyone else that the privilege is
    EXPECT_TRUE(Status(w2) == "找不到网卡: no-such-if0" ||
                Status(w2) == "没有权限打开网卡no-such-if0(需要root或CAP_NET_RAW权限)")
        << Status(w2).toStdString();
    EXPECT_FALSE(w2.ethernetMode());
    EXPECT_FALSE(w2.adapterOpen());
    EXPECT_FALSE(Find<QCheckBox>(w2, "macsel")->isChecked());

    // the same with the user's click on the box: its text stays, the click's clearing comes first
    LumafloWindow w3(o);
    w3.addAdapter("lo", "loopback", MacAddress{});
    Find<QComboBox>(w3, "netportsel")->setCurrentIndex(0);
    Click(w3, "macsel");
    EXPECT_TRUE(Status(w3).contains("libpcap0.8")) << Status(w3).toStdString();
    EXPECT_FALSE(Find<QCheckBox>(w3, "macsel")->isChecked());
    LumafloWindow w4(FastOptions());
    w4.addAdapter("no-such-if0", "", MacAddress{});
    Find<QComboBox>(w4, "netportsel")->setCurrentIndex(0);
    Click(w4, "macsel");
    // Only a non-empty status is required, because the text depends on privilege as above.
    EXPECT_FALSE(Status(w4).isEmpty());
    EXPECT_FALSE(w4.ethernetMode());
    EXPECT_FALSE(Find<QCheckBox>(w4, "macsel")->isChecked());
}

TEST(LumafloWindow, HelpWindowIsKept)
{
    App();
    LumafloWindow w(FastOptions());
    Click(w, "publicdisplay");
    QWidget* help = w.helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), "Pexaline简易使用说明");
    QAbstractButton* close = help->findChild<QAbstractButton*>("closebtn");
    ASSERT_NE(close, nullptr);
    // Closing hides the help window but keeps the object.
    close->click();
    EXPECT_FALSE(help->isVisible());
    Click(w, "publicdisplay");
    // The same object comes back, so the window reuses its help window instead of building a new
    // one on each click.
    EXPECT_EQ(w.helpWindow(), help);
    EXPECT_TRUE(help->isVisible());
}

TEST(LumafloWindow, FileButtonsFillTheirEdits)
{
    App();
    LumafloOptions o = FastOptions();
    std::vector<QString> filters;
    QString answer = "/tmp/fw.bin";
    // The file chooser is a seam: it records each filter it is given and returns the test's
    // answer.
    o.chooseFile = [&](QWidget*, const QString& filter) {
        filters.push_back(filter);
        return answer;
    };
    LumafloWindow w(o);
    Click(w, "openfile");
    EXPECT_EQ(Find<QLineEdit>(w, "filename")->text(), "/tmp/fw.bin");
    EXPECT_TRUE(Find<QLineEdit>(w, "zkfilename")->text().isEmpty());
    answer = "/tmp/hz16X16.FON";
    Click(w, "zkopenfile");
    EXPECT_EQ(Find<QLineEdit>(w, "zkfilename")->text(), "/tmp/hz16X16.FON");
    EXPECT_EQ(Find<QLineEdit>(w, "filename")->text(), "/tmp/fw.bin");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0], "二进制(*.bin);;所有文件(*.*)");
    EXPECT_EQ(filters[1], "字库文件(*.FON);;所有文件(*.*)");
    // a cancelled dialog leaves the edit as it was
    answer.clear();
    Click(w, "openfile");
    Click(w, "zkopenfile");
    EXPECT_EQ(Find<QLineEdit>(w, "filename")->text(), "/tmp/fw.bin");
    EXPECT_EQ(Find<QLineEdit>(w, "zkfilename")->text(), "/tmp/hz16X16.FON");
}

TEST(LumafloOptions, DefaultsAreTheRealWaits)
{
    // tests shorten the waits; the program runs with these
    const LumafloOptions o;
    EXPECT_EQ(o.boardPort, 5566);
    EXPECT_EQ(o.timeouts.udpReceive.totalMilliseconds(), 10000);
    EXPECT_EQ(o.timeouts.ethernetWait.totalMilliseconds(), 6000);
    EXPECT_EQ(o.searchWindow.totalMilliseconds(), 5000);
    EXPECT_EQ(o.ntpTimeout.totalMilliseconds(), 3000);
    EXPECT_EQ(o.enterUpgradePause.totalMilliseconds(), 2000);
    EXPECT_EQ(o.transferTimeouts.startWait.totalMilliseconds(), 4000);
    EXPECT_EQ(o.transferTimeouts.dataWait.totalMilliseconds(), 8000);
    EXPECT_EQ(o.transferTimeouts.fontWait.totalMilliseconds(), 60000);
    EXPECT_EQ(o.pcapLibrary, std::string("libpcap.so.0.8"));
    ASSERT_EQ(o.ntpServers.size(), 2u);
    EXPECT_TRUE(o.listAdapters);
}

TEST(LumafloWindow, RepliesWithTooShortABlockAreFailures)
{
    // whole frames whose payload is shorter than the block the command reads
    BoardWindow b;
    LumafloWindow& w = b.w;
    // Selects area 0, so the area read has a target.
    Find<QComboBox>(w, "dynnumber")->setCurrentIndex(0);
    struct Case {
        const char* button;
        std::uint16_t command;
        std::uint16_t arg;
        std::size_t bytes;
        const char* fail;
    } cases[] = {{"deviceget", LedCmdClock, LedArgGet, 6, "读取设备时间失败"},
                 {"deviceipget", LedCmdNetwork, LedArgGet, 22, "读取设备IP信息失败"},
                 {"deviceparamget", LedCmdScreenParams, LedArgGet, 15, "读取设备参数失败"},
                 {"deviceversionget", LedCmdVersion, VersionCode, 51, "获取设备版本信息失败"},
                 {"dateconfget", LedCmdDateArea, LedArgGet, 21, "读取日期时间配置失败"},
                 {"dynconfget", LedCmdAreaParams, LedArgGet, 17, "读取显示区域配置失败"}};
    // A marker that the screen read would overwrite if it accepted the short reply.
    Find<QLineEdit>(w, "devicewidth")->setText("untouched");
    for (const Case& c : cases) {
        // The injected frame, for the right command and argument, arrives ahead of the board's own
        // reply. Its payload of c.bytes bytes, each 7, is shorter than the block the command
        // reads.
        b.board.sim.addFault(
            ledsim::SimFault::Before(c.command, ledsim::BoardSim::MakeFrame(c.command, c.arg, 0, Bytes(c.bytes, 7))));
        Click(w, c.button);
        EXPECT_EQ(Status(w), c.fail) << c.button;
    }
    // None of the failed reads changed a field, a label or the stored area configurations.
    EXPECT_EQ(Find<QLineEdit>(w, "devicewidth")->text(), "untouched");
    EXPECT_TRUE(Find<QLabel>(w, "devicetime")->text().isEmpty());
    EXPECT_TRUE(Find<QLabel>(w, "pversion")->text().isEmpty());
    EXPECT_TRUE(w.AreaConfigs.empty());
}
