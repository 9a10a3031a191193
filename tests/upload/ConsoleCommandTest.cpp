// The console's test, clock, remote opening and upload commands on the real
// main window, against the emulator.
#include "console/ConsoleUiFixture.h"

#include "UploadFixture.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleLog.h"
#include "console/UploadSettingForm.h"
#include "controller/KVBindSettings.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTimer>
#include <QFile>
#include <QRegularExpression>

#include "common/ProgramKind.h"

namespace {

// Runs the console's buttons on the real main window, with a recording wrapper in the controller
// path so tests can see and interrupt each call to the component.
class ConsoleCommandTest : public ConsoleUiTest {
protected:
    // Serials of the emulated controllers; row and log contents show them as "控制器：<serial>".
    static constexpr quint32 kA = 423000001, kB = 423000002, kC = 423000003;

    void SetUp() override
    {
        ConsoleUiTest::SetUp();
        // The program's wrapper over a component that records and can be
        // made to fail between two calls.
        bind = std::make_unique<RecordedProgramBind>();
        // rec is owned by bind and is only valid while bind lives.
        rec = bind->rec;
        // The commands object is looked up by its object name; a failed ASSERT ends SetUp, so no
        // test body runs without it.
        commands = console->findChild<TConsoleCommands*>(QStringLiteral("ConsoleCommands"));
        ASSERT_TRUE(commands);
    }
    void TearDown() override
    {
        // The wrapper is released before the base teardown, the reverse of the order in SetUp.
        bind.reset();
        ConsoleUiTest::TearDown();
    }
    // A controller of the emulator with doors 1..4 named <letter><n>.
    int controller(quint32 serial, const QString& letter, const QString& host = QStringLiteral("127.0.0.2"))
    {
        // Returns the controller's database ID; the doors are added in order, so they list as
        // <letter>1 to <letter>4.
        const int id = addController(serial, true, 0, true, host);
        for (int n = 1; n <= 4; ++n)
            addDoor(id, n, letter + QString::number(n));
        return id;
    }
    struct Row {
        QString title, content, detail;
        int level;
    };
    // Copies every record of the console's log model, in row order.
    QList<Row> rows() const
    {
        QList<Row> out;
        for (int r = 0; r < console->logModel()->rowCount(); ++r) {
            const TControlLogRecord& k = console->logModel()->record(r);
            out.append({k.Title, k.Content, k.Detail, k.Level});
        }
        return out;
    }
    QStringList shownTexts() const { return prompt.texts(); }
    void click(const char* name)
    {
        QPushButton* b = console->button(QLatin1String(name));
        // A fatal failure here returns only from this helper, so the test goes on and the missing
        // click shows up in its later expectations.
        ASSERT_TRUE(b && b->isEnabled()) << name;
        b->click();
    }
    // Answers the upload options dialog once it shows.
    void answerUploadDialog(bool basic, bool privileges, bool ok = true)
    {
        TfmUploadSettingForm* form = commands->uploadSettingForm();
        // With the form as the context object, the timer is dropped if the form is destroyed
        // first.
        QTimer::singleShot(0, form, [=] {
            form->ckb1()->setChecked(basic);
            form->ckb2()->setChecked(privileges);
            (ok ? form->bt1() : form->bt2())->click();
        });
    }
    // Saves a consumer with the given card and grants it the given door; each one adds one card to
    // the controller of that door when privileges are uploaded.
    int addConsumerWithDoor(qint64 card, int doorID)
    {
        t_b_ConsumerRecord c;
        BLL->SQL.ClearConsumer(c);
        c.RowState = 1;
        c.ConsumerNO = QString::number(card);
        c.CardNO = card;
        c.DoorEnabled = 1;
        EXPECT_EQ(BLL->SQL.SaveConsumer(c), 1);
        const int id = BLL->SQL.LastInsertID;
        EXPECT_TRUE(BLL->SetDoorPrivilege(id, doorID, 1));
        return id;
    }
    int doorIDOf(const QString& name) { return TConsolePage::DoorIDOf(doorItem(name)); }

