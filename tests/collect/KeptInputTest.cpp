// Input kept while a pass waits goes where it would have gone had the
// operator waited for each step: keys to the window that has the focus when
// they are handed on, after a window that kept input opened has it; clicks
// on windows that closed meanwhile or on controls that were off go nowhere;
// a press and its release go the same way.
#include "PassFixture.h"

#include "common/WidgetPrompt.h"
#include "console/ConsoleCommands.h"
#include "console/UploadSettingForm.h"
#include "system/AdminDialogs.h"
#include "system/BackupForm.h"
#include "users/BatchConsumerModify.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointingDevice>
#include <QPushButton>
#include <QRadioButton>

namespace {

// A press or a release of the left button at the middle of target, queued
// for its window.
void QueueButton(QWidget* target, QEvent::Type type)
{
    QWidget* top = target->window();
    QWindow* w = top->windowHandle();
    const QPointF local = target->mapTo(top, target->rect().center());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        w, local, w->mapToGlobal(local.toPoint()), type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
        Qt::LeftButton, type);
}

// A click on an entry of an open menu, queued for the menu's window.
void QueueMenuClick(QMenu* menu, const QString& actionName)
{
    for (QAction* a : menu->actions())
        if (a->objectName() == actionName) {
            QueueClickAt(menu, menu->actionGeometry(a).center());
            return;
        }
    ADD_FAILURE() << "no entry " << actionName.toStdString();
}

// A touch screen of its own, known to Qt.
const QPointingDevice* TouchScreen()
{
    static QPointingDevice* device = [] {
        auto* d = new QPointingDevice(QStringLiteral("test touch screen"), 4711, QInputDevice::DeviceType::TouchScreen,
                                      QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
        QWindowSystemInterface::registerInputDevice(d);
        return d;
    }();
    return device;
}

// A finger put down on the middle of target and lifted.
void QueueTouchTap(QWidget* target)
{
    QWidget* top = target->window();
    QWindow* w = top->windowHandle();
    const QPointF global = w->mapToGlobal(target->mapTo(top, target->rect().center()));
    for (const auto state : {QEventPoint::State::Pressed, QEventPoint::State::Released}) {
        QWindowSystemInterface::TouchPoint p;
        p.id = 1;
        p.state = state;
        p.area = QRectF(global - QPointF(2, 2), QSizeF(4, 4));
        p.pressure = state == QEventPoint::State::Pressed ? 1 : 0;
        QWindowSystemInterface::handleTouchEvent<QWindowSystemInterface::AsynchronousDelivery>(w, TouchScreen(), {p});
    }
}

} // namespace

class KeptInputTest : public DialogsDuringCollectionTest {
protected:
    QPushButton* settingsButton() const { return main->findChild<QPushButton*>("btnToolsMenu"); }
    QMenu* settingsMenu() const { return main->findChild<QMenu*>("mnuTools"); }
    // The pass is over and everything kept has been handed on.
    bool settled() const { return !inPass() && !ConsoleBusy::IsBusy() && ConsoleBusy::Waiting() == 0; }
    // Counts the times the settings menu opens.
    std::shared_ptr<int> countMenus()
    {
        auto n = std::make_shared<int>(0);
        QObject::connect(settingsMenu(), &QMenu::aboutToShow, main.get(), [n] { ++*n; });
        return n;
    }
};

