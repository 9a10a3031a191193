// The window stays alive while the console works on the controllers: its
// timers tick, it repaints, and "停止" is taken while the other buttons are
// not.
#include "PassFixture.h"
#include "support/QueuedClicks.h"
#include "support/QueuedKeys.h"
#include "support/TickGaps.h"

#include "controller/KVBindComponent.h"
#include "controller/KVBindSettings.h"
#include "bll/KVBindBLLData.h"
#include "led/LedPacket.h"

#include "app/ProgramBlock.h"
#include "basedata/SearchControllerForm.h"
#include "bigscreen/SetLCDForm.h"
#include "cards/CardLostForm.h"
#include "common/WidgetPrompt.h"
#include "common/TextTableModel.h"
#include "login/LoginDialog.h"
#include "system/AdminDialogs.h"
#include "system/BackupForm.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QWindow>

TEST_F(DefaultTimeoutTest, MonitoringOfSilentControllersKeepsTheWindowAliveAndStopsWithinASecond)
{
    showWindow();
    openConsole();
    select(threeDoors);
    console->button("btBaseOP_RealMonitor")->click(); // all three answer the start
    ASSERT_TRUE(main->MonitorRunning);
    for (int id : {c1, c2, c4})
        ASSERT_TRUE(BLL->ControllerRunState(id)->Online);
    silence(true);

    // A whole pass over the three silent controllers, with the window's
    // timer watching from inside it.
    TickGaps gaps;
    bool inPass = false;
    gaps.onTick = [&] { inPass = inPass || (main->MonitorRunning && !console->monitorTimer()->isActive()); };
    gaps.start();
    ASSERT_TRUE(waitFor([&] { return inPass; }, 30000));
    ASSERT_TRUE(waitFor([&] { return console->monitorTimer()->isActive(); }, 60000)); // the pass ended
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), 300);
    EXPECT_GE(gaps.ticks(), 20);

    // 停止 clicked in the middle of the next pass, after a click on another
    // button, which waits for the pass.
    QPushButton* test = console->button("btPower_Copy");
    ASSERT_TRUE(test->isEnabled());
    ResponsiveClock inPassFor, sinceStop;
    bool clicked = false;
    gaps.onTick = [&] {
        const bool passing = main->MonitorRunning && !console->monitorTimer()->isActive();
        if (!passing || clicked)
            return;
        if (!inPass) {
            inPass = true;
            inPassFor.start();
            return;
        }
        if (inPassFor.elapsedMs() < 300)
            return;
        clicked = true;
        QueueClick(test);
        QueueClick(console->button("btBaseOP_Stop"));
        sinceStop.start();
    };
    inPass = false;
    gaps.start();
    ASSERT_TRUE(waitFor([&] { return clicked && console->button("btBaseOP_SwipRecords")->isEnabled(); }, 60000));
    const double stopMs = sinceStop.elapsedMs();
    gaps.stop();
    EXPECT_LT(stopMs, 1000);
    EXPECT_LT(gaps.longestMs(), 300);
    EXPECT_FALSE(main->MonitorRunning);
    EXPECT_FALSE(console->monitorTimer()->isActive());
    EXPECT_TRUE(console->button("btBaseOP_RealSwip")->isEnabled());
    // The other click was kept and ran once monitoring had stopped.
    EXPECT_EQ(countTitled("检测控制器"), 0);
    ASSERT_TRUE(waitFor([&] { return countTitled("检测控制器") > 0 && !ConsoleBusy::IsBusy(); }, kLongWaitMs));
    EXPECT_FALSE(main->MonitorRunning);
}

TEST_F(DefaultTimeoutTest, CollectionFromSilentControllersKeepsTheWindowAlive)
{
    connectDoors(threeDoors); // online while they answered
    silence(true);
    TickGaps gaps;
    gaps.start();
    clickCollect();
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), 300);
    EXPECT_GE(gaps.ticks(), 20);
    EXPECT_EQ(countRows("连接控制器：423000001"), 1);
    EXPECT_EQ(countRows("连接控制器：423000004"), 1);
    for (const Row& r : rows())
        if (r.content.startsWith("连接控制器")) {
            EXPECT_TRUE(r.detail.endsWith(" 连接失败")) << r.detail.toStdString();
        }
    EXPECT_TRUE(console->button("btBaseOP_SwipRecords")->isEnabled());
}