    RecordingBind* rec = nullptr;
    std::unique_ptr<RecordedProgramBind> bind;
    TConsoleCommands* commands = nullptr;
};

// Buttons that need a selected door, or that cannot run while records are being collected, show
// one prompt and reach no controller.
TEST_F(ConsoleCommandTest, GuardsRefuseBeforeAnythingIsSent)
{
    controller(kA, QStringLiteral("a"));
    openConsole();
    console->doorList()->clearSelection();
    const int statusBefore = sim->requestCount(kA, kvproto::Command::Status);

    struct Case {
        const char* button;
        const char* collecting;
    } cases[] = {
        {"btPower_Copy", "提取记录期间不能检测，请先停止提取！"},
        {"btBaseOP_AdjustmentTime", "提取记录期间不能校准时间，请先停止提取！"},
        {"btBaseOP_RemoteOpen", "提取记录期间不能远程开门，请先停止提取！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        prompt.shown.clear();
        // Collecting is already on while no door is selected, yet the selection prompt comes
        // first, so the selection is checked before collecting.
        main->CollectRunning = true; // no door selected comes first
        click(c.button);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, QStringLiteral("请选择 对应控制器"));
        EXPECT_EQ(prompt.shown[0].caption, QStringLiteral("输入错误"));
        select({"a1"});
        click(c.button);
        ASSERT_EQ(prompt.shown.size(), 2);
        EXPECT_EQ(prompt.shown[1].text, QString::fromUtf8(c.collecting));
        main->CollectRunning = false;
        console->doorList()->clearSelection();
    }
    // Upload without a selected door does nothing and says nothing.
    prompt.shown.clear();
    // Without a selected door the upload neither prompts nor logs, and no status request or
    // component call is made.
    answerUploadDialog(true, true);
    click("btBaseOP_Upload");
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(sim->requestCount(kA, kvproto::Command::Status), statusBefore);
    EXPECT_TRUE(rec->calls.isEmpty());

    // Monitoring does not block the test.
    main->MonitorRunning = true;
    select({"a1"});
    click("btPower_Copy");
    main->MonitorRunning = false;
    EXPECT_EQ(rows().size(), 1);
}

// One test row for each run of consecutive selected doors on the same controller, with its level
// and detail following how much of the status the controller answered.
TEST_F(ConsoleCommandTest, TestRowsFollowTheStatusFieldsPerController)
{
    // Doors in list order: a1, a2, b1, a3, c1, c2.
    const int a = addController(kA, true);
    const int b = addController(kB, true, 0, true, QStringLiteral("127.0.0.3"));
    const int c = addController(kC, true, 0, true, QStringLiteral("127.0.0.4"));
    addDoor(a, 1, QStringLiteral("a1"));
    addDoor(a, 2, QStringLiteral("a2"));
    addDoor(b, 1, QStringLiteral("b1"));
    addDoor(a, 3, QStringLiteral("a3"));
    addDoor(c, 1, QStringLiteral("c1"));
    addDoor(c, 2, QStringLiteral("c2"));
    openConsole();
    // B answers with too few status fields and gets a level 3 row; C's answer is so short it is
    // treated as no answer at all and its doors go unreachable.
    sim->setStatusFieldLimit(kB, 27); // answers, but short: yellow
    sim->setStatusFieldLimit(kC, 21); // not a status at all
    sim->doorSensor(kA, 2, true);

    // Doors of A, B, A and two of C: A, B, A and C once.
    select({"a1", "a2", "b1", "a3", "c1", "c2"});
    click("btPower_Copy");
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 4);
    const QString portA = QString::number(BLL->ControllerList.Items[BLL->FindControllerIndex(a)].PORT);
    for (int i : {0, 2}) {
        EXPECT_EQ(r[i].title, QStringLiteral("检测控制器"));
        EXPECT_EQ(r[i].content, QStringLiteral("控制器：423000001"));
        EXPECT_EQ(r[i].level, 0);
        EXPECT_TRUE(r[i].detail.startsWith(QStringLiteral("IP:127.0.0.2:%1 控制器SN: 423000001\r\n驱动版本: 5.46\r\n产品类型: KV6100-4\r\n"
                                                          "控制器的系统CTICKS: ")
                                               .arg(portA)))
            << r[i].detail.toStdString();
        // The detail ends with CRLF, so splitting yields 12 parts with an empty last one; the
        // labelled lines are parts 4 to 10.
        const QStringList lines = r[i].detail.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 12);
        const char* labels[] = {"控制器的实时时钟: ", "控制器的上电时间: ", "新记录数:", "刷卡终止索引:", "已提取记录索引:",
                                "注册卡数量:", "已删除注册卡数量:"};
        for (int k = 0; k < 7; ++k)
            EXPECT_TRUE(lines[4 + k].startsWith(QString::fromUtf8(labels[k]))) << lines[4 + k].toStdString();
        EXPECT_EQ(lines[6], QStringLiteral("新记录数:1"));
        EXPECT_EQ(lines[11], QString());
    }
    EXPECT_EQ(r[1].content, QStringLiteral("控制器：423000002"));
    EXPECT_EQ(r[1].level, 3);
    // B's short answer gives an empty status text, which leaves the detail ending in the space
    // before it.
    EXPECT_TRUE(r[1].detail.endsWith(QStringLiteral(" "))) << r[1].detail.toStdString(); // empty status text
    EXPECT_EQ(r[3].content, QStringLiteral("控制器：423000003"));
    EXPECT_EQ(r[3].level, 0);
    EXPECT_TRUE(r[3].detail.endsWith(QStringLiteral(" l连接不上"))) << r[3].detail.toStdString();
    EXPECT_EQ(TConsolePage::IconOf(doorItem("a2")), DoorIcon::Open);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("a1")), DoorIcon::Closed);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("b1")), DoorIcon::Closed);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("c1")), DoorIcon::Unreachable);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("c2")), DoorIcon::Unreachable);
    // The detail text holds the last answered controller's status.
    EXPECT_TRUE(console->detailText()->toPlainText().startsWith(QStringLiteral("控制器SN: 423000001")));
}

