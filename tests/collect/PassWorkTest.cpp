// Work started from dialogs and console buttons during real-time collection
// and monitoring: the privilege dialogs' buttons wait for the pass like the
// other dialogs', and the boxes their checks and questions show leave the
// passes going on.
#include "PassFixture.h"
#include "support/QueuedClicks.h"
#include "support/QueuedKeys.h"

#include "access/PrivilegeCopyForm.h"
#include "access/PrivilegeManagerForm.h"
#include "access/UserPrivilegeSetForm.h"
#include "common/PickLists.h"
#include "common/UserPicker.h"
#include "common/WidgetPrompt.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPointer>
#include <QSqlQuery>
#include <QTableView>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {

using Answer = PromptService::Answer;

// Records, beside the fixture's prompt, whether each box came up while work
// held the guard.
class BusyNotingPrompt final : public PromptService {
public:
    // Keeps only a reference to the fixture's prompt, which must outlive this object; every box
    // and answer is still recorded and decided by that inner prompt.
    explicit BusyNotingPrompt(RecordingPrompt& inner)
        : m_inner(inner)
    {
    }
    // Reads the guard before forwarding, so the entry tells whether the work that raised this box
    // still held the guard when it came up.
    void message(const QString& text, const QString& caption, Icon icon) override
    {
        busy << ConsoleBusy::IsBusy();
        m_inner.message(text, caption, icon);
    }
    // Notes the guard, then runs the hook before delegating, so the hook sees the widgets as they
    // stand when the question is asked; the inner prompt's queued answers decide the result.
    Answer question(const QString& text, const QString& caption, Buttons buttons, Answer defaultAnswer, Icon icon) override
    {
        busy << ConsoleBusy::IsBusy();
        if (onQuestion)
            onQuestion();
        return m_inner.question(text, caption, buttons, defaultAnswer, icon);
    }
    // File dialogs pass straight through and add no entry to busy, so busy counts only message and
    // question boxes.
    QString openFileName(const QString& c, const QString& d, const QString& f) override { return m_inner.openFileName(c, d, f); }
    QString saveFileName(const QString& c, const QString& d, const QString& f) override { return m_inner.saveFileName(c, d, f); }

    // Filled in the same order as the inner prompt records message and question boxes, so busy[0]
    // belongs to the first box shown.
    QList<bool> busy; // one per box, in order
    // Empty unless a test sets it; question checks it before calling.
    std::function<void()> onQuestion; // as each question comes up
private:
    RecordingPrompt& m_inner;
};

// Adds to the collection fixture a cardholder without privileges, a template cardholder allowed
// through door 4 on segment 1, and helpers that read privilege rows and card uploads.
class PassWorkTest : public DialogsDuringCollectionTest {
protected:
    // Each step after the base SetUp is skipped on a fatal failure, so nothing runs against a
    // half-built fixture.
    void SetUp() override
    {
        DialogsDuringCollectionTest::SetUp();
        if (HasFatalFailure())
            return;
        // The door is looked up by name as text; a missing door reads as 0 after toInt, which the
        // assertion below rejects.
        door4 = BLL->SQL.GetFieldText(SqlText("select f_DoorID from t_b_Door where f_DoorName = ?", QStringLiteral("四号门1")),
                                      QStringLiteral("f_DoorID"))
                    .toInt();
        ASSERT_GT(door4, 0);
        // Both cardholders are seeded with door access on, so privileges set for them can be
        // stored and uploaded.
        const auto doorEnabled = [](t_b_ConsumerRecord& c) { c.DoorEnabled = 1; };
        holder = SeedConsumer(*BLL, QStringLiteral("7001"), QStringLiteral("持卡人"), 7001, 0, doorEnabled);
        source = SeedConsumer(*BLL, QStringLiteral("7002"), QStringLiteral("样板"), 7002, 0, doorEnabled);
        // Only the template gets a privilege at setup; the copy case copies it to the holder, and
        // the other cases expect the same "door:1" row.
        ASSERT_TRUE(BLL->SetDoorPrivilege(source, door4, 1));
    }