TEST_F(DefaultTimeoutTest, StopEndsCollectionFromSilentControllersWithinASecond)
{
    showWindow();
    connectDoors(threeDoors);
    silence(true);
    const Stopped stop = stopAfter300ms([&] { clickCollect(); });
    ASSERT_TRUE(stop.clicked);
    EXPECT_LT(stop.stopMs, 1000);
    EXPECT_LT(stop.longestGapMs, 300);
    // The first controller gave up its wait, the others were not tried:
    // no connection rows and no summary.
    EXPECT_EQ(rowLines(), QStringList({"提取记录|提取开始|"}));
    EXPECT_TRUE(console->button("btBaseOP_SwipRecords")->isEnabled());
    EXPECT_FALSE(ConsoleBusy::IsBusy());
}

// The big screen's launch dialog starts real-time collection once it has
// closed: over a backlog of thousands of records, 停止 clicked on the console
// during the first pass ends the run within that pass, as when 实时提取 is
// started from the console.
TEST_F(DefaultTimeoutTest, StopActsDuringTheFirstPassTheLcdDialogStarts)
{
    constexpr int kBacklog = 4000;
    const quint32 serials[] = {kSn1, kSn2, kSn4};
    for (quint32 sn : serials)
        sim->addRecords(sn, kBacklog);
    const int total = kBacklog * int(std::size(serials));
    const auto confirmed = [&] {
        int n = 0;
        for (quint32 sn : serials)
            n += sim->collectedIndex(sn);
        return n;
    };
    // A stand-in for the big-screen program: it notes its start and ends.
    dir.writeFile("Tavisto", "#!/bin/sh\necho started >> started.txt\n");
    QFile::setPermissions(dir.file("Tavisto"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    showWindow();
    openConsole();

    // 全选, LCD显示, then the dialog's 开始LCD监控 once it shows, then 停止
    // once the first pass has stored records: all clicked as an operator does.
    QPointer<TfmSetLCDForm> lcd;
    bool stopClicked = false, dialogShownInPass = false;
    int confirmedAtStop = 0;
    QTimer steps;
    steps.setInterval(10);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (!lcd) {
            auto* open = qobject_cast<TfmSetLCDForm*>(QApplication::activeModalWidget());
            if (open && open->windowHandle() && open->windowHandle()->isExposed()) {
                lcd = open;
                QueueClick(open->findChild<QPushButton*>("RzBitBtn3"));
            }
            return;
        }
        if (stopClicked || !main->CollectRunning || !ConsoleBusy::IsBusy() || console->collectTimer()->isActive())
            return;
        if ((confirmedAtStop = confirmed()) == 0)
            return;
        dialogShownInPass = lcd->isVisible() || QApplication::activeModalWidget();
        QueueClick(console->button("btBaseOP_Stop"));
        stopClicked = true;
    });
    steps.start();
    QueueClick(console->button("btPower_AddDelete"));
    QueueClick(console->button("RzBitBtn5"));
    // Over once the stop has acted or the run has gone past its first pass.
    ASSERT_TRUE(waitFor(
        [&] {
            return stopClicked && !ConsoleBusy::IsBusy() && ConsoleBusy::Waiting() == 0 && lcd && !lcd->isVisible()
                   && (!main->CollectRunning || console->collectTimer()->isActive())
                   && dir.readFile("started.txt").endsWith('\n');
        },
        kLongWaitMs));
    steps.stop();
    const bool collecting = main->CollectRunning;
    if (collecting) // one more 停止, so that the test ends
        console->button("btBaseOP_Stop")->click();

    EXPECT_FALSE(dialogShownInPass);
    EXPECT_EQ(lcd->result(), QDialog::Accepted);
    EXPECT_EQ(console->selectedDoorItems().size(), console->doorList()->count());
    // One 停止 ended the run in its first pass: far less than the backlog was
    // stored, and the rest waits on the controllers for the next collection.
    // What they handed out is stored; a batch whose confirmation the stop cut
    // short is stored too (handed out again, it is passed over as stored).
    EXPECT_FALSE(collecting);
    EXPECT_FALSE(console->collectTimer()->isActive());
    const int storedCount = int(stored().size());
    EXPECT_GE(confirmed(), confirmedAtStop);
    EXPECT_GE(storedCount, confirmed());
    EXPECT_LE(storedCount, confirmed() + 100);
    EXPECT_LT(storedCount, total / 2) << "of " << total;
    EXPECT_EQ(console->button("btBaseOP_RealSwip")->text(), "实时提取");
    EXPECT_TRUE(console->button("btBaseOP_RealSwip")->isEnabled());
    // The big screen started all the same, once.
    EXPECT_EQ(dir.readFile("started.txt"), "started\n");
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.shown.value(0).text.toStdString();
}