TEST_F(ConsoleCommandTest, ClockRowsSayWhetherTheControllerSetItsClock)
{
    controller(kA, QStringLiteral("a"));
    controller(kB, QStringLiteral("b"), QStringLiteral("127.0.0.3"));
    controller(kC, QStringLiteral("c"), QStringLiteral("127.0.0.4"));
    const quint32 kD = 423000004;
    controller(kD, QStringLiteral("d"), QStringLiteral("127.0.0.5"));
    openConsole();
    sim->setFailure(kB, kvproto::Command::SetClock, QStringLiteral("clock fault"));
    sim->setOffline(kC, true);
    // D answers its status, then no more.
    rec->before = [&](const QString& call, int serial) {
        if (call == QLatin1String("AdjustTime") && serial == static_cast<int>(kD))
            sim->setOffline(kD, true);
    };
    select({"a1", "b1", "c1", "d1"});
    click("btBaseOP_AdjustmentTime");
    const QList<Row> r = rows();
    ASSERT_EQ(r.size(), 4);
    for (const Row& row : r)
        EXPECT_EQ(row.title, QStringLiteral("校对时间"));
    EXPECT_TRUE(r[0].detail.startsWith(QStringLiteral("校准时间成功：%1").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))))
        << r[0].detail.toStdString();
    // The length check pins the time after the date to the form HH:mm:ss.
    EXPECT_EQ(r[0].detail.size(), QStringLiteral("校准时间成功：yyyy-MM-dd HH:mm:ss").size());
    EXPECT_EQ(r[1].detail, QStringLiteral("校准时间失败：clock fault"));
    EXPECT_EQ(r[2].detail, QStringLiteral("通信不上 -- 控制器：423000003 -- IP:127.0.0.4"));
    EXPECT_EQ(r[3].detail, QStringLiteral("通信不上 -- 控制器：423000004 -- IP:127.0.0.5"));
    EXPECT_EQ(sim->dump(kA)[QStringLiteral("clockSets")].toInt(), 1);
    EXPECT_EQ(sim->dump(kB)[QStringLiteral("clockSets")].toInt(), 0);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("a1")), DoorIcon::Closed);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("c1")), DoorIcon::Unreachable);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("d1")), DoorIcon::Unreachable);
    // The button is enabled again once the run is over.
    EXPECT_TRUE(console->button("btBaseOP_AdjustmentTime")->isEnabled());
}

