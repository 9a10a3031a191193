/*
 * Tests collection of swipe records from emulated controllers through the console, checked against
 * the console log rows, the t_d_SwipeRecord rows and the emulator's collected index. Covers
 * one-shot collection with its summary rule, real-time collection until 停止, and monitoring, which
 * shows new swipes but stores and confirms nothing. The DamagedAnswerTest cases call
 * CollectSwipeRecords directly on a TKVBind6100 whose component alters record batches or status
 * text. They check which indexes are skipped, stored and confirmed back to the controller. The
 * file also covers the emulator's line-based control channel and the photo window's layout and
 * saved settings.
 */
#include "CollectFixture.h"
#include "common/ProgramKind.h"

TEST_F(CollectUiTest, CollectsEveryRecordOnceInOrder)
{
    // Record k+1 comes from cardholder k%3 at reader k%4+1; for k = 5 that is cardholder 2 at
    // reader 2, which the loop below checks.
    for (int k = 0; k < 150; ++k)
        swipe(k % 3, k % 4 + 1);
    // kSn3 was added disabled in SetUp, so its 5 records stay uncollected (index 0 below).
    sim->addRecords(kSn3, 5); // a disabled controller is never read
    connectDoors({"一号门1", "一号门2", "二号门1"});
    // Being online is not enough: a disabled controller is skipped even when marked online.
    BLL->ControllerRunState(c3)->Online = true;
    sim->setOffline(kSn2, true); // online at the connection step, gone since
    const QString port1 = QString::number(controllerRow(c1).PORT);
    const QString port2 = QString::number(controllerRow(c2).PORT);
    clickCollect();

    // The summary counts both online enabled controllers, including the failed one, and only the
    // 150 records read from c1.
    EXPECT_EQ(rowLines(), QStringList({
                              "提取记录|提取开始|",
                              "提取记录|连接控制器：423000001|IP:127.0.0.2 Port:" + port1 + " 连接成功",
                              "提取记录|连接控制器：423000002|IP:127.0.0.5 Port:" + port2 + " 连接失败",
                              "提取记录|提取记录成功|共从2个控制器读取150记录！",
                          }));
    const QList<Stored> s = stored();
    ASSERT_EQ(s.size(), 150);
    for (int k = 0; k < 150; ++k) {
        // f_RecordFlashLoc runs 1..150 in f_RecID order, so each record is stored once and in
        // order.
        EXPECT_EQ(s[k].index, k + 1);
        EXPECT_EQ(s[k].readerID, readers[k % 4 + 1]) << k;
        EXPECT_EQ(s[k].consumerID, consumers[k % 3]) << k;
        EXPECT_EQ(s[k].sn, static_cast<int>(kSn1));
    }
    // The emulator's collected index shows that all 150 records were confirmed back to the
    // controller.
    EXPECT_EQ(sim->collectedIndex(kSn1), 150);
    EXPECT_EQ(sim->collectedIndex(kSn3), 0);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("一号门1")), DoorIcon::Closed);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("二号门1")), DoorIcon::Unreachable);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("一号门3")), DoorIcon::NotConnected); // not selected
    EXPECT_TRUE(console->button("btBaseOP_SwipRecords")->isEnabled());

    // Again: nothing new, nothing stored twice; one failed and none read: no summary.
    console->ClearLog();
    // c1 has nothing new and c2 still fails, so the log has only the start line and two connection
    // lines.
    clickCollect();
    EXPECT_EQ(stored().size(), 150);
    EXPECT_EQ(rowLines().size(), 3);
    EXPECT_TRUE(rowLines().last().endsWith(" 连接失败"));
}

TEST_F(CollectUiTest, SummaryRule)
{
    const QString port1 = QString::number(controllerRow(c1).PORT);
    // One case per row: which doors to connect, how many new swipes to make, and whether the last
    // line is the summary. A summary is expected unless a controller failed and nothing was read:
    // "unreachable and empty" has none, while "one empty" still reports 0 records.
    struct Case {
        const char* name;
        QStringList doors;
        int records;
        bool summary;
        const char* summaryText;
    } cases[] = {
        {"nothing online", {}, 0, false, ""},
        {"unreachable and empty", {"一号门1", "二号门1"}, 0, false, ""},
        {"unreachable with records", {"一号门1", "二号门1"}, 3, true, "共从2个控制器读取3记录！"},
        {"one empty", {"一号门1"}, 0, true, "共从1个控制器读取0记录！"},
        {"exactly one batch", {"一号门1"}, 100, true, "共从1个控制器读取100记录！"},
    };
    // Records from earlier cases are already collected, so each pass reads only the `records` made
    // in this case.
    for (const Case& c : cases) {
        for (int k = 0; k < c.records; ++k)
            swipe(0, 1);
        openConsole();
        // With no doors, every controller is forced offline instead of connected, so the
        // collection finds none online.
        if (c.doors.isEmpty()) {
            for (const t_b_ControllerRecord& r : BLL->ControllerList.Items)
                BLL->ControllerRunState(r.ControllerID)->Online = false;
        } else {
            // c2 answers at the connection step and so is marked online, then drops out so the
            // collection fails on it.
            sim->setOffline(kSn2, false);
            select(c.doors);
            console->ConnectSelectedControllers();
            sim->setOffline(kSn2, true);
        }
        console->ClearLog();
        // Batch requests are counted before the click, so only this collection's requests are
        // compared.
        const int batches = sim->requestCount(kSn1, kvproto::Command::RecordBatch);
        clickCollect();
        const QStringList lines = rowLines();
        EXPECT_EQ(lines.first(), QString("提取记录|提取开始|")) << c.name;
        EXPECT_EQ(lines.last() == "提取记录|提取记录成功|" + QString::fromUtf8(c.summaryText), c.summary) << c.name;
        if (c.doors.isEmpty()) { // says so and how to bring controllers online
            EXPECT_EQ(lines.mid(1), QStringList{"提取记录|没有在线的控制器|选择门后按“实时监控”、“实时提取”或“上传设置”"
                                                "使其控制器在线，再提取记录"})
                << c.name;
        } else {
            EXPECT_FALSE(lines.join(";").contains("没有在线的控制器")) << c.name;
        }
        // A 100-record answer fills a whole batch, so the collector asks once more and gets an
        // empty one, two requests in all.
        if (c.records == 100) { // a full batch is followed by an empty one
            EXPECT_EQ(sim->requestCount(kSn1, kvproto::Command::RecordBatch) - batches, 2) << c.name;
        }
        main->leftButton("actConsole")->click(); // leave the operations page and come back
    }
}