TEST_F(DefaultTimeoutTest, ThirtyThousandRecordsWithTheHeartbeatTicking)
{
    sim->addRecords(kSn1, 30000);
    connectDoors({"一号门1"});
    TickGaps heartbeat;
    heartbeat.start();
    ResponsiveClock took;
    took.start();
    clickCollect();
    const double ms = took.elapsedMs();
    heartbeat.stop();
    EXPECT_EQ(rowLines().last(), QString("提取记录|提取记录成功|共从1个控制器读取30000记录！"));
    EXPECT_EQ(stored().size(), 30000);
    EXPECT_EQ(sim->collectedIndex(kSn1), 30000);
    // Every commit waits for the disk, so this bound leaves room for a busy
    // one; the window that stood still for the whole collection is far above it.
    EXPECT_LT(heartbeat.longestMs(), 1000);
    EXPECT_GE(heartbeat.ticks(), ms / 100);
}

// ---- records handed out again, damaged records ----

class RecordOnceTest : public CollectUiTest {
protected:
    void SetUp() override
    {
        CollectUiTest::SetUp();
        if (HasFatalFailure())
            return;
        LedPacketList.clear();
        LedConfig.Enabled = true; // queued only: no sender runs in these tests
        LedConfig.SynTime = false;
        LedConfig.In_ok = QStringLiteral("IN %E%");
        LedConfig.In_DoorIds.append(readers[1]);
    }
    void TearDown() override
    {
        LedConfig.Enabled = false;
        LedPacketList.clear();
        CollectUiTest::TearDown();
    }
    static QStringList ledTexts()
    {
        QStringList out;
        TLedPacked p;
        while (LedPacketList.take(p))
            if (!p.TotalLine)
                out << p.Text;
        return out;
    }
    int countRows(const QString& content, int level) const
    {
        int n = 0;
        for (const Row& r : rows())
            n += r.content == content && r.level == level;
        return n;
    }
};

TEST_F(RecordOnceTest, RefusedConfirmationInRealTimeCollection)
{
    openConsole();
    select({"一号门1"});
    console->button("btBaseOP_RealSwip")->click();
    ASSERT_TRUE(main->CollectRunning);
    sim->setFailure(kSn1, kvproto::Command::ConfirmRecords, "1"); // refused once
    for (int i = 0; i < 3; ++i)
        swipe(i, 1);
    ASSERT_TRUE(waitFor([&] { return countRows("连接控制器：423000001", 2) >= 1; }, kLongWaitMs));
    sim->setFailure(kSn1, kvproto::Command::ConfirmRecords, QString());
    ASSERT_TRUE(waitFor([&] { return sim->collectedIndex(kSn1) == 3; }, kLongWaitMs)); // handed out again, then taken
    const int passes = sim->requestCount(kSn1, kvproto::Command::RecordBatch);
    ASSERT_TRUE(waitFor([&] { return sim->requestCount(kSn1, kvproto::Command::RecordBatch) >= passes + 2; }, kLongWaitMs));
    console->button("btBaseOP_Stop")->click();
    ASSERT_TRUE(waitFor([&] { return console->button("btBaseOP_RealSwip")->isEnabled(); }, kLongWaitMs));

    EXPECT_EQ(countRows("读取记录：423000001", 1), 3);
    EXPECT_EQ(countRows("连接控制器：423000001", 2), 1);
    EXPECT_EQ(stored().size(), 3);
    EXPECT_EQ(ledTexts(), QStringList({"IN 用户0", "IN 用户1", "IN 用户2"}));
}

TEST_F(RecordOnceTest, RefusedConfirmationInCollection)
{
    for (int i = 0; i < 3; ++i)
        swipe(i, 1);
    connectDoors({"一号门1"});
    sim->setFailure(kSn1, kvproto::Command::ConfirmRecords, "1");
    clickCollect();
    EXPECT_EQ(countRows("连接控制器：423000001", 2), 1);
    EXPECT_EQ(rowLines().last(), QString("提取记录|提取记录成功|共从1个控制器读取3记录！"));
    EXPECT_EQ(ledTexts().size(), 3);

    sim->setFailure(kSn1, kvproto::Command::ConfirmRecords, QString());
    console->ClearLog();
    clickCollect(); // the same three again: stored already
    EXPECT_EQ(rowLines().last(), QString("提取记录|提取记录成功|共从1个控制器读取0记录！"));
    EXPECT_EQ(countRows("连接控制器：423000001", 2), 0);
    EXPECT_TRUE(ledTexts().isEmpty());
    EXPECT_EQ(stored().size(), 3);
    EXPECT_EQ(sim->collectedIndex(kSn1), 3);
}

