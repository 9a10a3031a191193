// The Lumaflo window in Ethernet mode ("MAC层通讯") across a veth pair between two private
// network namespaces: search, a settings command, a text in packets and a firmware upgrade.
#include "LedTestSupport.h"
#include "LumafloWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <fstream>

using namespace led;
using namespace ledtest;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "ledEthernetWindowTest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace

TEST(LumafloEthernet, WindowCommandsOverRawFrames)
{
    const std::string why = EnterPrivateNetwork();
    if (!why.empty())
        GTEST_SKIP() << "raw Ethernet tests need private network namespaces: " << why;
    {
        PcapLibrary probe;
        std::string status;
        if (!probe.load(status))
            GTEST_SKIP() << status;
    }
    App();
    ledsim::BoardSim sim;
    std::unique_ptr<ledsim::SimEthernetServer> serverHolder;
    {
        PeerNetwork peer; // the board answers from the second namespace
        serverHolder = std::make_unique<ledsim::SimEthernetServer>(sim, "lfb");
    }
    ledsim::SimEthernetServer& server = *serverHolder;
    LumafloOptions o;
    o.listAdapters = false;
    o.searchWindow = Poco::Timespan(0, 500 * 1000);
    o.timeouts = LinkTimeouts{Poco::Timespan(0, 300 * 1000), Poco::Timespan(0, 500 * 1000)};
    o.enterUpgradePause = Poco::Timespan(0, 10 * 1000);
    o.transferTimeouts.startWait = o.transferTimeouts.dataWait = Poco::Timespan(0, 500 * 1000);
    LumafloWindow w(o);
    const auto click = [&](const char* n) { w.findChild<QAbstractButton*>(n)->click(); };

    // without a capture handle the commands say so
    w.findChild<QLineEdit*>("ipaddr")->setText("127.0.0.1");
    w.addAdapter("lfa", "veth", InterfaceMac("lfa"));
    w.findChild<QComboBox*>("netportsel")->setCurrentIndex(0);
    w.findChild<QCheckBox*>("macsel")->setChecked(true);
    ASSERT_TRUE(w.ethernetMode()) << w.statusText().toStdString();
    ASSERT_TRUE(w.adapterOpen());
    // checking the box again does not open the adapter a second time: meanwhile an adapter that
    // cannot be opened is selected (which, outside Ethernet mode, opens nothing), so a second
    // opening would fail and leave Ethernet mode off
    auto* adapters = w.findChild<QComboBox*>("netportsel");
    w.findChild<QCheckBox*>("macsel")->setChecked(false);
    w.addAdapter("no-such-if0", "", MacAddress{});
    adapters->setCurrentIndex(1);
    w.findChild<QCheckBox*>("macsel")->setChecked(true);
    EXPECT_TRUE(w.adapterOpen());
    EXPECT_TRUE(w.ethernetMode()) << w.statusText().toStdString();
    // choosing "lfa" again in Ethernet mode opens it anew
    adapters->setCurrentIndex(0);
    ASSERT_TRUE(w.adapterOpen()) << w.statusText().toStdString();

    click("devicesearch");
    EXPECT_EQ(w.statusText(), "搜索设备结束");
    auto* boards = w.findChild<QComboBox*>("leddevice");
    ASSERT_EQ(boards->count(), 1);
    EXPECT_TRUE(boards->itemText(0).endsWith("(" + QString::fromStdString(FormatMac(server.mac())) + ")"));

    click("deviceget");
    EXPECT_EQ(w.statusText(), "读取设备时间成功");
    EXPECT_EQ(w.findChild<QLabel*>("devicetime")->text(), "2025年3月9日 07:05:03 星期日");
    click("deviceipget");
    EXPECT_EQ(w.statusText(), "读取设备IP信息成功");
    // an error answer shows the failure text while the wait goes on, then the time-out
    sim.addFault(ledsim::SimFault::Error(LedCmdScreenTest, 10001));
    click("screenteststart");
    EXPECT_EQ(w.statusText(), "接收数据超时");

    w.findChild<QComboBox*>("dyndatanumber")->setCurrentIndex(0);
    w.findChild<QTextEdit*>("dyndata")->setPlainText(QString(2500, 'e'));
    click("dyndataset");
    EXPECT_EQ(w.statusText(), "设置显示内容成功");
    EXPECT_EQ(sim.state().texts[0].size(), 2500u);
    w.findChild<QTextEdit*>("dyndata")->clear();
    click("dyndataget");
    EXPECT_EQ(w.statusText(), "读取显示内容成功");
    EXPECT_EQ(w.findChild<QTextEdit*>("dyndata")->toPlainText(), QString(2500, 'e'));

    QTemporaryDir dir;
    const QString path = dir.path() + "/fw.bin";
    std::ofstream(path.toStdString(), std::ios::binary) << "abcdefgh";
    w.findChild<QLineEdit*>("filename")->setText(path);
    click("start");
    EXPECT_EQ(w.statusText(), "通讯成功，设备重启进入升级状态");
    w.joinTransfers();
    EXPECT_EQ(w.statusText(), "升级成功");
    EXPECT_TRUE(sim.state().fwDone);
    click("end");
    EXPECT_EQ(w.statusText(), "退出升级成功");
}