    static void pick(TPickLists* lists, int id) { PickRow(lists, id); }
    // The privilege rows of a cardholder as "door:segment".
    QStringList privilegesOf(int consumer) const
    {
        // Rows are sorted by door, so comparisons against an expected list do not depend on
        // database order; a cardholder with no rows gives an empty list.
        QStringList out;
        QSqlQuery q(BLL->SQL.Database());
        q.prepare(QStringLiteral("SELECT f_DoorID, f_ControlSegID FROM t_d_Privilege WHERE f_ConsumerID = ? ORDER BY f_DoorID"));
        q.addBindValue(consumer);
        EXPECT_TRUE(q.exec());
        while (q.next())
            out << QStringLiteral("%1:%2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
        return out;
    }
    // Card lists sent to the controllers that answer.
    int cardUploads() const
    {
        // Sums uploads, single adds and clears to kSn2 and kSn4, so any kind of card change sent
        // to them counts; kSn1 is left out.
        int n = 0;
        for (quint32 sn : {kSn2, kSn4})
            n += sim->requestCount(sn, kvproto::Command::UploadCards) + sim->requestCount(sn, kvproto::Command::AddCard)
                + sim->requestCount(sn, kvproto::Command::ClearCards);
        return n;
    }
    // The holder's card off the answering controller (the test's own code
    // runs between the passes).
    void takeCardOff()
    {
        // Nothing to do when the card is already gone; otherwise the card is deleted through the
        // binding on c4's row, whose answer "0" is asserted, and the simulator must then lack it.
        if (!sim->hasCard(kSn4, 7001))
            return;
        ASSERT_TRUE(KVBind6100->SelectController(controllerRow(c4)));
        ASSERT_EQ(KVBind6100->BindIntf()->DeleteCard(7001), "0");
        ASSERT_FALSE(sim->hasCard(kSn4, 7001));
    }

    // All three stay 0 until SetUp has looked them up or seeded them.
    int door4 = 0;
    int holder = 0;
    int source = 0;
};

// 确定 of a privilege dialog during a pass greys out and waits for the pass.
// 取消 (or Esc, or the window's close button) given after it in the same
// pass calls it off: no question, no row, no upload. Left alone it asks its
// question once the pass is over, without the guard, and then stores and
// uploads.
TEST_F(PassWorkTest, PrivilegeButtonsWaitForThePassAndTheirDialogsCloseCallsThemOff)
{
    // Collection runs against a silent controller, so each pass is long enough for input to be
    // given while it waits.
    startSilentCollection();
    TfmUserPrivilegeSetForm single(main.get());
    TfmPrivilegeCopyForm copy(main.get());
    TfmPrivilegeManagerForm manager(main.get());
    t_b_ConsumerRecord holderRow;
    ASSERT_TRUE(BLL->SQL.GetConsumerByID(holder, holderRow));
    // One way of closing per case, so the three cases together cover the cancel button, Esc and
    // the window manager's close.
    enum class Close { Button, Esc, TitleBar };
    struct Case {
        const char* name;
        QDialog* dialog;
        QPushButton* ok;
        QPushButton* cancel;
        Close close;
        std::function<void()> show;
        std::function<void()> choose; // once the dialog shows
        QString question;
        // Chooses how the third step knows a left-alone run is over: a dialog that closes itself
        // is done once hidden; the others are closed by the test after their report.
        bool closesItself;             // the dialog closes once its work is done
    };
    const Case cases[] = {
        {"single user", &single, single.button("bt1"), single.button("bt2"), Close::Button,
         [&] { single.ShowDialog(holderRow); }, [&] { pick(single.doors(), door4); },
         QStringLiteral("允许有1扇门通行权限,确定吗？"), false},
        {"copy", &copy, copy.button("bt1"), copy.button("bt2"), Close::Esc, [&] { copy.ShowDialog(); },
         [&] {
             // indexOf gives -1 when the template is not listed; the assertion stops the case
             // there.
             const int row = copy.users()->availableModel()->ids().indexOf(source);
             ASSERT_GE(row, 0);
             copy.users()->available()->selectionModel()->select(copy.users()->available()->model()->index(row, 0),
                                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
             copy.bt7Click();
             pick(copy.users()->lists(), holder);
         },
         QStringLiteral("开始权限复制？"), true},
        {"manager", &manager, manager.button("bt1"), manager.button("bt2"), Close::TitleBar, [&] { manager.ShowDialog(); },
         [&] {
             pick(manager.users()->lists(), holder);
             pick(manager.doors(), door4);
         },
         QStringLiteral("允许1个用户有1扇门通行权限,确定吗？"), false},
    };
    // Installed for all cases and put back after the loop; noting lives until the test ends.
    BusyNotingPrompt noting(prompt);
    SetPromptService(&noting);
    for (const Case& c : cases) {
        // Each case is run cancelled first, then left alone, with the state reset below before
        // each run.
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (cancel ? " cancelled" : " left alone"));
            // No privilege row and no card on kSn4 before each run, so stores and uploads seen
            // afterwards belong to this run only.
            BLL->SQL.ExecSQL(SqlText("delete from t_d_Privilege where f_ConsumerID = ?", holder));
            takeCardOff();
            const int uploadsBefore = cardUploads();
            prompt.shown.clear();
            noting.busy.clear();
            // A single Yes answers the question of a left-alone run; a cancelled run should ask
            // nothing.
            prompt.answers = {Answer::Yes}; // whatever is asked gets Yes
            // Latched across calls of the third step: true once, at any point in the pass, the
            // button was seen off with work waiting.
            bool okWaited = false;
            // A step that returns false is not yet done and is looked at again; c.show opens the
            // dialog.
            ASSERT_TRUE(runSteps(
                {[&] {
                     // Nothing is chosen before the dialog is shown and exposed, so its lists
                     // exist and take the picks.
                     if (!c.dialog->isVisible() || !c.dialog->windowHandle()->isExposed())
                         return false;
                     c.choose();
                     EXPECT_TRUE(c.ok->isEnabled()) << "on when the dialog opens";
                     return true;
                 },
                 [&] {
                     // The click on 确定 and any close are queued together only while a pass waits,
                     // so both reach the dialog during that same pass.
                     if (!waitingInPass())
                         return false;
                     QueueClick(c.ok);
                     if (cancel) {
                         switch (c.close) {
                         case Close::Button:
                             QueueClick(c.cancel);
                             break;
                         case Close::Esc:
                             QueueTap(c.dialog->windowHandle(), Qt::Key_Escape);
                             break;
                         case Close::TitleBar:
                             // Asynchronous delivery makes the close arrive through the event
                             // queue, the way a window manager's close would.
                             QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                                 c.dialog->windowHandle());
                             break;
                         }
                     }
                     return true;
                 },
                 [&] {
                     // All three conditions must hold in the same look: during the pass, 确定 off,
                     // and its work counted as waiting.
                     okWaited = okWaited || (waitingInPass() && !c.ok->isEnabled() && ConsoleBusy::Waiting() > 0);
                     // Called-off work and a dialog that closes itself both end with the dialog
                     // hidden and nothing left waiting.
                     if (cancel || c.closesItself)
                         return !c.dialog->isVisible() && ConsoleBusy::Waiting() == 0;
                     // The question, then the closing report; the button on again.
                     if (prompt.shown.size() < 2 || !c.ok->isEnabled() || ConsoleBusy::Waiting() > 0)
                         return false;
                     c.dialog->reject();
                     return true;
                 }},
                c.show));
            EXPECT_TRUE(okWaited) << "确定 greyed out and its work waited for the pass";
            EXPECT_TRUE(c.ok->isEnabled());
            if (cancel) {
                // Two more passes, so that anything left over had its chance.
                const auto passes = countPasses();
                // Two whole passes with the guard free give any leftover work time to ask, store
                // or upload.
                ASSERT_TRUE(waitFor([&] { return *passes >= 2 && !ConsoleBusy::IsBusy(); }, kLongWaitMs));
                EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(" | ").toStdString();
                EXPECT_TRUE(privilegesOf(holder).isEmpty());
                EXPECT_EQ(cardUploads(), uploadsBefore);
                EXPECT_FALSE(sim->hasCard(kSn4, 7001));
            } else {
                ASSERT_FALSE(prompt.shown.isEmpty());
                EXPECT_EQ(prompt.shown[0].text, c.question);
                ASSERT_FALSE(noting.busy.isEmpty());
                // busy[0] belongs to the question, the first box; false means it was asked outside
                // the guard.
                EXPECT_FALSE(noting.busy[0]) << "the question was asked while work held the guard";
                // Segment 1 on door 4, the same row in all three cases.
                EXPECT_EQ(privilegesOf(holder), QStringList{QStringLiteral("%1:1").arg(door4)});
                EXPECT_GT(cardUploads(), uploadsBefore);
                EXPECT_TRUE(sim->hasCard(kSn4, 7001));
            }
        }
    }
    // Put back before noting goes out of scope, so the fixture never points at a destroyed prompt.
    SetPromptService(&prompt);
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// The question of "确定 并 上传" is a real box: while it shows the passes go
// on; Yes stores the privilege and uploads it.
TEST_F(PassWorkTest, ThePrivilegeQuestionDoesNotHoldThePasses)
{
    // A real box makes the question's modal loop run while the passes go on; boxes is local, so
    // the prompt service is put back before the test ends.
    WidgetPrompt boxes;
    SetPromptService(&boxes);
    startSilentCollection();
    TfmUserPrivilegeSetForm single(main.get());
    t_b_ConsumerRecord holderRow;
    ASSERT_TRUE(BLL->SQL.GetConsumerByID(holder, holderRow));
    // QPointer turns null if the box is deleted, so later steps can tell that it has gone.
    QPointer<QMessageBox> box;
    std::shared_ptr<int> passes;
    const bool ran = runSteps(
        {[&] {
             if (!single.isVisible() || !single.windowHandle()->isExposed())
                 return false;
             pick(single.doors(), door4);
             return true;
         },
         [&] {
             if (!waitingInPass())
                 return false;
             QueueClick(single.button("bt1"));
             return true;
         },
         [&] {
             // The question is found as the active modal widget; the step waits until one is
             // visible.
             box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
             if (!box || !box->isVisible())
                 return false;
             EXPECT_EQ(box->text(), QStringLiteral("允许有1扇门通行权限,确定吗？"));
             // Counting starts only once the box shows, so only passes run while it is up are
             // counted.
             passes = countRunningPasses();
             return true;
         },
         [&] { return *passes >= 3 || !box || !box->isVisible(); },
         [&] {
             // If the box vanished before three passes, the count fails here and no Yes is
             // clicked.
             EXPECT_GE(*passes, 3) << "passes while the question showed";
             EXPECT_TRUE(privilegesOf(holder).isEmpty()) << "stored before the answer";
             if (!box || !box->isVisible())
                 return true;
             QueueClick(box->button(QMessageBox::Yes));
             return true;
         },
         [&] {
             // The closing report names the silent controller.
             auto* report = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
             // The report is a different box from the question; the silent controller's serial in
             // its text shows that the upload was tried on every controller.
             if (!report || report == box || !report->isVisible())
                 return false;
             EXPECT_TRUE(report->text().contains(QString::number(kSn1))) << report->text().toStdString();
             report->accept();
             return true;
         },
         [&] {
             // The dialog is closed only once its button is on again and no work waits.
             if (!single.button("bt1")->isEnabled() || ConsoleBusy::Waiting() > 0)
                 return false;
             single.reject();
             return true;
         }},
        [&] { single.ShowDialog(holderRow); });
    // Restored before the checks, since boxes goes out of scope when the test ends.
    SetPromptService(&prompt);
    EXPECT_TRUE(ran);
    EXPECT_EQ(privilegesOf(holder), QStringList{QStringLiteral("%1:1").arg(door4)});
    EXPECT_TRUE(sim->hasCard(kSn4, 7001));
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// A console command's box during real-time collection (no door selected, or
// the refusal while collecting) leaves the passes going on: the controllers
// get their requests while it shows, and nothing of the command is sent.
TEST_F(PassWorkTest, AConsoleCommandsBoxDoesNotHoldThePasses)
{
    WidgetPrompt boxes;
    SetPromptService(&boxes);
    // Collection from a silent controller and one that answers.
    showWindow();
    openConsole();
    select({"一号门1", "四号门1"});
    console->button("btBaseOP_RealSwip")->click();
    ASSERT_TRUE(main->CollectRunning);
    // kSn1 goes silent only after collection has started, so every later pass waits on it.
    sim->setOffline(kSn1, true);

    struct Case {
        const char* button;
        QStringList selected;
        const char* text;
    };
    // The first case has no door selected; the other two select door 4 and get the refusal shown
    // while collecting.
    const Case cases[] = {
        {"btBaseOP_AdjustmentTime", {}, "请选择 对应控制器"},
        {"btBaseOP_AdjustmentTime", {"四号门1"}, "提取记录期间不能校准时间，请先停止提取！"},
        {"btPower_Copy", {"四号门1"}, "提取记录期间不能检测，请先停止提取！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.text);
        // The door list is cleared and set again for each case, so no selection carries over from
        // the last one.
        console->doorList()->clearSelection();
        for (const QString& name : c.selected)
            doorItem(name)->setSelected(true);
        // A baseline for SetClock on the answering controller; it must not move during the case.
        const int clockSets = sim->requestCount(kSn4, kvproto::Command::SetClock);
        QPointer<QMessageBox> box;
        std::shared_ptr<int> passes;
        int statusAtBox = 0;
        const bool ran = runSteps(
            {[&] {
                 QueueClick(console->button(QLatin1String(c.button)));
                 return true;
             },
             [&] {
                 box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                 if (!box || !box->isVisible())
                     return false;
                 EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
                 // The status baseline and the pass counter both start when the box shows.
                 statusAtBox = sim->requestCount(kSn4, kvproto::Command::Status);
                 passes = countRunningPasses();
                 return true;
             },
             [&] {
                 // A pass asks the answering controller after the silent one.
                 const int asked = sim->requestCount(kSn4, kvproto::Command::Status) - statusAtBox;
                 // Three passes and three status requests to kSn4 while the box shows; a box that
                 // is gone ends the wait early, and the next step fails it.
                 return (*passes >= 3 && asked >= 3) || !box || !box->isVisible();
             },
             [&] {
                 EXPECT_GE(*passes, 3) << "passes while the box showed";
                 EXPECT_GE(sim->requestCount(kSn4, kvproto::Command::Status) - statusAtBox, 3)
                     << "requests while the box showed";
                 EXPECT_TRUE(box && box->isVisible());
                 if (box)
                     QueueClick(box->button(QMessageBox::Ok));
                 return true;
             },
             [&] { return (!box || !box->isVisible()) && ConsoleBusy::Waiting() == 0; }});
        EXPECT_TRUE(ran);
        // The passes go on after it, and the command sent nothing.
        const int statusAfter = sim->requestCount(kSn4, kvproto::Command::Status);
        const auto after = countRunningPasses();
        ASSERT_TRUE(waitFor([&] { return *after >= 1 && sim->requestCount(kSn4, kvproto::Command::Status) > statusAfter; },
                            kLongWaitMs));
        // The refused command sent no clock setting while the box showed or after it.
        EXPECT_EQ(sim->requestCount(kSn4, kvproto::Command::SetClock), clockSets);
        EXPECT_TRUE(console->button(QLatin1String(c.button))->isEnabled());
    }
    SetPromptService(&prompt);
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// Remote opening asks its question without the guard: during real-time
// monitoring the passes go on while it shows, and the answer decides
// whether the door is opened.
TEST_F(PassWorkTest, TheRemoteOpeningQuestionDoesNotHoldMonitoring)
{
    WidgetPrompt boxes;
    SetPromptService(&boxes);
    // Turns on the function switch that shows 远程开门; ApplyFunctionSwitches makes the console apply
    // it.
    RunValues.FunctionSwitches[4] = true; // shows 远程开门
    main->ApplyFunctionSwitches();
    showWindow();
    openConsole();
    QPushButton* open = console->button(QStringLiteral("btBaseOP_RemoteOpen"));
    ASSERT_TRUE(open->isVisible());
    select({"一号门1", "四号门1"});
    console->button("btBaseOP_RealMonitor")->click();
    ASSERT_TRUE(main->MonitorRunning);
    sim->setOffline(kSn1, true);
    // Each monitoring pass waits on the silent controller, then asks the other.
    const auto waitingInMonitoring = [&] {
        // True while a monitoring pass runs: the timer is stopped and work holds the guard.
        return main->MonitorRunning && !console->monitorTimer()->isActive() && ConsoleBusy::IsBusy();
    };

    // No first, then Yes, so the opening count is checked both ways on the same door.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        // Only door 4 stays selected, so an opening goes to the answering controller.
        select({"四号门1"});
        const int openings = sim->requestCount(kSn4, kvproto::Command::RemoteOpen);
        QPointer<QMessageBox> box;
        int statusAtBox = 0;
        // Counts rising edges of waitingInMonitoring: the looks false, true, true, false, true
        // give 2.
        int passes = 0;
        bool wasInPass = false;
        const bool ran = runSteps(
            {[&] {
                 QueueClick(open);
                 return true;
             },
             [&] {
                 box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                 if (!box || !box->isVisible())
                     return false;
                 EXPECT_EQ(box->text(), QStringLiteral("确定要远程开门？"));
                 statusAtBox = sim->requestCount(kSn4, kvproto::Command::Status);
                 // Starts from the state when the box appears, so a pass already running then is
                 // not counted.
                 wasInPass = waitingInMonitoring();
                 return true;
             },
             [&] {
                 const bool now = waitingInMonitoring();
                 passes += now && !wasInPass;
                 wasInPass = now;
                 const int asked = sim->requestCount(kSn4, kvproto::Command::Status) - statusAtBox;
                 return (passes >= 3 && asked >= 3) || !box || !box->isVisible();
             },
             [&] {
                 EXPECT_GE(passes, 3) << "passes while the question showed";
                 // Nothing may be opened while the question is still up.
                 EXPECT_EQ(sim->requestCount(kSn4, kvproto::Command::RemoteOpen), openings) << "opened before the answer";
                 if (box)
                     QueueClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No));
                 return true;
             },
             [&] {
                 // Done when the box is gone, nothing holds or waits for the guard, and the button
                 // is on again.
                 return (!box || !box->isVisible()) && !ConsoleBusy::IsBusy() && ConsoleBusy::Waiting() == 0
                        && open->isEnabled();
             }});
        EXPECT_TRUE(ran);
        // Yes gives exactly one RemoteOpen request to kSn4, No gives none.
        EXPECT_EQ(sim->requestCount(kSn4, kvproto::Command::RemoteOpen) - openings, yes ? 1 : 0);
    }
    SetPromptService(&prompt);
    EXPECT_TRUE(main->MonitorRunning);
    console->button("btBaseOP_Stop")->click();
    // Monitoring is stopped through the console and must end with the guard free.
    ASSERT_TRUE(waitFor([&] { return !main->MonitorRunning && !ConsoleBusy::IsBusy(); }, kLongWaitMs));
}