namespace {

// Record texts whose index is in `cut` come back with their last ten fields
// missing, as a damaged transfer leaves them.
class Cutting : public KVBindComponent {
public:
    Cutting(const KVBindSettings& s, QList<int> cut)
        : KVBindComponent(s)
        , m_cut(std::move(cut))
    {
    }
    QString GetRecordBatch(int most) override
    {
        QStringList parts = KVBindComponent::GetRecordBatch(most).split(QLatin1Char('|'));
        for (QString& p : parts) {
            QStringList f = p.split(QLatin1Char(','));
            if (f.size() >= 20 && m_cut.contains(f[10].toInt()))
                p = f.mid(0, 11).join(QLatin1Char(','));
        }
        return parts.join(QLatin1Char('|'));
    }

private:
    QList<int> m_cut;
};

} // namespace

TEST_F(RecordOnceTest, DamagedRecordsAreNamedOncePerControllerAndPass)
{
    struct Case {
        const char* name;
        bool realTime;
        QList<int> cut;
        const char* detail;
    } cases[] = {
        {"one in the middle", false, {5}, "共1条，索引：5"},
        {"twelve", false, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "共12条，索引：2,3,4,5,6,7,8,9,10,11,..."},
        {"real-time", true, {7}, "共1条，索引：7"},
    };
    TKVBind6100* program = KVBind6100;
    KVBindSettings s;
    LoadKVBindSettings(s);
    KVBindBLLData data;
    const quint16 port = static_cast<quint16>(controllerRow(c1).PORT);
    const QString skipped = "跳过损坏的记录：423000001";
    for (const Case& c : cases) {
        // The controller anew, with twenty records.
        exec("DELETE FROM t_d_SwipeRecord");
        sim->removeController(kSn1);
        ASSERT_EQ(sim->addController(kSn1, "127.0.0.2", port), port);
        for (int k = 0; k < 20; ++k)
            swipe(k % 3, 1);
        TKVBind6100 cutting(std::make_unique<Cutting>(s, c.cut), &data);
        KVBind6100 = &cutting;
        openConsole();
        select({"一号门1"});
        console->ClearLog();
        if (c.realTime) {
            console->button("btBaseOP_RealSwip")->click();
            console->button("btBaseOP_Stop")->click();
            EXPECT_TRUE(waitFor([&] { return console->button("btBaseOP_RealSwip")->isEnabled(); }, kLongWaitMs)) << c.name;
        } else {
            console->ConnectSelectedControllers();
            console->ClearLog();
            clickCollect();
        }
        KVBind6100 = program;
        EXPECT_EQ(countRows(skipped, 2), 1) << c.name;
        for (const Row& r : rows())
            if (r.content == skipped) {
                EXPECT_EQ(r.detail, QString::fromUtf8(c.detail)) << c.name;
            }
        EXPECT_EQ(stored().size(), 20 - c.cut.size()) << c.name;
    }
}

namespace {

// A door in steady use: a swipe reaches the controller right after each of
// its status answers, before the batch that follows.
class BusyDoor : public KVBindComponent {
public:
    BusyDoor(const KVBindSettings& s, std::function<void()> swipe)
        : KVBindComponent(s)
        , m_swipe(std::move(swipe))
    {
    }
    QString GetStatusText() override
    {
        const QString text = KVBindComponent::GetStatusText();
        m_swipe();
        return text;
    }

private:
    std::function<void()> m_swipe;
};

} // namespace

TEST_F(RecordOnceTest, SwipesAfterTheStatusReadAreStoredNotCalledDamaged)
{
    for (int k = 0; k < 30; ++k)
        swipe(k % 3, 1);
    TKVBind6100* program = KVBind6100;
    KVBindSettings s;
    LoadKVBindSettings(s);
    KVBindBLLData data;
    int made = 0;
    TKVBind6100 busy(std::make_unique<BusyDoor>(s, [&] { swipe(made++ % 3, 1); }), &data);
    KVBind6100 = &busy;
    openConsole();
    select({"一号门1"});
    console->ClearLog();
    console->button("btBaseOP_RealSwip")->click();
    EXPECT_TRUE(main->CollectRunning);
    // Five passes after the first.
    const int batches = sim->requestCount(kSn1, kvproto::Command::RecordBatch);
    EXPECT_TRUE(waitFor([&] { return sim->requestCount(kSn1, kvproto::Command::RecordBatch) >= batches + 5; },
                        kLongWaitMs));
    console->button("btBaseOP_Stop")->click();
    EXPECT_TRUE(waitFor([&] { return console->button("btBaseOP_RealSwip")->isEnabled(); }, kLongWaitMs));
    KVBind6100 = program;

    EXPECT_EQ(countRows("跳过损坏的记录：423000001", 2), 0) << rowLines().join("\n").toStdString();
    // Each pass took the swipes made since the one before.
    EXPECT_GE(countRows("读取记录：423000001", 1), 5);
    // The last swipes wait on the controller; the next collection takes them.
    console->ConnectSelectedControllers();
    clickCollect();
    const int total = sim->recordCount(kSn1);
    EXPECT_EQ(sim->collectedIndex(kSn1), total);
    const QList<Stored> rowsStored = stored();
    ASSERT_EQ(rowsStored.size(), total);
    for (int k = 0; k < total; ++k)
        EXPECT_EQ(rowsStored[k].index, k + 1);
}