// Each selected door gets one opening and one audit row, except that a controller that cannot be
// reached is tried only once.
TEST_F(ConsoleCommandTest, RemoteOpeningOpensEachDoorAndKeepsAnAuditTrail)
{
    controller(kA, QStringLiteral("a"));
    controller(kB, QStringLiteral("b"), QStringLiteral("127.0.0.3"));
    controller(kC, QStringLiteral("c"), QStringLiteral("127.0.0.4"));
    RunValues.FunctionSwitches.fill(false);
    // Switch numbers are 1-based while the array is 0-based; the switches are applied before the
    // console opens so the button is present.
    RunValues.FunctionSwitches[4] = true; // switch "5" shows the button
    main->ApplyFunctionSwitches();
    openConsole();
    sim->setOffline(kB, true);
    sim->setFailure(kC, kvproto::Command::RemoteOpen, QStringLiteral("door locked down"));

    // Answered No: nothing is sent.
    select({"a1", "a3", "b1", "b2", "c4"});
    // Answers are taken from the queue in order, one for each prompt shown.
    prompt.answers = {PromptService::Answer::No};
    click("btBaseOP_RemoteOpen");
    EXPECT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("确定要远程开门？"));
    EXPECT_EQ(prompt.shown[0].caption, QStringLiteral("系统提示"));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(rec->calls.isEmpty());

    prompt.answers = {PromptService::Answer::Yes};
    rec->selections.clear();
    click("btBaseOP_RemoteOpen");
    // A receives an opening for doors 1 and 3, in selection order.
    EXPECT_EQ(sim->dump(kA)[QStringLiteral("remoteOpens")].toArray(), (QJsonArray{1, 3}));
    const QList<Row> r = rows();
    // Four rows: a1, a3, one row for B covering both of its doors, and c4.
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].detail, QStringLiteral("远程开门成功"));
    EXPECT_EQ(r[1].detail, QStringLiteral("远程开门成功"));
    EXPECT_EQ(r[2].content, QStringLiteral("控制器：423000002"));
    EXPECT_EQ(r[2].detail, QStringLiteral("通信不上 -- 控制器：423000002 -- IP:127.0.0.3"));
    EXPECT_EQ(r[3].detail, QStringLiteral("远程开门失败：door locked down"));
    // The second door of B was not tried again.
    EXPECT_EQ(rec->selections[static_cast<int>(kB)], 1);
    EXPECT_EQ(rec->selections[static_cast<int>(kA)], 2);
    EXPECT_EQ(rec->calls.count(QStringLiteral("RemoteOpen 1")), 1);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("b1")), DoorIcon::Unreachable);
    // b2 is marked unreachable too, though it was never tried.
    EXPECT_EQ(TConsolePage::IconOf(doorItem("b2")), DoorIcon::Unreachable);
    EXPECT_EQ(TConsolePage::IconOf(doorItem("a1")), DoorIcon::Closed);
    // One audit row per door tried, with switch 2 off.
    const QStringList log = logTexts();
    ASSERT_EQ(log.size(), 4) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("远程开门：a1（控制器 423000001，门 1）：远程开门成功")));
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("远程开门：a3（控制器 423000001，门 3）：远程开门成功")));
    EXPECT_TRUE(log[2].endsWith(QStringLiteral("远程开门：b1（控制器 423000002，门 1）：通信不上")));
    EXPECT_TRUE(log[3].endsWith(QStringLiteral("远程开门：c4（控制器 423000003，门 4）：远程开门失败：door locked down")));
}