// Adds a day segment, so the manager's segment box has a second entry for the wheel to reach.
class PrivilegeTurnTest : public PassWorkTest {
protected:
    void SetUp() override
    {
        PassWorkTest::SetUp();
        if (HasFatalFailure())
            return;
        AddDaySegment();
    }
    // The manager with the holder, door 4 and "任意时间有效" chosen.
    bool chooseInManager(TfmPrivilegeManagerForm& manager)
    {
        // Returns false until the manager is shown and exposed; expects segment 1 current with at
        // least one more entry below it.
        if (!manager.isVisible() || !manager.windowHandle()->isExposed())
            return false;
        pick(manager.users()->lists(), holder);
        pick(manager.doors(), door4);
        EXPECT_EQ(manager.segments()->currentData().toInt(), 1);
        EXPECT_GE(manager.segments()->count(), 2);
        return true;
    }
};

// 允许 clicked during a pass, then the wheel turned on the time segment box:
// the question and the privilege stored take the segment chosen before the
// click; the wheel takes effect after the work has ended.
TEST_F(PrivilegeTurnTest, APrivilegeButtonActsOnTheChoiceMadeBeforeItsClick)
{
    startSilentCollection();
    TfmPrivilegeManagerForm manager(main.get());
    BLL->SQL.ExecSQL(SqlText("delete from t_d_Privilege where f_ConsumerID = ?", holder));
    prompt.shown.clear();
    prompt.answers = {Answer::Yes};
    int segmentAtQuestion = 0;
    BusyNotingPrompt noting(prompt);
    // Reads the segment when the question is asked, so a wheel applied before the question would
    // show up here as 2.
    noting.onQuestion = [&] { segmentAtQuestion = manager.segments()->currentData().toInt(); };
    SetPromptService(&noting);
    const bool ran = runSteps({[&] { return chooseInManager(manager); },
                               [&] {
                                   if (!waitingInPass())
                                       return false;
                                   // The click and the wheel are queued together during one pass,
                                   // the click first.
                                   QueueClick(manager.button("bt13"));
                                   QueueWheelDown(manager.segments());
                                   return true;
                               },
                               [&] {
                                   // Done when the question and the report have shown, the guard
                                   // is free, and the wheel has moved the box to segment 2.
                                   if (prompt.shown.size() < 2 || ConsoleBusy::Waiting() > 0 || ConsoleBusy::IsBusy()
                                       || manager.segments()->currentData().toInt() != 2)
                                       return false;
                                   manager.reject();
                                   return true;
                               }},
                              [&] { manager.ShowDialog(); });
    SetPromptService(&prompt);
    EXPECT_TRUE(ran) << prompt.texts().join(" | ").toStdString();
    // 1 means the work used the choice made before its click, not the wheel that came after it.
    EXPECT_EQ(segmentAtQuestion, 1) << "the question came after the wheel";
    EXPECT_EQ(privilegesOf(holder), QStringList{QStringLiteral("%1:1").arg(door4)});
    // The wheel still takes effect after the work has ended.
    EXPECT_EQ(manager.segments()->currentData().toInt(), 2) << "the wheel was lost";
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// 允许 and then 禁止 clicked during one pass, with real boxes: the first
// work asks, stores and reports before the second asks, never two boxes at
// once, and the privilege ends forbidden as the last click said.
TEST_F(PrivilegeTurnTest, TwoPrivilegeButtonsInOnePassRunOneAfterTheOther)
{
    WidgetPrompt boxes;
    SetPromptService(&boxes);
    startSilentCollection();
    TfmPrivilegeManagerForm manager(main.get());
    BLL->SQL.ExecSQL(SqlText("delete from t_d_Privilege where f_ConsumerID = ?", holder));
    QStringList texts;
    // The highest number of message boxes visible at one look, across the whole run.
    int mostBoxes = 0;
    // The box answered last, so one box is never clicked twice while its click is still queued.
    QPointer<QMessageBox> answered;
    // Counts visible top-level message boxes, whichever of them is active.
    const auto boxesShown = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QMessageBox*>(w) && w->isVisible();
        return n;
    };
    const bool ran = runSteps(
        {[&] { return chooseInManager(manager); },
         [&] {
             if (!waitingInPass())
                 return false;
             // Both clicks are queued in one pass: 允许 first, then 禁止.
             QueueClick(manager.button("bt13"));
             QueueClick(manager.button("bt7"));
             return true;
         },
         [&] {
             // Each box as it comes, answered Yes (or OK) by a click.
             mostBoxes = std::max(mostBoxes, boxesShown());
             auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
             // A box not yet answered, and exposed, so the queued click lands on its button.
             if (box && box->isVisible() && box != answered && box->windowHandle() && box->windowHandle()->isExposed()) {
                 texts << box->text();
                 answered = box;
                 // Question boxes have Yes; the reports have only OK.
                 QAbstractButton* yes = box->button(QMessageBox::Yes);
                 QueueClick(yes ? yes : box->button(QMessageBox::Ok));
             }
             // Done after four boxes (two questions and two reports), with none left visible and
             // the guard free.
             if (texts.size() < 4 || boxesShown() > 0 || ConsoleBusy::Waiting() > 0 || ConsoleBusy::IsBusy())
                 return false;
             manager.reject();
             return true;
         }},
        [&] { manager.ShowDialog(); });
    SetPromptService(&prompt);
    EXPECT_TRUE(ran) << texts.join(" | ").toStdString();
    // 1 means no two boxes were ever seen at once.
    EXPECT_EQ(mostBoxes, 1) << texts.join(" | ").toStdString();
    ASSERT_EQ(texts.size(), 4) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("允许"))) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("保存成功"));
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("禁止"))) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts[3], QStringLiteral("处理成功，删除了1条权限"));
    // Empty: the 禁止 work, run last, removed the row that 允许 had stored.
    EXPECT_TRUE(privilegesOf(holder).isEmpty());
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

} // namespace