TEST_F(CollectUiTest, NothingOnlineIsSaidInTheEditionsLanguage)
{
    const ProgramKind before = CurrentProgramKind();
    // Switches to the English edition, so the log texts come from its language.
    SetProgramKind(ProgramKind::ManagementEnglish);
    openConsole();
    for (const t_b_ControllerRecord& r : BLL->ControllerList.Items)
        BLL->ControllerRunState(r.ControllerID)->Online = false;
    console->ClearLog();
    clickCollect();
    const QList<Row> r = rows();
    // Restored before any ASSERT can return early, so later tests do not run in English.
    SetProgramKind(before);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].content, "Start");
    EXPECT_EQ(r[1].title, "Get Records");
    EXPECT_EQ(r[1].content, "No controller is online");
    EXPECT_EQ(r[1].detail, "Select the doors and press \"Real-time Monitor\", \"Real-time Get Records\" or \"Upload\" "
                           "to bring their controllers online, then get the records again");
    // Level 2 is the same level the failure rows in the other tests carry.
    EXPECT_EQ(r[1].level, 2);
}

TEST_F(CollectUiTest, StoreFailureLosesNothingAndWritesNoSummary)
{
    for (int k = 0; k < 120; ++k)
        swipe(k % 3, 1);
    connectDoors({"一号门1"});
    exec("PRAGMA query_only = 1"); // the database takes no write
    clickCollect();
    const QList<Row> failed = rows();
    // failed[2] is the row after the start line and c1's connection line.
    ASSERT_GE(failed.size(), 3);
    EXPECT_EQ(failed[2].level, 2);
    EXPECT_EQ(failed[2].content, QString("保存记录失败：423000001"));
    EXPECT_FALSE(failed[2].detail.isEmpty());
    for (const Row& r : failed)
        EXPECT_NE(r.content, QString("提取记录成功"));
    // Nothing is confirmed when storing fails, so all 120 records stay on the controller for the
    // next pass.
    EXPECT_EQ(sim->collectedIndex(kSn1), 0);
    EXPECT_TRUE(console->button("btBaseOP_SwipRecords")->isEnabled());

    exec("PRAGMA query_only = 0");
    console->ClearLog();
    clickCollect();
    // The retry reads all 120 records again, stores them, and stores each index only once.
    EXPECT_EQ(rowLines().last(), QString("提取记录|提取记录成功|共从1个控制器读取120记录！"));
    const QList<Stored> s = stored();
    ASSERT_EQ(s.size(), 120);
    for (int k = 0; k < 120; ++k)
        EXPECT_EQ(s[k].index, k + 1);
}

TEST_F(CollectUiTest, ComponentFailureOnOneControllerSparesTheOthers)
{
    // A fourth controller at its own address; its 7 records must still be collected when c1's
    // batch is damaged.
    const int c4 = addController(223000004, true, 0, true, "127.0.0.4");
    addDoor(c4, 1, "四号门1");
    sim->addRecords(223000004, 7);
    swipe(0, 1);
    connectDoors({"一号门1", "四号门1"});
    // c1's record batch answer becomes text that parses as no record, so c1's collection fails.
    sim->setFailure(kSn1, kvproto::Command::RecordBatch, "garbage that is no record");
    clickCollect();
    EXPECT_EQ(sim->collectedIndex(223000004), 7);
    const QList<Stored> s = stored();
    ASSERT_EQ(s.size(), 7);
    for (const Stored& r : s)
        EXPECT_EQ(r.sn, 223000004);
    EXPECT_TRUE(console->button("btBaseOP_SwipRecords")->isEnabled());
    // The busy flag is released even though one controller's collection failed.
    EXPECT_FALSE(ConsoleBusy::IsBusy());
}