// ShowDialog returns 1 for basic configuration plus 2 for privileges, e.g. basic alone gives 1 and
// both give 3; cancelling or closing gives 0 whatever is ticked.
TEST_F(ConsoleCommandTest, UploadOptionsDialogGivesItsChoiceAndKeepsItsTicks)
{
    TfmUploadSettingForm* form = commands->uploadSettingForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("上传到控制器的选项"));
    EXPECT_EQ(form->ckb1()->text(), QStringLiteral("控制器基本配置"));
    EXPECT_EQ(form->ckb2()->text(), QStringLiteral("用户门禁权限"));
    EXPECT_TRUE(form->ckb1()->isChecked() && form->ckb2()->isChecked());
    struct Case {
        bool basic, privileges;
        int how; // 0 确定, 1 取消, 2 the window closed
        int result;
    } cases[] = {
        {true, true, 0, 3}, {true, false, 0, 1}, {false, true, 0, 2}, {false, false, 0, 0},
        {true, true, 1, 0}, {true, true, 2, 0},
    };
    for (const Case& c : cases) {
        // Capturing by reference is enough here because ShowDialog runs the timer before this
        // iteration's case goes out of scope.
        QTimer::singleShot(0, form, [&] {
            form->ckb1()->setChecked(c.basic);
            form->ckb2()->setChecked(c.privileges);
            if (c.how == 0)
                form->bt1()->click();
            else if (c.how == 1)
                form->bt2()->click();
            else
                form->close();
        });
        EXPECT_EQ(form->ShowDialog(), c.result) << c.basic << c.privileges << c.how;
    }
    // Ticks stay for the next use.
    QTimer::singleShot(0, form, [&] {
        form->ckb2()->setChecked(false);
        form->bt1()->click();
    });
    // The unticked privileges box stays unticked, so the next OK with no changes returns 1 again.
    EXPECT_EQ(form->ShowDialog(), 1);
    QTimer::singleShot(0, form, [&] { form->bt1()->click(); });
    EXPECT_EQ(form->ShowDialog(), 1);
}

// A failed configuration upload asks whether to go on; the privileges are uploaded in either case,
// and a final report lists what was not uploaded.
TEST_F(ConsoleCommandTest, UploadGoesOnAfterAFailedBasicPassAndNamesWhatWasNotUploaded)
{
    controller(kA, QStringLiteral("a"));
    controller(kB, QStringLiteral("b"), QStringLiteral("127.0.0.3"));
    controller(kC, QStringLiteral("c"), QStringLiteral("127.0.0.4"));
    openConsole();
    addConsumerWithDoor(1001, doorIDOf(QStringLiteral("a1")));
    addConsumerWithDoor(1002, doorIDOf(QStringLiteral("b2")));
    // A refuses its configuration, which the console logs as a communication failure.
    sim->setFailure(kA, kvproto::Command::UploadConfiguration, QStringLiteral("1"));

    // Choice 3; A's configuration refused and answered No: the privileges
    // still go to every selected controller. C is not selected.
    select({"a1", "b1"});
    answerUploadDialog(true, true);
    prompt.answers = {PromptService::Answer::No};
    click("btBaseOP_Upload");
    const QList<Row> r = rows();
    // A's configuration start and failure, then A's privileges start and success with one card,
    // then the same two privileges rows for B.
    ASSERT_EQ(r.size(), 6);
    EXPECT_EQ(r[0].title, QStringLiteral("423000001"));
    EXPECT_EQ(r[0].content, QStringLiteral("开始上传设置..."));
    EXPECT_EQ(r[1].content, QStringLiteral("通讯不上--控制器 423000001"));
    // A was added first, so it is item 0.
    const QString port = QString::number(BLL->ControllerList.Items[0].PORT);
    EXPECT_TRUE(r[1].detail.startsWith(QStringLiteral("通信不上\r\n控制器SN:\t423000001\r\nIP:\t127.0.0.2\r\nPort: %1\r\n").arg(port)))
        << r[1].detail.toStdString();
    EXPECT_EQ(r[2].content, QStringLiteral("开始上传权限..."));
    EXPECT_EQ(r[3].content, QStringLiteral("上传权限成功...[1]"));
    EXPECT_EQ(r[4].title, QStringLiteral("423000002"));
    EXPECT_EQ(r[4].content, QStringLiteral("开始上传权限..."));
    EXPECT_EQ(r[5].content, QStringLiteral("上传权限成功...[1]"));
    // Answering No ended the configuration pass before B, but the privileges pass still ran for
    // both selected controllers.
    EXPECT_EQ(sim->requestCount(kB, kvproto::Command::UploadConfiguration), 0); // the pass ended at No
    EXPECT_EQ(sim->cardCount(kA), 1);
    EXPECT_EQ(sim->cardCount(kB), 1);
    EXPECT_EQ(sim->requestCount(kC, kvproto::Command::Status), 0);
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("控制器通讯失败，是否继续下面操作？"));
    EXPECT_EQ(prompt.shown[0].caption, QStringLiteral("是否继续？"));
    EXPECT_TRUE(prompt.shown[1].text.contains(QStringLiteral("423000001 基本配置")));
    // The report marks B's configuration as not executed, not as failed.
    EXPECT_TRUE(prompt.shown[1].text.contains(QStringLiteral("423000002 基本配置：未执行")));

    // Choice 2; B unreachable and answered Yes: A, B tried, the message names B.
    console->ClearLog();
    prompt.shown.clear();
    // Choice 2 sends only privileges; B is offline and the question is answered Yes.
    sim->setOffline(kB, true);
    answerUploadDialog(false, true);
    prompt.answers = {PromptService::Answer::Yes};
    select({"a2", "b2"});
    click("btBaseOP_Upload");
    QStringList contents;
    for (const Row& row : rows())
        contents << row.title + QLatin1Char(' ') + row.content;
    // B's start row is the last one; its failure appears only in the report, which names B's
    // privileges and not A.
    EXPECT_EQ(contents, (QStringList{QStringLiteral("423000001 开始上传权限..."), QStringLiteral("423000001 上传权限成功...[1]"),
                                     QStringLiteral("423000002 开始上传权限...")}));
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_TRUE(prompt.shown[1].text.contains(QStringLiteral("423000002 权限")));
    EXPECT_FALSE(prompt.shown[1].text.contains(QStringLiteral("423000001")));
    // Still the one request from the first part, since choice 2 sends no configuration.
    EXPECT_EQ(sim->requestCount(kA, kvproto::Command::UploadConfiguration), 1);

    // Cancelled: nothing at all.
    console->ClearLog();
    prompt.shown.clear();
    rec->calls.clear();
    // Cancelling the dialog stops the upload before any row, call or prompt.
    answerUploadDialog(true, true, false);
    click("btBaseOP_Upload");
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(rec->calls.isEmpty());
    EXPECT_TRUE(prompt.shown.isEmpty());
}