TEST_F(DialogsDuringCollectionTest, F10AndKeysTypedIntoTheLockWindowAllArriveAndUnlockIt)
{
    startSilentCollection();
    const QString letters = QStringLiteral("abcdefghijklmnopqrst");
    QLineEdit* password = nullptr;
    int step = 0, typed = 0, typedInPass = 0;
    QString arrived;
    bool gaveUp = false;
    QElapsedTimer sinceKey, sinceStart;
    sinceStart.start();
    Every10ms(main.get(), [&] {
        // A lock window that never unlocks is closed, so that the test ends.
        if (lock && lock->isVisible() && sinceStart.elapsed() > kLongWaitMs) {
            gaveUp = true;
            lock->done(QDialog::Rejected);
            return true;
        }
        switch (step) {
        case 0: // F10 to the main window while a pass waits: it locks once the pass ends
            if (!inPass())
                sinceKey.start();
            else if (sinceKey.elapsed() > 100) {
                QueueTap(main->windowHandle(), Qt::Key_F10);
                step = 1;
            }
            return false;
        case 1:
            if (!lock || !lock->isVisible())
                return false;
            password = lock->findChild<QLineEdit*>("edtPassword");
            lock->windowHandle()->requestActivate();
            step = 2;
            return false;
        case 2:
            if (QGuiApplication::focusWindow() != lock->windowHandle() || !password->hasFocus())
                return false;
            sinceKey.start();
            step = 3;
            return false;
        case 3: // 20 letters 150 ms apart, in and between the passes
            if (sinceKey.elapsed() < 150)
                return false;
            typedInPass += ConsoleBusy::IsBusy();
            QueueText(password, letters.mid(typed, 1));
            sinceKey.start();
            if (++typed == letters.size())
                step = 4;
            return false;
        case 4: // every key handed on (delivered or dropped), between passes
            if (QWindowSystemInterface::windowSystemEventsQueued() > 0 || ConsoleBusy::IsBusy())
                return false;
            arrived = password->text();
            password->clear();
            step = 5;
            return false;
        case 5: // the password and Enter while a pass waits
            if (!inPass())
                return false;
            QueueText(password, QStringLiteral("admin"));
            QueueTap(lock->windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
            step = 6;
            return false;
        }
        return !lock->isVisible();
    });
    RunValues.LoginOK = false;
    ASSERT_TRUE(waitFor([&] { return (step == 6 || gaveUp) && !lock->isVisible(); }, kLongWaitMs + 10000));
    EXPECT_FALSE(gaveUp) << "the lock window was still locked";
    EXPECT_EQ(arrived, letters);
    EXPECT_GE(typedInPass, 3) << "keys typed while a pass waited";
    EXPECT_TRUE(RunValues.LoginOK);
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

TEST_F(DialogsDuringCollectionTest, DialogsThatStartWorkOnTheirOwnWaitForThePass)
{
    startSilentCollection();
    struct Case {
        const char* name;
        std::function<QDialog*()> make;
        std::function<QAbstractItemModel*(QDialog*)> model; // reset by the work
        int interval;                                      // of the dialog's own timer
    };
    const Case cases[] = {
        {"operation log", [&] { return new TfmOpLogsForm(main.get()); },
         [](QDialog* d) { return d->findChild<QTableView*>("gd1")->model(); }, 200},
        {"controller search", [&] { return new TfmSearchControllerForm(main.get()); },
         [](QDialog* d) { return static_cast<QAbstractItemModel*>(static_cast<TfmSearchControllerForm*>(d)->model()); },
         500},
    };
    for (const Case& c : cases) {
        // Opened just before a pass starts, so its timer runs out while the
        // pass waits; tried again when the machine was too slow for that.
        bool timerInPass = false;
        QList<bool> busyAtWork;
        for (int attempt = 0; attempt < 20 && !timerInPass; ++attempt) {
            std::unique_ptr<QDialog> dialog;
            busyAtWork.clear();
            bool missed = false;
            Every10ms(main.get(), [&] {
                if (untilPass() < 0 || untilPass() > 60)
                    return false;
                dialog.reset(c.make());
                QTimer* own = nullptr;
                for (QTimer* t : dialog->findChildren<QTimer*>())
                    if (t->interval() == c.interval)
                        own = t;
                EXPECT_TRUE(own) << c.name;
                if (own)
                    QObject::connect(own, &QTimer::timeout, dialog.get(), [&] { timerInPass = ConsoleBusy::IsBusy(); });
                QObject::connect(c.model(dialog.get()), &QAbstractItemModel::modelReset, dialog.get(), [&] {
                    if (dialog->isVisible()) // not the reset of opening
                        busyAtWork << ConsoleBusy::IsBusy();
                });
                QTimer::singleShot(0, dialog.get(), [&] {
                    // On a busy machine the pass may have begun meanwhile, and
                    // this runs inside its wait: a dialog opened there would
                    // hold the pass, and with it the guard its work waits
                    // for, under its own loop. An operator's click would
                    // wait for the pass; this attempt is tried again.
                    if (ConsoleBusy::IsBusy()) {
                        missed = true;
                        return;
                    }
                    if (auto* opLog = qobject_cast<TfmOpLogsForm*>(dialog.get()))
                        opLog->ShowDialog();
                    else
                        static_cast<TfmSearchControllerForm*>(dialog.get())->ShowDialog();
                });
                // Closed once its work has run; a dialog whose work never
                // runs is closed all the same, so that its loop, inside the
                // wait below, ends and the wait can fail.
                Every10ms(dialog.get(), [&, shown = std::make_shared<QElapsedTimer>()] {
                    if (!shown->isValid())
                        shown->start();
                    if (!dialog->isVisible() || (busyAtWork.isEmpty() && shown->elapsed() < kLongWaitMs))
                        return false;
                    dialog->reject();
                    return true;
                });
                return true;
            });
            ASSERT_TRUE(waitFor([&] { return missed || (dialog && !busyAtWork.isEmpty() && !dialog->isVisible()); },
                                kLongWaitMs))
                << c.name;
        }
        EXPECT_TRUE(timerInPass) << c.name << ": its timer never ran out in a pass";
        EXPECT_FALSE(busyAtWork.contains(true)) << c.name << ": its work ran inside the pass";
    }
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// 确定 in a dialog during a pass greys out and its work waits for the pass;
// closing the dialog meanwhile calls the work off, and left alone it runs
// once when the pass is over.
TEST_F(DialogsDuringCollectionTest, WorkWaitingForThePassIsCalledOffWhenItsDialogCloses)
{
    const int holder = addConsumer(QStringLiteral("挂失人"), 1001);
    ASSERT_TRUE(KVBind6100->SelectController(controllerRow(c4)));
    ASSERT_EQ(KVBind6100->BindIntf()->AddCard(1001, 0, "2000-01-01", "2099-12-31", {1, 1, 1, 1}, {0, 0, 0, 0},
                                              {0, 0, 0, 0}),
              "0");
    const int deletes = sim->requestCount(kSn4, kvproto::Command::DeleteCard);
    const auto number = [&](const QString& sql) {
        QSqlQuery q(BLL->SQL.Database());
        q.prepare(sql);
        if (sql.contains(QLatin1Char('?')))
            q.addBindValue(holder);
        EXPECT_TRUE(q.exec() && q.next()) << sql.toStdString();
        return q.value(0).toLongLong();
    };
    startSilentCollection();

    TfmCardLostForm cardLoss(main.get());
    TfmBackupForm backup(main.get());
    struct Case {
        const char* name;
        QDialog* dialog;
        QAbstractButton* ok;
        QAbstractButton* cancel;
        std::function<void()> show;
        std::function<void(bool ran)> check; // what the work left, after it was called off or ran
    };
    const Case cases[] = {
        {"card loss", &cardLoss, cardLoss.btnOK(), cardLoss.btnCancel(),
         [&] { cardLoss.ShowDialog(holder, QStringLiteral("挂失人"), 1001); },
         [&](bool ran) {
             EXPECT_EQ(number("SELECT f_CardNO FROM t_b_Consumer WHERE f_ConsumerID = ?"), ran ? 2002 : 1001);
             EXPECT_EQ(number("SELECT count(*) FROM t_b_IDCard_Lost"), ran ? 1 : 0);
             EXPECT_EQ(sim->hasCard(kSn4, 1001), !ran);
             EXPECT_FALSE(sim->hasCard(kSn4, 2002));
             EXPECT_EQ(sim->requestCount(kSn4, kvproto::Command::DeleteCard) - deletes, ran ? 1 : 0);
             EXPECT_EQ(prompt.shown.size(), ran ? 1 : 0) << prompt.texts().join(" | ").toStdString(); // the closing note
         }},
        {"backup", &backup, backup.findChild<QPushButton*>("bt1"), backup.findChild<QPushButton*>("bt2"),
         [&] { backup.ShowDialog(TfmBackupForm::Mode::Backup); },
         [&](bool ran) {
             EXPECT_EQ(QDir(dir.file(QStringLiteral("BACKUP"))).entryList({QStringLiteral("*.mdb")}, QDir::Files).size(),
                       ran ? 1 : 0);
         }},
    };
    for (const Case& c : cases) {
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (cancel ? " cancelled" : " left alone"));
            prompt.shown.clear();
            bool okWaited = false;
            ASSERT_TRUE(runSteps(
                {[&] {
                     if (!c.dialog->isVisible() || !c.dialog->windowHandle()->isExposed())
                         return false;
                     EXPECT_TRUE(c.ok->isEnabled()) << "on when the dialog opens";
                     if (c.dialog == &cardLoss)
                         cardLoss.edt3()->setText(QStringLiteral("2002"));
                     return true;
                 },
                 [&] {
                     if (!waitingInPass())
                         return false;
                     QueueClick(c.ok);
                     if (cancel)
                         QueueClick(c.cancel);
                     return true;
                 },
                 [&] {
                     okWaited = okWaited || (waitingInPass() && !c.ok->isEnabled() && ConsoleBusy::Waiting() > 0);
                     return !c.dialog->isVisible() && ConsoleBusy::Waiting() == 0;
                 }},
                c.show));
            EXPECT_TRUE(okWaited) << "确定 greyed out and its work waited for the pass";
            EXPECT_TRUE(c.ok->isEnabled());
            if (cancel) {
                // Two more passes, so that anything left over had its chance.
                const auto passes = countPasses();
                ASSERT_TRUE(waitFor([&] { return *passes >= 2 && !ConsoleBusy::IsBusy(); }, kLongWaitMs));
            }
            c.check(!cancel);
        }
    }
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// A click on "设置" during each of three passes opens its menu each time,
// once the pass's wait is over.
TEST_F(DialogsDuringCollectionTest, ClicksOnTheMainWindowDuringPassesTakeEffectAfterThem)
{
    startSilentCollection();
    auto* settings = main->findChild<QPushButton*>("btnToolsMenu");
    auto* menu = main->findChild<QMenu*>("mnuTools");
    ASSERT_TRUE(settings && menu);
    QList<bool> busyWhenShown;
    QObject::connect(menu, &QMenu::aboutToShow, main.get(), [&] { busyWhenShown << ConsoleBusy::IsBusy(); });
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(runSteps({[&] {
                                  if (!waitingInPass())
                                      return false;
                                  QueueClick(settings);
                                  return true;
                              },
                              [&] { return menu->isVisible(); },
                              [&] {
                                  menu->hide();
                                  return true;
                              },
                              [&] { return !inPass(); }}));
    }
    EXPECT_EQ(busyWhenShown, QList<bool>({false, false, false}));

    // The menu open, Esc and a click on "设置" during one pass: the open menu
    // holds the pointer, so the window system gives the click to the menu's
    // window. Esc closes the menu once the wait is over and the click, now
    // over the main window, opens it again.
    busyWhenShown.clear();
    ASSERT_TRUE(runSteps({[&] {
                              if (inPass())
                                  return false;
                              QueueClick(settings);
                              return true;
                          },
                          [&] { return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed(); },
                          [&] {
                              if (!waitingInPass())
                                  return false;
                              QueueTap(main->windowHandle(), Qt::Key_Escape);
                              const QPointF global = settings->mapToGlobal(settings->rect().center());
                              QWindow* grab = menu->windowHandle();
                              const QPointF local = grab->mapFromGlobal(global);
                              for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                                  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                                      grab, local, global, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                      Qt::LeftButton, type);
                              return true;
                          },
                          [&] { return !inPass() && ConsoleBusy::Waiting() == 0; }}));
    ASSERT_TRUE(waitFor([&] { return busyWhenShown.size() == 2; }, kLongWaitMs)) << "menu shown " << busyWhenShown.size();
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// A wrong password in the lock window during a pass opens its box once the
// pass's wait is over, and the passes go on while the box shows.
TEST_F(DialogsDuringCollectionTest, ABoxOpenedByInputDuringAPassDoesNotHoldThePasses)
{
    WidgetPrompt boxes; // real message boxes
    SetPromptService(&boxes);
    startSilentCollection();
    QLineEdit* password = nullptr;
    QPointer<QMessageBox> box; // gone once closed
    std::shared_ptr<int> passes;
    const auto typeAndEnter = [&](const QString& text) {
        QueueText(password, text);
        QueueTap(lock->windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
    };
    const bool ran = runSteps(
        {[&] {
             if (!lock || !lock->isVisible())
                 return false;
             password = lock->findChild<QLineEdit*>("edtPassword");
             return FocusForKeys(password);
         },
         [&] {
             if (!waitingInPass())
                 return false;
             typeAndEnter(QStringLiteral("wrong"));
             return true;
         },
         [&] {
             box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
             if (!box || !box->isVisible())
                 return false;
             passes = countRunningPasses();
             return true;
         },
         [&] { return (*passes >= 3 && !ConsoleBusy::IsBusy()) || !box || !box->isVisible(); }, // answered between passes
         [&] {
             EXPECT_GE(*passes, 3) << "passes while the box showed";
             EXPECT_TRUE(box && box->isVisible());
             if (box)
                 box->accept();
             return true;
         },
         [&] {
             // The refusal put the focus on the account.
             if ((box && box->isVisible()) || QApplication::activeModalWidget() != lock.get() || !FocusForKeys(password))
                 return false;
             password->clear();
             typeAndEnter(QStringLiteral("admin"));
             return true;
         },
         [&] { return !lock->isVisible(); }},
        [&] { QTimer::singleShot(0, main.get(), [this] { main->actLockExecute(); }); });
    SetPromptService(&prompt);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// F10 pressed twice during a pass locks once: the lock window keeps its
// title and what is typed, and one password unlocks for good.
TEST_F(DialogsDuringCollectionTest, F10PressedTwiceDuringAPassLocksOnce)
{
    startSilentCollection();
    ASSERT_TRUE(FocusForKeys(console->button("btBaseOP_Stop")));
    QLineEdit* password = nullptr;
    std::shared_ptr<int> passes;
    RunValues.LoginOK = false;
    ASSERT_TRUE(runSteps({[&] {
                              if (!waitingInPass())
                                  return false;
                              QueueTap(main->windowHandle(), Qt::Key_F10);
                              QueueTap(main->windowHandle(), Qt::Key_F10);
                              return true;
                          },
                          [&] {
                              if (!lock || !lock->isVisible())
                                  return false;
                              password = lock->findChild<QLineEdit*>("edtPassword");
                              if (!FocusForKeys(password))
                                  return false;
                              QueueText(password, QStringLiteral("adm"));
                              passes = countPasses();
                              return true;
                          },
                          [&] {
                              // Two passes later the typing is still there under the lock title.
                              if (*passes < 2 || ConsoleBusy::IsBusy() || ConsoleBusy::Waiting() > 0)
                                  return false;
                              EXPECT_EQ(lock->windowTitle(), QStringLiteral("界面锁定，请输入密码解锁..."));
                              EXPECT_EQ(password->text(), QStringLiteral("adm"));
                              QueueText(password, QStringLiteral("in"));
                              QueueTap(lock->windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
                              return true;
                          },
                          [&] { return !lock->isVisible(); }}));
    EXPECT_TRUE(RunValues.LoginOK);
    passes = countPasses();
    ASSERT_TRUE(waitFor([&] { return *passes >= 2 && !ConsoleBusy::IsBusy(); }, kLongWaitMs));
    EXPECT_FALSE(lock->isVisible()) << "locked again";
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

TEST_F(DefaultTimeoutTest, StopWhileConnectingSaysSoAndLeavesTheDoorsNotReached)
{
    showWindow();
    openConsole();
    sim->setOffline(kSn1, true); // the first door's controller keeps the connection step waiting
    for (const char* name : {"btBaseOP_RealMonitor", "btBaseOP_RealSwip"}) {
        console->ClearLog();
        select(threeDoors);
        ASSERT_TRUE(stopAfter300ms([&] { console->button(name)->click(); }).clicked) << name;
        const QString title = QString(name) == "btBaseOP_RealMonitor" ? "实时监控" : "实时提取";
        EXPECT_EQ(rowLines(), QStringList({title + "|连接控制器时已停止|"})) << name;
        for (const QString& door : threeDoors)
            EXPECT_NE(TConsolePage::IconOf(doorItem(door)), DoorIcon::Unreachable) << name << " " << door.toStdString();
        EXPECT_FALSE(main->MonitorRunning || main->CollectRunning) << name;
        ASSERT_TRUE(waitFor([&] { return !console->monitorTimer()->isActive() && !console->collectTimer()->isActive(); },
                            kLongWaitMs));
        EXPECT_TRUE(console->button("btBaseOP_RealMonitor")->isEnabled()) << name;
        EXPECT_TRUE(console->button("btBaseOP_RealSwip")->isEnabled()) << name;
    }
}