// A card that changes hands while real-time collection runs is stored under
// its new cardholder (the card look-ups come from the cache).
TEST_F(CollectUiTest, RealTimeCollectionFollowsACardThatChangedHands)
{
    openConsole();
    select({"一号门1"});
    console->button("btBaseOP_RealSwip")->click();
    ASSERT_TRUE(main->CollectRunning);
    // Moves a card by rewriting the cardholder's CardNO through UpdateConsumer, which keeps the
    // other cardholder data it read.
    auto moveCard = [&](int consumerID, qint64 card) {
        t_b_ConsumerRecord c;
        ASSERT_TRUE(BLL->SQL.GetConsumerByID(consumerID, c));
        t_b_Consumer_OtherRecord o;
        BLL->SQL.GetConsumerOtherByID(consumerID, o);
        c.CardNO = card;
        ASSERT_TRUE(BLL->UpdateConsumer(c, o));
    };
    swipe(0, 1); // looked up once: the cache now holds card 5000
    ASSERT_TRUE(waitFor([&] { return stored().size() == 1; }, kLongWaitMs));
    // The first cardholder gives up 5000 before the second takes it, so no two cardholders hold
    // the card at once.
    moveCard(consumers[0], 7000);
    moveCard(consumers[1], 5000);
    swipe(0, 1); // card 5000, now held by the second cardholder
    ASSERT_TRUE(waitFor([&] { return stored().size() == 2; }, kLongWaitMs));
    console->button("btBaseOP_Stop")->click();
    // The first record keeps the cardholder it was stored with; only the later swipe follows the
    // new owner.
    EXPECT_EQ(stored()[0].consumerID, consumers[0]);
    EXPECT_EQ(stored()[1].consumerID, consumers[1]);
}

TEST_F(CollectUiTest, RealTimeCollectionUntilStop)
{
    // Made before real-time collection starts, so the first pass collects it and the summary
    // reports 1 record.
    swipe(0, 1);
    sim->setOffline(kSn2, true);
    openConsole();
    select({"一号门1", "一号门2", "二号门1"});
    QPushButton* real = console->button("btBaseOP_RealSwip");
    real->click();
    EXPECT_TRUE(main->CollectRunning);
    EXPECT_EQ(real->text(), QString("正在提取"));
    EXPECT_FALSE(real->isEnabled());
    EXPECT_FALSE(console->button("btBaseOP_SwipRecords")->isEnabled());
    EXPECT_FALSE(console->button("btBaseOP_RealMonitor")->isEnabled());
    EXPECT_TRUE(BLL->ControllerRunState(c1)->Online);
    // The unreachable controller fails its connection and is left offline, so it is not counted in
    // the summary.
    EXPECT_FALSE(BLL->ControllerRunState(c2)->Online);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("二号门1")), DoorIcon::Unreachable);
    const QString port1 = QString::number(controllerRow(c1).PORT);
    EXPECT_EQ(rowLines(), QStringList({
                              "实时提取|提取开始|",
                              "提取记录|连接控制器：423000001|IP:127.0.0.2 Port:" + port1 + " 连接成功",
                              "提取记录|提取记录成功|共从1个控制器读取1记录！", // the unreachable one is not online
                          }));

    // New swipes: one quiet row each, green for a passing, orange for a refused one.
    const int before = rows().size();
    swipe(1, 2);
    // The unknown card is refused, which gives the level-2 row below.
    sim->swipe(kSn1, 987654, 3); // unknown card
    ASSERT_TRUE(waitFor([&] { return rows().size() >= before + 2; }, kLongWaitMs));
    const QList<Row> r = rows().mid(before);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].title, QString("读头2"));
    EXPECT_EQ(r[0].content, QString("读取记录：423000001"));
    EXPECT_EQ(r[0].level, 1);
    EXPECT_FALSE(r[0].detail.isEmpty());
    EXPECT_EQ(r[1].title, QString("读头3"));
    EXPECT_EQ(r[1].level, 2);
    EXPECT_FALSE(console->detailText()->toPlainText().isEmpty());
    // The swipe made before the start plus the two new ones, the refused swipe included.
    EXPECT_EQ(stored().size(), 3);

    // 停止 gives the buttons back at the timer's next tick, with no further pass.
    const int statusReads = sim->requestCount(kSn1, kvproto::Command::Status);
    console->button("btBaseOP_Stop")->click();
    ASSERT_TRUE(waitFor([&] { return real->isEnabled() && real->text() == "实时提取"; }, kLongWaitMs));
    EXPECT_EQ(sim->requestCount(kSn1, kvproto::Command::Status), statusReads);
    EXPECT_TRUE(console->button("btBaseOP_SwipRecords")->isEnabled());
    EXPECT_TRUE(console->button("btBaseOP_RealMonitor")->isEnabled());
    EXPECT_FALSE(console->collectTimer()->isActive());
}

TEST_F(CollectUiTest, StopRestoresButtonsWhenNoTimerRuns)
{
    openConsole();
    QPushButton* real = console->button("btBaseOP_RealSwip");
    // Recreates the buttons of a running collection while no timer runs, so only the Stop handler
    // can restore them.
    real->setEnabled(false);
    real->setText("正在提取");
    console->button("btBaseOP_SwipRecords")->setEnabled(false);
    main->CollectRunning = true; // left running with no timer
    console->button("btBaseOP_Stop")->click();
    EXPECT_TRUE(real->isEnabled());
    EXPECT_EQ(real->text(), QString("实时提取"));
    EXPECT_TRUE(console->button("btBaseOP_SwipRecords")->isEnabled());
    EXPECT_TRUE(console->button("btBaseOP_Upload")->isEnabled()); // bound by the console commands
}