// Two Latin words in a row: a sentence that is not Chinese.
bool HasLatinSentence(const QString& text)
{
    // A run of at least two Latin letters, separators, then another such run, so labels such as
    // "IP:" or "Port: " before digits do not match, while "did not" does.
    static const QRegularExpression sentence(QStringLiteral("[A-Za-z]{2,}[\\s,.;:'!?()-]+[A-Za-z]{2,}"));
    return text.contains(sentence);
}

bool HasChinese(const QString& text)
{
    // Matches any single Han character.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// An upload of both kinds with controller B offline, answered Yes to each
// question: everything the operator reads.
struct OfflineUpload {
    // Every prompt but the last, each as caption, a space, then text.
    QStringList questions;
    // The last prompt, taken as the report.
    QString report;
    QStringList logRows;
};

class UploadLanguageTest : public ConsoleCommandTest {
protected:
    // Both passes ask their question because B is offline in each, and both are answered Yes; A's
    // card still arrives.
    OfflineUpload uploadWithBOffline()
    {
        controller(kA, QStringLiteral("a"));
        controller(kB, QStringLiteral("b"), QStringLiteral("127.0.0.3"));
        openConsole();
        addConsumerWithDoor(1001, doorIDOf(QStringLiteral("a1")));
        addConsumerWithDoor(1002, doorIDOf(QStringLiteral("b1")));
        sim->setOffline(kB, true);
        select({"a1", "b1"});
        answerUploadDialog(true, true);
        prompt.answers = {PromptService::Answer::Yes, PromptService::Answer::Yes};
        click("btBaseOP_Upload");
        OfflineUpload out;
        for (int i = 0; i + 1 < prompt.shown.size(); ++i)
            out.questions << prompt.shown[i].caption + QLatin1Char(' ') + prompt.shown[i].text;
        if (!prompt.shown.isEmpty())
            out.report = prompt.shown.last().caption + QLatin1Char(' ') + prompt.shown.last().text;
        for (const Row& r : rows())
            out.logRows << r.title + QLatin1Char(' ') + r.content + QLatin1Char(' ') + r.detail;
        EXPECT_EQ(sim->cardCount(kA), 1);
        return out;
    }
    // Both questions, the report and every log row, none with a text of the other language.
    static void expectSaid(const OfflineUpload& up, const QString& question, const QString& report,
                           bool (*otherLanguage)(const QString&))
    {
        ASSERT_EQ(up.questions.size(), 2) << up.questions.join(QStringLiteral(" | ")).toStdString();
        for (const QString& q : up.questions)
            EXPECT_EQ(q, question);
        EXPECT_EQ(up.report, report);
        EXPECT_FALSE(otherLanguage(up.report)) << up.report.toStdString();
        for (const QString& row : up.logRows)
            EXPECT_FALSE(otherLanguage(row)) << row.toStdString();
    }
};

TEST_F(UploadLanguageTest, TheChineseProgramSaysEverythingInChinese)
{
    expectSaid(uploadWithBOffline(), QStringLiteral("是否继续？ 控制器通讯失败，是否继续下面操作？"),
               QStringLiteral("系统提示 以下控制器没有上传成功（数据库中的修改已保存）：\n"
                              "423000002 基本配置：控制器 423000002 没有应答\n"
                              "423000002 权限：控制器 423000002 没有应答"),
               HasLatinSentence);
}

class EnglishUploadLanguageTest : public UploadLanguageTest {
protected:
    void SetUp() override
    {
        // The program kind is set and the English ini is copied before the base setup so the
        // program starts in English, which the assertion then confirms.
        SetProgramKind(ProgramKind::ManagementEnglish);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_EN_INI), dir.file("en.ini")));
        UploadLanguageTest::SetUp();
        ASSERT_TRUE(RunValues.English);
    }
    void TearDown() override
    {
        UploadLanguageTest::TearDown();
        // The default kind is restored after the base teardown so later tests start in the Chinese
        // edition.
        SetProgramKind(ProgramKind::Management);
    }
};

