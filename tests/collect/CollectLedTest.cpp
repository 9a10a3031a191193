// LED output of a real collection: every datagram, statistics lines included,
// goes to the swipe screens of Led.ini, never to the statistics page's list.
#include "ConsoleUiFixture.h"
#include "support/Seeding.h"

#include "controller/KVBind6100.h"
#include "led/LedPacket.h"
#include "led/LedShowThread2.h"
#include "led/UdpListener.h"
#include "common/Gbk.h"

#include <array>

namespace {

// Listeners on several loopback addresses sharing one free port.
template <size_t N>
bool ListenOnOnePort(const std::array<const char*, N>& ips, std::array<std::unique_ptr<UdpListener>, N>& out)
{
    // Each attempt binds the first address on a port the system picks, then tries that same port
    // on the other addresses; the port may already be taken on one of them, so the whole set is
    // made again, up to 20 times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        out[0] = std::make_unique<UdpListener>(ips[0], 0);
        bool ok = out[0]->ok();
        for (size_t i = 1; ok && i < N; ++i) {
            out[i] = std::make_unique<UdpListener>(ips[i], out[0]->port());
            ok = out[i]->ok();
        }
        // Returns only once every listener is bound; otherwise the next attempt replaces each
        // listener, which closes the ones it held.
        if (ok)
            return true;
    }
    // After 20 failed attempts `out` may still hold some bound listeners, but the caller only
    // checks the result.
    return false;
}

} // namespace

class CollectLedTest : public ConsoleUiTest {};

TEST_F(CollectLedTest, StatisticsAndSwipeLinesAllGoToTheSwipeScreens)
{
    constexpr quint32 kSn = 423000001;
    std::array<std::unique_ptr<UdpListener>, 3> screens;
    // The first two addresses are the swipe screens listed under [config]; the third is the
    // statistics page's host, which must stay silent.
    ASSERT_TRUE(ListenOnOnePort<3>({"127.0.0.6", "127.0.0.7", "127.0.0.8"}, screens));

    const int c = addController(kSn, true);
    addDoor(c, 1, QStringLiteral("一号门1"));
    const int reader = SeedReader(*BLL, c, 1, QStringLiteral("读头1"));
    const int group = SeedGroup(*BLL, QStringLiteral("甲部门"));
    for (int i = 0; i < 3; ++i)
        SeedConsumer(*BLL, QString::number(i + 1), QStringLiteral("用户%1").arg(i), 5000 + i, group);
    // Reloads the group cache after seeding, so it includes the group and members added just
    // above.
    BLL->LoadGroupCache();
    t_b_ControllerRecord row;
    ASSERT_TRUE(BLL->SQL.GetControllerByID(c, row));
    // AddCard needs a selected controller; each of the three cards gets access on all four doors,
    // and "0" is the accepted answer.
    ASSERT_TRUE(KVBind6100->SelectController(row));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(KVBind6100->BindIntf()->AddCard(5000 + i, 0, "2000-01-01", "2099-12-31", {1, 1, 1, 1},
                                                  {0, 0, 0, 0}, {0, 0, 0, 0}),
                  "0");

    // Swipe screens in section config, a different list on the statistics page.
    dir.writeFile("Led.ini", GbkLines(QStringLiteral("[config]\nEnabled=1\nSynTime=0\nLedIps=127.0.0.6;127.0.0.7\n"
                                                     "In_ok=欢迎%E%\nIn_DoorIds=1\n[in_doors]\n1=%1\n"
                                                     "[total]\nLedIps=127.0.0.8\nCount=2\n1_area=4\n"
                                                     "1_setting=总数%@Total%\n2_area=5\n2_setting=%@%2%\n")
                                          .arg(reader)
                                          .arg(group)));
    LoadLedConfig();
    ASSERT_EQ(LedConfig.TotalLedIps, "127.0.0.8");
    // Empties the packet queue so only the packets this collection queues are counted below.
    LedPacketList.clear();

    for (int i = 0; i < 3; ++i)
        sim->swipe(kSn, 5000 + i, 1);
    openConsole();
    select({QStringLiteral("一号门1")});
    console->ConnectSelectedControllers();
    console->button("btBaseOP_SwipRecords")->click();
    // The button is enabled again once the collection triggered by the click has ended.
    ASSERT_TRUE(console->button("btBaseOP_SwipRecords")->isEnabled());

    // Three swipe lines and the two statistics slots (a newer line replaces a queued one).
    const int queued = LedPacketList.count();
    // 3 greeting lines plus 2 statistics lines, one for area 4 and one for area 5.
    ASSERT_EQ(queued, 5);
    TLedSendOptions o;
    // Every listener shares one port, so this one port reaches each address in LedIps.
    o.port = screens[0]->port();
    TLedSendCheckThread2 sender(1, o);
    sender.start();
    const auto a = screens[0]->receiveMany(queued, 20000);
    const auto b = screens[1]->receiveMany(queued, 20000);
    sender.stop();
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    QList<int> programs;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].data, b[i].data) << i;
        // Byte 4 of each datagram is compared with the 1_area=4 and 2_area=5 values in Led.ini.
        programs << static_cast<quint8>(a[i].data[4]);
        if (programs.back() == 4) {
            EXPECT_TRUE(a[i].data.endsWith(ToGbk(QStringLiteral("总数  3人"))));
        }
        if (programs.back() == 5) {
            EXPECT_TRUE(a[i].data.endsWith(ToGbk(QStringLiteral("甲部门  3人"))));
        }
    }
    EXPECT_EQ(programs.count(4), 1);
    EXPECT_EQ(programs.count(5), 1);
    int greetings = 0;
    for (const auto& d : a)
        greetings += d.data.contains(ToGbk(QStringLiteral("欢迎用户"))) ? 1 : 0;
    EXPECT_EQ(greetings, 3);
    // Waits 300 ms on the statistics page's address, which must get nothing.
    EXPECT_FALSE(screens[2]->receive(300)) << "the statistics page's hosts got a datagram";
    LedPacketList.clear();
    // Restores the global LED settings so later tests start without this Led.ini.
    ApplyLedConfig(TLedConfig());
}