TEST_F(CollectUiTest, MonitoringThatEndsAfterCollectionStartedLeavesCollectionsButtons)
{
    openConsole();
    select({"一号门1"});
    console->button("btBaseOP_RealMonitor")->click();
    ASSERT_TRUE(main->MonitorRunning);
    main->MonitorRunning = false; // its timer sees it only at its next tick
    // Starts collection while the monitor timer has yet to see that monitoring stopped.
    console->actBaseOP_RealSwipExecute();
    ASSERT_TRUE(main->CollectRunning);
    QPushButton* real = console->button("btBaseOP_RealSwip");
    ASSERT_EQ(real->text(), QString("正在提取"));
    // The monitor timer's ending must not give back buttons that the running collection holds.
    console->monitorTimer()->tick(); // monitoring ends now
    EXPECT_EQ(real->text(), QString("正在提取"));
    EXPECT_FALSE(real->isEnabled());
    EXPECT_FALSE(console->button("btBaseOP_SwipRecords")->isEnabled());
    console->button("btBaseOP_Stop")->click();
    ASSERT_TRUE(waitFor([&] { return real->isEnabled() && real->text() == "实时提取"; }, kLongWaitMs));
}

TEST_F(CollectUiTest, MonitoringShowsNewRecordsOneATimeAndWritesNothing)
{
    for (int k = 0; k < 3; ++k)
        swipe(0, 1); // made before monitoring: never shown
    RunValues.FunctionSwitches[6] = true; // the alarm button
    // The photo named after card 5001 belongs to cardholder 1, whose swipe is shown first.
    QDir().mkpath(dir.file("PHOTO"));
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(dir.file("PHOTO/5001.JPG"), "JPG"));
    }
    openConsole();
    select({"一号门1"});
    console->button("btBaseOP_RealMonitor")->click();
    EXPECT_TRUE(main->MonitorRunning);
    EXPECT_EQ(rowLines(), QStringList({"实时监控|监控开始|"}));
    EXPECT_FALSE(console->button("btBaseOP_SwipRecords")->isEnabled());
    // Monitoring starts from the controller's end index, 3, so the three earlier records are never
    // shown.
    EXPECT_EQ(BLL->ControllerRunState(c1)->RecordIndex, 3);
    console->button("btBaseOP_RealMonitor")->click(); // a second press changes nothing
    EXPECT_EQ(rows().size(), 1);

    // Cardholder 1 at reader 2, cardholder 0 at reader 1, then an unknown card at reader 3.
    swipe(1, 2);
    swipe(0, 1);
    sim->swipe(kSn1, 987654, 3);
    ASSERT_TRUE(waitFor([&] { return rows().size() >= 2; }, kLongWaitMs));
    // The first tick shows one swipe; the rest wait for later ticks.
    EXPECT_EQ(rows().size(), 2); // one per tick
    EXPECT_EQ(rows()[1].title, QString("读头2"));
    EXPECT_EQ(rows()[1].content, QString("实时监控：423000001"));
    EXPECT_TRUE(console->photoPanel()->isVisibleTo(console->page())); // 5001.JPG
    ASSERT_TRUE(waitFor([&] { return rows().size() >= 4; }, kLongWaitMs));
    // The third shown row is the unknown card's refused swipe, level 2.
    EXPECT_FALSE(console->photoPanel()->isVisibleTo(console->page())); // no photo of card 5000
    EXPECT_EQ(rows()[3].level, 2);
    // With the alarm switch on, the refused swipe brings up the warning button.
    EXPECT_FALSE(main->warningButton()->isHidden());
    EXPECT_TRUE(main->windowTitle().startsWith("Quorvale  ---  "));
    // Monitoring only shows records: nothing is stored and nothing is confirmed to the controller.
    EXPECT_EQ(stored().size(), 0);
    EXPECT_EQ(sim->collectedIndex(kSn1), 0);
    const TIdMsgPhotoList& ring = RunValues.PhotoMessages;
    ASSERT_GE(ring.Count, 1);
    // The newest photo message is the refused swipe, tied to its log row by the row's Sequence.
    EXPECT_EQ(ring.Items[static_cast<size_t>(ring.Count - 1)].ID, console->logModel()->record(3).Sequence);
    EXPECT_FALSE(ring.Items[static_cast<size_t>(ring.Count - 1)].Granted);

    console->button("btBaseOP_Stop")->click();
    ASSERT_TRUE(waitFor([&] { return console->button("btBaseOP_SwipRecords")->isEnabled(); }, kLongWaitMs));
    console->ConnectSelectedControllers();
    clickCollect();
    // The three records made before monitoring and the three shown during it are all still on the
    // controller.
    EXPECT_EQ(stored().size(), 6);
}

// ---- damaged controller answers ----

#include "bll/KVBindBLLData.h"
#include "controller/KVBindComponent.h"
#include "controller/KVBindSettings.h"
#include "controller/SwipeCollector.h"