TEST_F(EnglishUploadLanguageTest, TheEnglishEditionSaysEverythingInEnglish)
{
    expectSaid(uploadWithBOffline(), QStringLiteral("Continue? Disconnected, Continue?"),
               QStringLiteral("Information These controllers were not uploaded (the changes stay in the database):\n"
                              "423000002 Configuration: Controller 423000002 did not answer\n"
                              "423000002 Privileges: Controller 423000002 did not answer"),
               HasChinese);
}

// The test, clock and remote opening rows, their details, the prompt and the audit texts carry no
// Chinese in the English edition.
TEST_F(EnglishUploadLanguageTest, TestClockAndRemoteOpeningRowsAreEnglish)
{
    controller(kA, QStringLiteral("a"));
    controller(kB, QStringLiteral("b"), QStringLiteral("127.0.0.3"));
    openConsole();
    sim->setOffline(kB, true);
    select({"a1", "b1"});
    click("btPower_Copy");
    click("btBaseOP_AdjustmentTime");
    prompt.answers = {PromptService::Answer::Yes};
    click("btBaseOP_RemoteOpen");
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("Open the doors remotely?"));
    QStringList contents;
    for (const Row& r : rows()) {
        contents << r.title + QStringLiteral(" / ") + r.content;
        EXPECT_FALSE(HasChinese(r.title + r.content + r.detail)) << (r.title + r.content + r.detail).toStdString();
    }
    EXPECT_TRUE(contents.contains(QStringLiteral("Test Controller / Controller: %1").arg(kB))) << contents.join('|').toStdString();
    EXPECT_TRUE(contents.contains(QStringLiteral("Adjust Time / Controller: %1").arg(kA))) << contents.join('|').toStdString();
    EXPECT_TRUE(contents.contains(QStringLiteral("Remote Open / Controller: %1").arg(kB))) << contents.join('|').toStdString();
    for (const QString& text : logTexts())
        EXPECT_FALSE(HasChinese(text.section(QLatin1Char('.'), 2))) << text.toStdString();
    // B's door is the last one opened, so its audit row comes last and reads Disconnected.
    EXPECT_TRUE(logTexts().last().endsWith(QStringLiteral("Remote Open: b1 (controller %1, door 1): Disconnected").arg(kB)))
        << logTexts().join('|').toStdString();
}

} // namespace