// With the settings menu open, an entry clicked and keys typed during one
// pass: the dialog the entry opens gets the keys once it has the focus.
TEST_F(KeptInputTest, TypeAheadGoesIntoTheDialogAKeptClickOpens)
{
    startSilentCollection();
    struct Case {
        const char* entry;
        QString typed; // "\x1b" is Esc
        std::function<void(QDialog*)> check; // the dialog after the keys
    };
    const Case cases[] = {
        {"actModifyPassword", QStringLiteral("hello123"),
         [](QDialog* d) {
             auto* name = d->findChild<QLineEdit*>("edt1");
             ASSERT_TRUE(name);
             EXPECT_TRUE(d->isVisible());
             EXPECT_TRUE(name->text().endsWith(QStringLiteral("hello123"))) << name->text().toStdString();
             d->reject();
         }},
        {"actBackup", QStringLiteral("\x1b"), [](QDialog* d) { EXPECT_FALSE(d->isVisible()) << "Esc closes it"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        QPointer<QDialog> opened;
        ASSERT_TRUE(runSteps(
            {[&] {
                 if (inPass() || untilPass() < 400)
                     return false;
                 QueueClick(settingsButton());
                 return true;
             },
             [&] {
                 QMenu* menu = settingsMenu();
                 return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed();
             },
             [&] {
                 if (!waitingInPass())
                     return false;
                 QueueMenuClick(settingsMenu(), QLatin1String(c.entry));
                 for (const QChar ch : c.typed) {
                     if (ch == u'\x1b')
                         QueueTap(main->windowHandle(), Qt::Key_Escape);
                     else
                         QueueText(main.get(), QString(ch)); // the keyboard's focus is the main window's
                 }
                 return true;
             },
             [&] {
                 if (!opened)
                     opened = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                 if (!opened || !settled())
                     return false;
                 c.check(opened);
                 return true;
             },
             [&] { return !opened || !opened->isVisible(); }}));
    }
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// F10, the password and Return during one pass, with the console's zone box
// focused: the lock window opens, takes the password and unlocks, and not a
// key reaches the main window.
TEST_F(KeptInputTest, F10PasswordAndReturnInOnePassUnlockAndLeaveTheMainWindowAlone)
{
    startSilentCollection();
    auto* zones = main->findChild<QComboBox*>("cbb9");
    ASSERT_TRUE(zones && FocusForKeys(zones));
    QStringList keysToMain;
    struct KeyWatch : QObject {
        QWidget* main = nullptr;
        QStringList* seen = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && o->isWidgetType() && static_cast<QWidget*>(o)->window() == main)
                *seen << static_cast<QKeyEvent*>(e)->text();
            return false;
        }
    } watch;
    watch.main = main.get();
    watch.seen = &keysToMain;
    qApp->installEventFilter(&watch);
    RunValues.LoginOK = false;
    bool locked = false;
    const bool ran = runSteps({[&] {
                                   if (!waitingInPass())
                                       return false;
                                   QueueTap(main->windowHandle(), Qt::Key_F10);
                                   QueueText(main.get(), QStringLiteral("admin"));
                                   QueueTap(main->windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
                                   return true;
                               },
                               [&] {
                                   locked = locked || (lock && lock->isVisible());
                                   return locked && !lock->isVisible() && settled();
                               }});
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(ran) << "the lock window stayed locked";
    EXPECT_TRUE(RunValues.LoginOK);
    EXPECT_TRUE(keysToMain.isEmpty()) << keysToMain.join(' ').toStdString();
    EXPECT_EQ(zones->currentIndex(), 0);
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// 取消 clicked twice during a pass, over a control of the main window: the
// dialog closes and the second click touches nothing beneath it.
TEST_F(KeptInputTest, ADoubleClickOnCancelDuringAPassTouchesNothingBeneath)
{
    startSilentCollection();
    QPushButton* settings = settingsButton();
    const auto menus = countMenus();
    TfmBackupForm backup(main.get());
    QPushButton* cancel = backup.findChild<QPushButton*>("bt2");
    ASSERT_TRUE(cancel);
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal ? "modal" : "not modal");
        const auto show = [&] {
            if (modal) {
                backup.ShowDialog(TfmBackupForm::Mode::Backup);
            } else {
                backup.setModal(false);
                backup.show();
            }
        };
        ASSERT_TRUE(runSteps(
            {[&] {
                 if (!backup.isVisible() || !backup.windowHandle()->isExposed())
                     return false;
                 // 取消 right over "设置".
                 const QPoint over = settings->mapToGlobal(settings->rect().center());
                 backup.move(backup.pos() + over - cancel->mapToGlobal(cancel->rect().center()));
                 return true;
             },
             [&] {
                 if (!waitingInPass()
                     || cancel->mapToGlobal(cancel->rect().center()) != settings->mapToGlobal(settings->rect().center()))
                     return false;
                 QueueClick(cancel);
                 QueueClick(cancel);
                 return true;
             },
             [&] { return !backup.isVisible() && settled(); }},
            show));
        // Two more passes for anything left over.
        const auto passes = countPasses();
        ASSERT_TRUE(waitFor([&] { return *passes >= 2 && settled(); }, kLongWaitMs));
        EXPECT_EQ(*menus, 0) << "the click beneath opened the settings menu";
        EXPECT_FALSE(settingsMenu()->isVisible());
    }
    EXPECT_TRUE(main->CollectRunning);
    stopCollection();
}

// 提取记录 is off during real-time collection. Clicked, and then 停止, during
// one pass: the pass stops and turns 提取记录 on, and the click on it that
// was kept does nothing, also behind other input that waits (a turn of the
// wheel): 停止 acted out of turn, so at the click's turn 提取记录 is still
// off in the state the input before it left.
TEST_F(KeptInputTest, AClickOnAControlThatWasOffDoesNothingLater)
{
    for (const bool behindInput : {false, true}) {
        SCOPED_TRACE(behindInput ? "behind a wheel turn" : "nothing before it");
        startSilentCollection();
        QPushButton* collect = console->button("btBaseOP_SwipRecords");
        ASSERT_FALSE(collect->isEnabled());
        const int collections = countRows(QStringLiteral("提取开始"));
        ASSERT_TRUE(runSteps({[&] {
                                  if (!waitingInPass())
                                      return false;
                                  if (behindInput)
                                      QueueWheelDown(console->doorList());
                                  QueueClick(collect);
                                  QueueClick(console->button("btBaseOP_Stop"));
                                  return true;
                              },
                              [&] { return !main->CollectRunning && settled() && collect->isEnabled(); }}));
        // Time for anything kept to run.
        QElapsedTimer t;
        t.start();
        waitFor([&] { return t.elapsed() > 1500; }, kLongWaitMs);
        EXPECT_EQ(countRows(QStringLiteral("提取开始")), collections) << rowLines().join('\n').toStdString();
        EXPECT_FALSE(ConsoleBusy::IsBusy());
        sim->setOffline(kSn1, false);
    }
}

// A click on a control that is off, given behind input that turns it on, is
// judged at its turn: the operator's choice takes effect as if they had
// waited. In 用户批量修改 门禁功能 ticked, its 禁止 chosen and 确定; in the
// main window 基本设置 (which ends the collection) and then the current
// area's 基本操作.
TEST_F(KeptInputTest, AClickOnAControlThatInputBeforeItTurnsOnActs)
{
    QList<int> holders;
    for (int n = 1; n <= 4; ++n)
        holders << SeedConsumer(*BLL, QStringLiteral("80%1").arg(n), QStringLiteral("批量%1").arg(n), 8000 + n, 0,
                                [](t_b_ConsumerRecord& c) { c.DoorEnabled = 1; });
    startSilentCollection();
    auto* baseSet = main->findChild<QPushButton*>("btnBaseSet");
    auto* baseOp = main->findChild<QPushButton*>("btnBaseOp");
    ASSERT_TRUE(baseSet && baseOp);
    ASSERT_FALSE(baseOp->isEnabled()) << "the console's area is the current one";
    TfmBatchConsumerModify batch(main.get());
    QStringList numbers;
    for (int n = 1; n <= 4; ++n)
        numbers << QStringLiteral("80%1").arg(n);
    const auto barred = [&] {
        int n = 0;
        for (int id : holders) {
            t_b_ConsumerRecord c;
            n += BLL->SQL.GetConsumerByID(id, c) && c.DoorEnabled == 0;
        }
        return n;
    };
    struct Case {
        const char* name;
        std::function<void()> show;           // runs first, may wait in a dialog
        std::function<bool()> ready;          // the window shows
        std::function<void()> clicks;         // queued in one pass
        std::function<bool()> done;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"batch modify", [&] { batch.ShowForNumbers(numbers); },
         [&] { return batch.isVisible() && batch.windowHandle()->isExposed(); },
         [&] {
             auto* door = batch.check(2);
             auto* forbid = batch.findChild<QRadioButton*>("grp2_1");
             ASSERT_TRUE(forbid);
             ASSERT_FALSE(forbid->isEnabled()) << "off until 门禁功能 is ticked";
             // On the box and the round of each, where a click takes.
             QueueClickAt(door, QPoint(7, door->height() / 2));
             QueueClickAt(forbid, QPoint(7, forbid->height() / 2));
             QueueClick(batch.findChild<QPushButton*>("btnOK"));
         },
         [&] { return !batch.isVisible() && settled(); },
         [&] {
             EXPECT_EQ(prompt.texts().size(), 1) << prompt.texts().join(" | ").toStdString();
             EXPECT_EQ(barred(), 4);
         }},
        {"areas", {}, [] { return true; },
         [&] {
             ASSERT_FALSE(baseOp->isEnabled());
             QueueClick(baseSet);
             QueueClick(baseOp);
         },
         [&] { return settled() && !baseOp->isEnabled(); },
         [&] {
             EXPECT_FALSE(baseOp->isEnabled()) << "基本操作 is the current area";
             EXPECT_TRUE(baseSet->isEnabled());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.shown.clear();
        prompt.answers = {PromptService::Answer::Yes};
        ASSERT_TRUE(runSteps({[&] { return c.ready(); },
                              [&] {
                                  if (!waitingInPass())
                                      return false;
                                  c.clicks();
                                  return true;
                              },
                              [&] { return c.done(); }},
                             c.show));
        c.check();
    }
    // Leaving the console's area ended the collection.
    EXPECT_FALSE(main->CollectRunning);
}

// A click on "设置" is kept during a pass; 停止 is pressed during it and
// released after it: 停止 gets its click, and the kept click then opens the
// menu.
TEST_F(KeptInputTest, StopPressedDuringAPassIsNotLostBehindAKeptClick)
{
    startSilentCollection();
    QPushButton* stop = console->button("btBaseOP_Stop");
    const auto menus = countMenus();
    ASSERT_TRUE(runSteps({[&] {
                              if (!waitingInPass())
                                  return false;
                              QueueClick(settingsButton());
                              QueueButton(stop, QEvent::MouseButtonPress);
                              return true;
                          },
                          [&] {
                              if (ConsoleBusy::IsBusy())
                                  return false;
                              // The pass is over: what was kept would go on now.
                              QueueButton(stop, QEvent::MouseButtonRelease);
                              return true;
                          },
                          [&] { return *menus == 1 && settingsMenu()->isVisible(); }}));
    settingsMenu()->hide();
    ASSERT_TRUE(waitFor([&] { return !main->CollectRunning && !ConsoleBusy::IsBusy(); }, kLongWaitMs))
        << "停止 got no click";
    EXPECT_FALSE(stop->isDown());
}

// A tap on 停止 on a touch screen during a pass stops it at once, as a
// click does.
TEST_F(KeptInputTest, ATapOnStopActsAtOnce)
{
    startSilentCollection();
    bool stoppedInPass = false;
    QPushButton* stop = console->button("btBaseOP_Stop");
    QObject::connect(stop, &QPushButton::clicked, main.get(), [&] { stoppedInPass = ConsoleBusy::IsBusy(); });
    ASSERT_TRUE(runSteps({[&] {
                              if (!waitingInPass())
                                  return false;
                              QueueTouchTap(stop);
                              return true;
                          },
                          [&] { return !main->CollectRunning; }}));
    EXPECT_TRUE(stoppedInPass) << "the tap waited for the pass to end";
    ASSERT_TRUE(waitFor([&] { return !ConsoleBusy::IsBusy() && ConsoleBusy::Waiting() == 0; }, kLongWaitMs));
}

// A press on "设置" kept while an upload waits on a silent controller, and
// released while the upload's own question shows: the press and its release
// are handed on together once the upload is over, so the menu opens and the
// button is not left down.
TEST_F(KeptInputTest, APressAndItsReleaseAreHandedOnTogether)
{
    WidgetPrompt boxes; // real message boxes
    SetPromptService(&boxes);
    showWindow();
    openConsole();
    select({"四号门1"});
    sim->setOffline(kSn4, true);
    auto* commands = console->findChild<TConsoleCommands*>(QStringLiteral("ConsoleCommands"));
    ASSERT_TRUE(commands);
    TfmUploadSettingForm* choice = commands->uploadSettingForm();
    QPushButton* settings = settingsButton();
    const auto menus = countMenus();
    QPointer<QMessageBox> box;
    const bool ran = runSteps(
        {[&] {
             if (!choice->isVisible())
                 return false;
             choice->ckb1()->setChecked(true);
             choice->ckb2()->setChecked(false);
             choice->bt1()->click();
             return true;
         },
         [&] {
             if (!ConsoleBusy::IsBusy() || choice->isVisible() || QApplication::activeModalWidget())
                 return false;
             QueueButton(settings, QEvent::MouseButtonPress);
             return true;
         },
         [&] {
             box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
             if (!box || !box->isVisible())
                 return false;
             QueueButton(settings, QEvent::MouseButtonRelease);
             return true;
         },
         [&] {
             if (QWindowSystemInterface::windowSystemEventsQueued() > 0)
                 return false;
             EXPECT_FALSE(settings->isDown());
             box->button(QMessageBox::No)->click();
             return true;
         },
         [&] {
             // The closing report names the controller not reached.
             if (auto* report = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); report && report != box)
                 report->accept();
             return *menus == 1 && !ConsoleBusy::IsBusy();
         }},
        [&] { QTimer::singleShot(0, main.get(), [this] { console->button("btBaseOP_Upload")->click(); }); });
    SetPromptService(&prompt);
    EXPECT_TRUE(ran) << "menus shown: " << *menus;
    EXPECT_FALSE(settings->isDown());
    settingsMenu()->hide();
}