namespace {

// A component whose record batches come back damaged by `damage`.
class Damaging : public KVBindComponent {
public:
    // Wraps the real component; damage and statusDamage may be empty, which leaves the answers
    // unchanged.
    Damaging(const KVBindSettings& s, std::function<QString(QStringList)> damage)
        : KVBindComponent(s)
        , m_damage(std::move(damage))
    {
    }
    // Empty answers pass unchanged; otherwise the answer is split on "|" into records and handed
    // to the damage function.
    QString GetRecordBatch(int most) override
    {
        const QString answer = KVBindComponent::GetRecordBatch(most);
        return answer.isEmpty() || !m_damage ? answer : m_damage(answer.split(QLatin1Char('|')));
    }
    QString GetStatusText() override
    {
        const QString text = KVBindComponent::GetStatusText();
        return statusDamage ? statusDamage(text) : text;
    }
    std::function<QString(QString)> statusDamage;

private:
    std::function<QString(QStringList)> m_damage;
};

// Replaces one comma-separated field of a record text; the tests use field 10 as the record index
// and field 2 as the controller serial.
QString WithField(const QString& record, int field, const QString& value)
{
    QStringList f = record.split(QLatin1Char(','));
    f[field] = value;
    return f.join(QLatin1Char(','));
}

} // namespace

class DamagedAnswerTest : public CollectUiTest {
protected:
    // The settings of the components these tests make themselves: every
    // controller here answers, so a busy machine gets a long wait for it.
    KVBindSettings componentSettings() const
    {
        KVBindSettings s;
        LoadKVBindSettings(s);
        // A 5 s timeout, since every controller in these tests answers and a busy machine may be
        // slow.
        s.TimeoutMs = 5000;
        return s;
    }
    // Shared by every TKVBind6100 a test makes.
    KVBindBLLData data;
};

TEST_F(DamagedAnswerTest, DamagedIndexesAreNeverConfirmedAndRowsKeepTheCollectedSerial)
{
    for (int k = 0; k < 10; ++k)
        swipe(k % 3, 1);
    BLL->LoadReaderCache();
    BLL->LoadConsumerCache();
    // Record 4 claims index 999999, record 6 controller 123, record 7 index 0;
    // the answer ends in "|".
    auto damage = [](QStringList parts) {
        for (QString& p : parts) {
            // A record without field 10 gives 0 here and is left unchanged.
            const int index = p.split(QLatin1Char(',')).value(10).toInt();
            if (index == 4)
                p = WithField(p, 10, "999999");
            if (index == 6)
                p = WithField(p, 2, "123");
            if (index == 7)
                p = WithField(p, 10, "0");
        }
        // The trailing "|" leaves an empty last part, which must not count as a record.
        return parts.join(QLatin1Char('|')) + QLatin1Char('|');
    };
    TKVBind6100 bind(std::make_unique<Damaging>(componentSettings(), damage), &data);
    TControllerStatus st;
    ASSERT_TRUE(bind.ConnectAndReadStatus(controllerRow(c1), st));
    KVSQLSwipeSink sink(BLL->SQL);
    const TCollectResult res = CollectSwipeRecords(bind, sink, 100);
    EXPECT_EQ(res.Report.Received, 10); // the trailing "|" adds no record
    // Records 4 (index 999999) and 7 (index 0) are skipped; record 6, with its wrong serial, is
    // still stored.
    EXPECT_EQ(res.Report.Skipped, 2);
    EXPECT_EQ(res.Stored, 8);
    // The last good index is 10, so confirming stops at 10 and never reaches 999999.
    EXPECT_EQ(res.Report.LastIndex, 10);
    EXPECT_EQ(sim->collectedIndex(kSn1), 10); // never 999999
    // One problem for each of the three altered records, including the stored one.
    EXPECT_EQ(res.Report.Problems.size(), 3);
    const QList<Stored> s = stored();
    ASSERT_EQ(s.size(), 8);
    for (const Stored& r : s) {
        EXPECT_EQ(r.sn, static_cast<int>(kSn1)) << r.index;
        // Record 6 claims controller 123, but its reader is looked up and its serial stored under
        // the controller being collected.
        EXPECT_EQ(r.readerID, readers[1]) << r.index; // looked up under the collected controller
    }

    // A damaged index at the end of what the controller holds is not confirmed either.
    for (int k = 0; k < 3; ++k)
        swipe(0, 1);
    // Records 11..13 are new; the last, 13, now claims 999999 and is skipped.
    TKVBind6100 bind2(std::make_unique<Damaging>(componentSettings(),
                                                 [](QStringList parts) {
                                                     parts.last() = WithField(parts.last(), 10, "999999");
                                                     return parts.join(QLatin1Char('|'));
                                                 }),
                      &data);
    ASSERT_TRUE(bind2.ConnectAndReadStatus(controllerRow(c1), st));
    CollectSwipeRecords(bind2, sink, 100);
    // Only 12 is confirmed, so record 13 stays on the controller (13 records held).
    EXPECT_EQ(sim->collectedIndex(kSn1), 12);
    EXPECT_EQ(sim->recordCount(kSn1), 13);
}

// The console lets events run between a controller's status read and its
// batch, and a busy door swipes meanwhile: those records are new, not damaged.
TEST_F(DamagedAnswerTest, RecordsMadeAfterTheStatusReadAreStoredOnce)
{
    for (int k = 0; k < 30; ++k)
        swipe(k % 3, 1);
    BLL->LoadReaderCache();
    BLL->LoadConsumerCache();
    TKVBind6100 bind(std::make_unique<KVBindComponent>(componentSettings()), &data);
    KVSQLSwipeSink sink(BLL->SQL);
    int made = 30, collected = 0;
    // Each turn adds 1 to 4 swipes after the status read; for between = 1, made becomes 31 and all
    // 31 are stored.
    for (int between = 1; between <= 4; ++between) {
        TControllerStatus st;
        ASSERT_TRUE(bind.ConnectAndReadStatus(controllerRow(c1), st));
        // The end index the status read sees is the record count before the extra swipes.
        ASSERT_EQ(st.EndIndex, made);
        for (int k = 0; k < between; ++k)
            swipe(k % 3, 2);
        made += between;
        const TCollectResult res = CollectSwipeRecords(bind, sink, 100);
        EXPECT_EQ(res.Report.Skipped, 0) << between;
        EXPECT_EQ(res.Report.Problems, QStringList()) << between;
        // Records made after the status read are stored with the rest, never skipped.
        EXPECT_EQ(res.Stored, made - collected) << between;
        EXPECT_EQ(sim->collectedIndex(kSn1), made) << between;
        collected = made;
    }
    const QList<Stored> s = stored();
    ASSERT_EQ(s.size(), made);
    for (int k = 0; k < made; ++k)
        EXPECT_EQ(s[k].index, k + 1);
}

// An index above the end index read afresh is still damaged; a controller
// that gives no end index then keeps the whole batch for the next turn.
TEST_F(DamagedAnswerTest, TheEndIndexReadAfreshStillBoundsTheIndexes)
{
    KVSQLSwipeSink sink(BLL->SQL);
    // Builds a bind whose component alters both the record batch and the status text; either
    // function may be empty.
    auto bindWith = [&](std::function<QString(QStringList)> damage, std::function<QString(QString)> status) {
        auto component = std::make_unique<Damaging>(componentSettings(), std::move(damage));
        component->statusDamage = std::move(status);
        return std::make_unique<TKVBind6100>(std::move(component), &data);
    };
    // Two records before the status read, two after it; the last one's text
    // names an index one above the newest.
    for (int k = 0; k < 2; ++k)
        swipe(0, 1);
    // Record 4's text now claims index 5, one above the four records the controller holds.
    auto past = bindWith(
        [](QStringList parts) {
            parts.last() = WithField(parts.last(), 10, "5");
            return parts.join(QLatin1Char('|'));
        },
        nullptr);
    TControllerStatus st;
    ASSERT_TRUE(past->ConnectAndReadStatus(controllerRow(c1), st));
    swipe(0, 1);
    swipe(1, 1);
    // The end index read afresh is 4, so index 5 is outside 1..4: records 1..3 are stored and
    // confirmed, and record 4 stays on the controller.
    TCollectResult res = CollectSwipeRecords(*past, sink, 100);
    EXPECT_EQ(res.Report.SkippedIndexes, QList<int>({5}));
    ASSERT_EQ(res.Report.Problems.size(), 1);
    EXPECT_TRUE(res.Report.Problems[0].startsWith("记录索引 5 不在控制器 423000001 的 1..4 之内")) << res.Report.Problems[0].toStdString();
    EXPECT_EQ(res.Stored, 3);
    EXPECT_EQ(sim->collectedIndex(kSn1), 3);

    // The status read again gives no end index: nothing of the batch is
    // stored or confirmed, and nothing is called damaged.
    struct Case {
        const char* name;
        std::function<QString(QString)> status;
    } cases[] = {
        {"no answer", [](const QString&) { return QString(); }},
        {"short status", [](const QString& text) { return text.section(QLatin1Char(','), 0, 20); }},
    };
    // Each case adds one record before and one after the connection's status read, then breaks the
    // next status read.
    for (const Case& c : cases) {
        swipe(2, 1);
        auto silent = bindWith(nullptr, nullptr);
        ASSERT_TRUE(silent->ConnectAndReadStatus(controllerRow(c1), st)) << c.name;
        // BindIntf hands back the Damaging component made by bindWith, so the status can be
        // altered after the connection succeeded.
        Damaging* component = static_cast<Damaging*>(silent->BindIntf());
        component->statusDamage = c.status;
        swipe(0, 1);
        const int before = stored().size();
        // This overload fills `res` before it throws, so the counts below come from the failed
        // turn.
        EXPECT_THROW(CollectSwipeRecords(*silent, sink, 100, {}, res), KVBindError) << c.name;
        EXPECT_EQ(res.Stored, 0) << c.name;
        EXPECT_EQ(res.Report.Skipped, 0) << c.name;
        EXPECT_EQ(stored().size(), before) << c.name;
        // The index confirmed stays at 3 through both failed turns.
        EXPECT_EQ(sim->collectedIndex(kSn1), 3) << c.name;
    }

    // The next turn takes every record once.
    auto plain = bindWith(nullptr, nullptr);
    ASSERT_TRUE(plain->ConnectAndReadStatus(controllerRow(c1), st));
    res = CollectSwipeRecords(*plain, sink, 100);
    EXPECT_EQ(res.Report.Skipped, 0);
    // The plain turn takes records 4..8: five more, eight stored in all, each once and in order.
    EXPECT_EQ(sim->collectedIndex(kSn1), 8);
    const QList<Stored> s = stored();
    ASSERT_EQ(s.size(), 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(s[k].index, k + 1);
}

TEST_F(DamagedAnswerTest, StatusWithATrailingSeparatorIsStillShort)
{
    auto bind = std::make_unique<Damaging>(componentSettings(), nullptr);
    Damaging* component = bind.get();
    TKVBind6100 w(std::move(bind), &data);
    // 21 fields and a trailing ",": not the 22 a status needs.
    component->statusDamage = [](const QString& text) {
        return text.split(QLatin1Char(',')).mid(0, 21).join(QLatin1Char(',')) + QLatin1Char(',');
    };
    TControllerStatus st;
    EXPECT_FALSE(w.ConnectAndReadStatus(controllerRow(c1), st));
    QStringList fields;
    // A trailing "," after a full status is still accepted.
    component->statusDamage = [](const QString& text) { return text + QLatin1Char(','); };
    EXPECT_TRUE(w.ConnectAndReadStatus(controllerRow(c1), st));
    EXPECT_EQ(w.ReadStatusFields(fields), 28);
}

// ---- the emulator's control channel ----

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Sends text, closes the sending side at once (as `nc -N` does) and reads
// until the emulator closes: what it answered, or "<no close>" on a time-out.
std::string HalfCloseExchange(quint16 port, const std::string& text)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return "<no socket>";
    // A 3 s receive time-out, so an emulator that never closes ends the loop with "<no close>".
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ::send(fd, text.data(), text.size(), 0);
        ::shutdown(fd, SHUT_WR);
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // recv returns 0 once the emulator has closed in order.
            if (n == 0)
                break;
            if (n < 0) {
                out += "<no close>";
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return out;
}

} // namespace

TEST(EmulatorControl, AnswersEveryLineThenClosesWithTheClient)
{
    KvSim sim;
    sim.addController(223000001, "127.0.0.2", 0);
    // Port 0 lets the system pick a free port; 0 returned means the control channel did not start.
    const quint16 port = sim.startControl("127.0.0.1", 0);
    ASSERT_NE(port, 0);

    const QString dump = QString::fromStdString(HalfCloseExchange(port, "dump 223000001\n"));
    EXPECT_TRUE(dump.startsWith("{")) << dump.toStdString();
    EXPECT_TRUE(dump.endsWith("}\n")) << dump.toStdString();

    // Four commands on one connection give one answer line each, the unknown one included.
    const QStringList lines =
        QString::fromStdString(HalfCloseExchange(port, "swipe 223000001 5 1\nhelp\nbogus 1\nrecords 223000001 2\n"))
            .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << lines.join(" / ").toStdString();
    // The swipe adds the first record; "records 223000001 2" adds two more, giving 3.
    EXPECT_EQ(lines[0], "ok 1");
    EXPECT_TRUE(lines[1].startsWith("ok commands: list; add SN [host [port]]; ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("dump SN; help"));
    EXPECT_TRUE(lines[2].startsWith("error unknown command; commands: list;")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "ok 3");
    EXPECT_EQ(sim.recordCount(223000001), 3);
}

// ---- the photo window ----

#include "common/IniFile.h"
#include "console/PhotoShowForm.h"
#include "settings/PubData.h"

#include <QLabel>
#include <QMenu>
#include <QTimer>

class PhotoWindowTest : public ConsoleUiTest {
protected:
    TfmPhotoShowForm* open()
    {
        openConsole();
        // The grid menu's N17 action opens the photo window.
        QAction* big = console->gridMenu()->findChild<QAction*>("N17");
        EXPECT_TRUE(big && big->isEnabled());
        big->trigger();
        return console->photoForm();
    }
    // Looks up a menu entry by its text; a missing entry fails the test and gives null.
    QAction* entry(TfmPhotoShowForm* f, const QString& text)
    {
        for (QAction* a : f->menu()->actions())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
    // Writes a 4×4 JPEG named after the card under PHOTO and returns its path.
    QString photo(int card)
    {
        QDir().mkpath(dir.file("PHOTO"));
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::blue);
        const QString file = dir.file(QStringLiteral("PHOTO/%1.jpg").arg(card));
        EXPECT_TRUE(img.save(file, "JPG"));
        return file;
    }
    static QColor memoBase(const TfmPhotoShowForm::Slot& s) { return s.memo->palette().color(QPalette::Base); }
    static QColor memoText(const TfmPhotoShowForm::Slot& s) { return s.memo->palette().color(QPalette::Text); }
};

TEST_F(PhotoWindowTest, ShowsTheLatestSwipesOldestOnTheLeft)
{
    RunValues.PhotoSettings = TPhotoSettings();
    const QString pic = photo(42);
    // Five messages: only the fourth has an existing photo, and the fifth is refused.
    for (int k = 1; k <= 5; ++k)
        PushPhotoMessage(k, QStringLiteral("刷卡 %1").arg(k), k == 4 ? pic : dir.file("PHOTO/none.jpg"), k != 5);
    TfmPhotoShowForm* f = open();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), QString("最近刷卡记录"));
    EXPECT_TRUE(f->timer()->isActive());
    EXPECT_EQ(f->size(), QSize(1000, 400));
    // With the default settings three slots show the three newest messages, oldest on the left.
    const char* numbers[] = {"3", "4", "5"};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(f->slot(n).panel->isVisible()) << n;
        EXPECT_EQ(f->slot(n).number->text(), QString(numbers[n - 1])) << n;
        EXPECT_EQ(f->slot(n).message->height(), 175);
    }
    EXPECT_FALSE(f->slot(4).panel->isVisible());
    // Slot 2 holds message 4, the one given card 42's file.
    EXPECT_FALSE(f->slot(2).picture->pixmap().isNull()); // card 42's photo
    EXPECT_TRUE(f->slot(1).picture->pixmap().isNull());  // missing file
    // Granted: button face and black; refused: orange and white.
    EXPECT_EQ(memoBase(f->slot(1)), f->palette().color(QPalette::Button));
    EXPECT_EQ(memoText(f->slot(1)), QColor(Qt::black));
    EXPECT_EQ(memoBase(f->slot(3)), QColor(253, 150, 10));
    EXPECT_EQ(memoText(f->slot(3)), QColor(Qt::white));
    EXPECT_EQ(f->slot(3).memo->toPlainText(), QString("刷卡 5"));
    f->close();
    // Closing the window stops its refresh timer.
    EXPECT_FALSE(f->timer()->isActive());
}

TEST_F(PhotoWindowTest, MenuChangesAreSavedAndHaveFloors)
{
    RunValues.PhotoSettings = TPhotoSettings();
    RunValues.PhotoMessages = TIdMsgPhotoList();
    PushPhotoMessage(1, "a", {}, false);
    PushPhotoMessage(2, "b", {}, true);
    TfmPhotoShowForm* f = open();
    ASSERT_TRUE(f);
    // With 5 slots and only two messages, slots 3..5 stay empty.
    entry(f, "5")->trigger();
    EXPECT_EQ(RunValues.PhotoSettings.Count, 5);
    for (int n = 3; n <= 5; ++n) { // empty slots count as granted
        EXPECT_TRUE(f->slot(n).panel->isVisible());
        EXPECT_EQ(f->slot(n).number->text(), QString());
        EXPECT_EQ(memoBase(f->slot(n)), f->palette().color(QPalette::Button));
        EXPECT_TRUE(f->slot(n).picture->pixmap().isNull());
    }
    entry(f, "1")->trigger();
    EXPECT_TRUE(f->slot(1).panel->isVisible());
    EXPECT_FALSE(f->slot(2).panel->isVisible());
    // A single slot starts at x = 6 and is 26 pixels narrower than the window.
    EXPECT_EQ(f->slot(1).panel->x(), 6);
    EXPECT_EQ(f->slot(1).panel->width(), f->width() - 26);

    entry(f, "+ 加大信息框")->trigger();
    entry(f, "+ 加大字体")->trigger();
    IniFile ini(dir.file("KVR6100.ini"));
    EXPECT_EQ(ini.readInteger("Photo", "Count", 0), 1);
    // One step from the 175 default height to 215; the font went up one step to 13.
    EXPECT_EQ(ini.readInteger("Photo", "MessageHeight", 0), 215);
    EXPECT_EQ(ini.readInteger("Photo", "FontSize", 0), 13);
    EXPECT_EQ(f->slot(1).message->height(), 215);
    // Twenty steps down stop at the minimums instead of going below them.
    for (int k = 0; k < 20; ++k) {
        entry(f, "- 缩小信息框")->trigger();
        entry(f, "- 缩小字体")->trigger();
    }
    EXPECT_EQ(RunValues.PhotoSettings.MessageHeight, TfmPhotoShowForm::kMinMessageHeight);
    EXPECT_EQ(RunValues.PhotoSettings.FontSize, TfmPhotoShowForm::kMinFontSize);

    // A resize is kept in memory and reaches the file with the next change.
    f->resize(800, 300);
    EXPECT_EQ(RunValues.PhotoSettings.FormWidth, 800);
    // The file still holds the 1000 width until the next menu change writes it.
    EXPECT_EQ(IniFile(dir.file("KVR6100.ini")).readInteger("Photo", "FormWidth", 0), 1000);
    entry(f, "恢复默认显示")->trigger();
    const TPhotoSettings d;
    EXPECT_EQ(RunValues.PhotoSettings.Count, d.Count);
    EXPECT_EQ(RunValues.PhotoSettings.FormWidth, 1000);
    EXPECT_EQ(f->size(), QSize(1000, 400));

    // A count out of range in the file shows what it can.
    RunValues.PhotoSettings.Count = 9;
    f->ApplyLayout();
    EXPECT_TRUE(f->slot(5).panel->isVisible());
    RunValues.PhotoSettings.Count = 0;
    f->ApplyLayout();
    EXPECT_TRUE(f->slot(1).panel->isVisible());
    EXPECT_FALSE(f->slot(2).panel->isVisible());
    f->close();
}

TEST_F(CollectUiTest, MonitoringResyncsWhenTheControllerIndexDrops)
{
    for (int k = 0; k < 3; ++k)
        swipe(0, 1);
    openConsole();
    select({"一号门1"});
    console->button("btBaseOP_RealMonitor")->click();
    ASSERT_EQ(BLL->ControllerRunState(c1)->RecordIndex, 3);
    // The controller was replaced or cleared: its end index is below ours.
    BLL->ControllerRunState(c1)->RecordIndex = 500;
    console->monitorTimer()->tick();
    EXPECT_EQ(BLL->ControllerRunState(c1)->RecordIndex, 3);
    swipe(2, 4);
    console->monitorTimer()->tick();
    // The start row plus one row for the swipe made after the resync.
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows()[1].title, QString("读头4"));
    EXPECT_EQ(BLL->ControllerRunState(c1)->RecordIndex, 4);
    console->button("btBaseOP_Stop")->click();
    ASSERT_TRUE(waitFor([&] { return !console->monitorTimer()->isActive(); }, kLongWaitMs));
}
