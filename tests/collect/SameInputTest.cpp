// The same input given between passes and given during one pass ends the
// same way: the database rows and what the windows show. Sequences of
// clicks, keys, wheel turns, Enter and Esc on the real dialogs, the main
// window's area buttons and the first pass after a run starts, from a table
// and from fixed random seeds. Two exceptions are part of the rule and of
// the model: a close (a click on 取消/退出, Esc right after the work's click)
// given during a pass after a work button's click calls that work off; and
// a press on a control that is off goes nowhere (as it does between passes).
#include "PassFixture.h"

#include "access/PrivilegeManagerForm.h"
#include "access/SegModifyForm.h"
#include "basedata/ControllerSet.h"
#include "basedata/ZoneForms.h"
#include "cards/CardLostForm.h"
#include "common/UserPicker.h"
#include "console/WindowSystemInput.h"
#include "system/AdminDialogs.h"
#include "users/BatchConsumerModify.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <algorithm>
#include <random>
#include <tuple>

namespace {

using Answer = PromptService::Answer;

// One input as the operator gives it, queued through the window system.
// Its events are queued one by one: between passes each once the window
// system has settled the focus after the one before (a key goes to the
// window that has the focus when it is given, as X sends it), during a pass
// all at once.
struct Input {
    enum class Role {
        Plain,
        Work,     // a click on a button whose work waits for the guard
        Close,    // a click that closes the dialog (取消, 退出)
        Escape,   // Esc: closes the dialog when nothing else was given since the work
    };
    QString name;
    std::vector<std::function<void()>> events;
    Role role = Role::Plain;
    bool pressOrKey = true; // a wheel turn is neither

    void queue() const
    {
        for (const auto& e : events)
            e();
    }
};
using Sequence = std::vector<Input>;

// A group of inputs given one by one between passes, or all during one pass.
struct Group {
    bool inOnePass;
    Sequence inputs;
};

QString Names(const std::vector<Group>& groups)
{
    QStringList out;
    for (const Group& g : groups) {
        QStringList names;
        for (const Input& i : g.inputs)
            names << i.name;
        out << (g.inOnePass ? QStringLiteral("pass[%1]") : QStringLiteral("between[%1]")).arg(names.join(QStringLiteral(", ")));
    }
    return out.join(QStringLiteral(" "));
}

// What one pass does with the inputs given during it, as the rule says:
// the same as between passes, but a close given after a work button's click
// calls the work off.
Sequence WithWorkCalledOff(const Sequence& inputs)
{
    Sequence out;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& in = inputs[i];
        // Esc closes when no press or key was given since the work's click.
        size_t before = i;
        while (before > 0 && !inputs[before - 1].pressOrKey)
            --before;
        const bool closes = in.role == Input::Role::Close
                            || (in.role == Input::Role::Escape && before > 0 && inputs[before - 1].role == Input::Role::Work);
        if (closes)
            out.erase(std::remove_if(out.begin(), out.end(), [](const Input& x) { return x.role == Input::Role::Work; }),
                      out.end());
        out.push_back(in);
    }
    return out;
}

// Keys go where a keyboard sends them: to the window with the focus.
QWindow* KeyWindow()
{
    return QGuiApplication::focusWindow();
}

// A key event given to the window that has the focus when it is given.
std::function<void()> KeyStroke(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    return [=] { QueueKey(KeyWindow(), type, key, modifiers, text); };
}

Input Key(const QString& name, int key, const QString& text = {})
{
    return {name, {KeyStroke(QEvent::KeyPress, key, Qt::NoModifier, text), KeyStroke(QEvent::KeyRelease, key, Qt::NoModifier, text)}};
}

Input Enter()
{
    return Key(QStringLiteral("Enter"), Qt::Key_Return, QStringLiteral("\r"));
}

Input Space()
{
    return Key(QStringLiteral("Space"), Qt::Key_Space, QStringLiteral(" "));
}

Input Tab()
{
    return Key(QStringLiteral("Tab"), Qt::Key_Tab, QStringLiteral("\t"));
}

Input Escape()
{
    Input esc = Key(QStringLiteral("Esc"), Qt::Key_Escape);
    esc.role = Input::Role::Escape;
    return esc;
}

Input Typed(const QString& text)
{
    Input typed{QStringLiteral("\"%1\"").arg(text), {}};
    for (const QChar c : text)
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            typed.events.push_back(KeyStroke(type, c.toUpper().unicode(), Qt::NoModifier, QString(c)));
    return typed;
}

// A press and a release of the left button at a point of window w. Each
// click is stamped a second after the one before, so that no two of them
// make a double-click, whatever time the runs take.
ulong NextClickStamp()
{
    static ulong stamp = 1000000;
    return stamp += 1000;
}

void QueueLeftButton(QWindow* w, ulong stamp, const QPointF& local, bool press)
{
    const QPointF global = w->mapToGlobal(local.toPoint());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        w, stamp, local, global, press ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton,
        press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease);
}

void QueueStampedClick(QWindow* w, const QPointF& local)
{
    const ulong stamp = NextClickStamp();
    QueueLeftButton(w, stamp, local, true);
    QueueLeftButton(w, stamp + 50, local, false);
}

void QueueStampedClickAt(QWidget* target, const QPoint& at)
{
    QWidget* top = target->window();
    QueueStampedClick(top->windowHandle(), target->mapTo(top, at));
}

Input Click(const QString& name, std::function<QWidget*()> target, Input::Role role = Input::Role::Plain,
            std::function<QPoint(QWidget*)> at = {})
{
    return {name,
            {[target, at] {
                // A window that is not shown takes no click.
                QWidget* w = target();
                if (w->window()->isVisible())
                    QueueStampedClickAt(w, at ? at(w) : w->rect().center());
            }},
            role};
}

// The left button pressed, or released, at a widget; the release goes to
// the window of the press also when that has closed since, as the window
// system sends it to the window that took the press.
Input Button(const QString& name, std::function<QWidget*()> target, bool press, std::function<QPoint(QWidget*)> at = {})
{
    return {name,
            {[target, at, press] {
                QWidget* w = target();
                QWidget* top = w->window();
                if (top->windowHandle() && (top->isVisible() || !press))
                    QueueLeftButton(top->windowHandle(), NextClickStamp(), w->mapTo(top, at ? at(w) : w->rect().center()), press);
            }},
            Input::Role::Plain, press};
}

// A key pressed or released with modifiers held, as a keyboard gives it to
// the window with the focus: a modifier key's own press carries its
// modifier, its release none.
Input KeyEvent(const QString& name, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    return {name, {KeyStroke(type, key, modifiers, text)}, Input::Role::Plain, type == QEvent::KeyPress};
}

Input ModifierDown(const QString& name, int key, Qt::KeyboardModifier modifier)
{
    return KeyEvent(name + QStringLiteral("↓"), QEvent::KeyPress, key, modifier);
}

Input ModifierUp(const QString& name, int key)
{
    return KeyEvent(name + QStringLiteral("↑"), QEvent::KeyRelease, key, Qt::NoModifier);
}

// A key pressed and released while modifiers are held.
Input KeyWith(const QString& name, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    return {name, {KeyStroke(QEvent::KeyPress, key, modifiers, text), KeyStroke(QEvent::KeyRelease, key, modifiers, text)}};
}

// A click with modifiers held (Alt+click).
Input ClickWith(const QString& name, std::function<QWidget*()> target, Qt::KeyboardModifiers modifiers)
{
    return {name, {[=] {
                QWidget* w = target();
                QWidget* top = w->window();
                if (!top->isVisible())
                    return;
                QWindow* win = top->windowHandle();
                const QPointF local = w->mapTo(top, w->rect().center());
                const QPointF global = win->mapToGlobal(local.toPoint());
                const ulong stamp = NextClickStamp();
                QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    win, stamp, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, modifiers);
                QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    win, stamp + 50, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, modifiers);
            }}};
}

// The title bar's close (Alt+F4), as the window manager asks a window to close.
Input WindowManagerClose(const QString& name, std::function<QWidget*()> window)
{
    Input close{name, {[window] {
                    if (QWidget* w = window(); w->isVisible())
                        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(w->windowHandle());
                }}};
    close.role = Input::Role::Close;
    return close;
}

// Which widget each key press reached first ("dialog/dialogField Alt+K"), in
// the order pressed; a press that an ignoring widget hands to its parent is
// one entry.
class KeyReceivers : public QObject {
public:
    KeyReceivers() { qApp->installEventFilter(this); }
    ~KeyReceivers() override { qApp->removeEventFilter(this); }
    QStringList log;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !o->isWidgetType())
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        auto* w = static_cast<QWidget*>(o);
        const auto stamp = std::tuple{k->key(), k->timestamp()};
        if (m_last && stamp == m_lastStamp && w->isAncestorOf(m_last))
            return false;
        m_last = w;
        m_lastStamp = stamp;
        log << QStringLiteral("%1/%2 %3").arg(NameOf(w->window()), NameOf(w), QKeySequence(k->key() | k->modifiers()).toString());
        return false;
    }

private:
    static QString NameOf(const QObject* o)
    {
        return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
    }
    QPointer<QWidget> m_last;
    std::tuple<int, quint64> m_lastStamp;
};

Input Wheel(const QString& name, std::function<QWidget*()> target)
{
    return {name, {[target] { QueueWheelDown(target()); }}, Input::Role::Plain, false};
}

// Where a click on a radio or check box takes: on its box.
QPoint OnBox(QWidget* w)
{
    return {7, w->height() / 2};
}

// At the end of a line edit's text.
QPoint AtEnd(QWidget* w)
{
    return {w->width() - 4, w->height() / 2};
}

} // namespace

class SameInputTest : public DialogsDuringCollectionTest {
protected:
    // Short waits on the silent controller, so that a pass is over soon.
    QString controllerSettings() const override
    {
        return QStringLiteral("[Controller]\nTimeoutMs=150\nAttempts=2\nSearchTargets=127.0.0.2:9\n");
    }

    // A scene: what is shown and how its end state reads.
    struct Scene {
        std::function<void()> reset;      // data and widgets before each run
        std::function<void()> show;       // runs first; may wait in a modal dialog
        std::function<bool()> ready;      // the window shows and takes input
        std::function<QStringList()> state;
        std::function<void()> close;      // closes what a run left open
    };

    bool settled() const
    {
        return !ConsoleBusy::IsBusy() && ConsoleBusy::Waiting() == 0 && QWindowSystemInterface::windowSystemEventsQueued() == 0;
    }
    bool running() const { return main->CollectRunning || main->MonitorRunning; }
    ConsolePollTimer* runTimer() const { return main->MonitorRunning ? console->monitorTimer() : console->collectTimer(); }
    // No pass runs, and none starts for a while: input given now is handed
    // on before the next one.
    bool betweenPasses() const
    {
        if (!settled())
            return false;
        return !running() || (runTimer()->isActive() && runTimer()->timer()->remainingTime() > 400);
    }
    // The focus as the window system settles it after an event, which the
    // operator waits for before the next one: a window the event opened (a
    // dialog, the lock window, a menu or a list) has the focus; after a
    // window closed, the focus is back on a shown window (a window manager
    // gives it back a little later; offscreen, or on an X server without
    // one, nothing does).
    class FocusSettling {
    public:
        // The windows shown before the event is given.
        void note()
        {
            m_shown.clear();
            for (QWindow* w : QGuiApplication::topLevelWindows())
                if (w->isVisible())
                    m_shown << w;
            m_since.invalidate();
        }
        // Whether the focus has settled, or the limit has passed: a focus
        // that never comes is part of what the event did.
        bool settled()
        {
            if (!m_since.isValid())
                m_since.start();
            return m_since.elapsed() > kLimitMs || focusWhereItGoes();
        }

    private:
        static constexpr int kLimitMs = 15000; // generous: a loaded window manager is slow
        bool focusWhereItGoes() const
        {
            QWindow* focus = QGuiApplication::focusWindow();
            if (QWindow* opened = openedWindow())
                return focus == opened;
            const bool closed = std::any_of(m_shown.begin(), m_shown.end(), [](const QPointer<QWindow>& w) { return !w || !w->isVisible(); });
            return !closed || !wsinput::ManagesFocus() || (focus && focus->isVisible());
        }
        // A window shown since note() that takes the focus: the menu or list
        // that is open, else a modal window, else another.
        QWindow* openedWindow() const
        {
            QWidget* popup = QApplication::activePopupWidget();
            QWindow* opened = nullptr;
            for (QWindow* w : QGuiApplication::topLevelWindows()) {
                if (!w->isVisible() || m_shown.contains(w) || w->type() == Qt::ToolTip || (w->flags() & Qt::WindowDoesNotAcceptFocus))
                    continue;
                QWidget* top = nullptr;
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (t->windowHandle() == w)
                        top = t;
                if (top && top->testAttribute(Qt::WA_ShowWithoutActivating))
                    continue;
                const bool isPopup = w->type() == Qt::Popup;
                if (isPopup && (!popup || top != popup))
                    continue; // a menu that another has replaced
                if (!opened || (top && top == popup) || (w->modality() != Qt::NonModal && opened->type() != Qt::Popup))
                    opened = w;
            }
            return opened;
        }
        QList<QPointer<QWindow>> m_shown;
        QElapsedTimer m_since;
    };
    bool waitingInAPass() const { return running() && !runTimer()->isActive() && ConsoleBusy::IsBusy(); }

    // Gives the groups' inputs, each group between passes or during one
    // pass, and reads the end state.
    QStringList run(const Scene& scene, const std::vector<Group>& groups, bool allBetween)
    {
        scene.reset();
        prompt.shown.clear();
        prompt.answers = QList<Answer>(20, Answer::Yes);
        std::vector<std::function<bool()>> steps{[&] { return scene.ready(); }};
        for (const Group& g : groups) {
            if (g.inOnePass && !allBetween) {
                steps.push_back([&] {
                    if (!waitingInAPass())
                        return false;
                    for (const Input& in : g.inputs)
                        in.queue();
                    return true;
                });
                steps.push_back([&] { return settled() && !waitingInAPass(); });
                continue;
            }
            // Each event given on its own, once the one before has gone its
            // way and the focus has settled after it.
            for (const Input& in : g.inputs)
                for (const std::function<void()>& event : in.events) {
                    auto focus = std::make_shared<FocusSettling>();
                    steps.push_back([&, focus] {
                        if (!betweenPasses())
                            return false;
                        focus->note();
                        event();
                        return true;
                    });
                    steps.push_back([&, focus] { return settled() && focus->settled(); });
                }
        }
        QStringList state;
        QElapsedTimer since;
        steps.push_back([&] {
            // Two settled looks 50 ms apart: nothing left to hand on.
            if (!settled()) {
                since.invalidate();
                return false;
            }
            if (!since.isValid())
                since.start();
            if (since.elapsed() < 50)
                return false;
            since.invalidate();
            state = scene.state();
            scene.close();
            return true;
        });
        EXPECT_TRUE(runSteps(steps, scene.show)) << Names(groups).toStdString();
        return state;
    }

    // Runs the groups as given and, for reference, every input between
    // passes (with the work a close calls off left out); both end the same.
    void expectSame(const Scene& scene, const std::vector<Group>& groups)
    {
        std::vector<Group> reference = groups;
        for (Group& g : reference)
            if (g.inOnePass)
                g.inputs = WithWorkCalledOff(g.inputs);
        const QStringList between = run(scene, reference, true);
        const QStringList inPass = run(scene, groups, false);
        EXPECT_EQ(inPass, between) << Names(groups).toStdString() << "\n  during a pass: " << inPass.join(" | ").toStdString()
                                   << "\n  between passes: " << between.join(" | ").toStdString();
    }

    // Random sequences of a scene's inputs, one per seed; each sequence ends
    // at its first close.
    void expectSameForSeeds(const Scene& scene, const Sequence& inputs, std::initializer_list<unsigned> seeds)
    {
        for (unsigned seed : seeds) {
            std::mt19937 rng(seed);
            Sequence seq;
            const int length = 3 + int(rng() % 4);
            for (int i = 0; i < length; ++i) {
                seq.push_back(inputs[rng() % inputs.size()]);
                if (seq.back().role == Input::Role::Close || seq.back().role == Input::Role::Escape)
                    break;
            }
            SCOPED_TRACE(QStringLiteral("seed %1: %2").arg(seed).arg(Names({{true, seq}})).toStdString());
            expectSame(scene, {{true, seq}});
        }
    }

    void ensureCollection()
    {
        if (main->CollectRunning)
            return;
        if (main->MonitorRunning)
            stopCollection();
        // A run ended by leaving the console's area gives its buttons back at its timer's next tick.
        ASSERT_TRUE(waitFor(
            [&] { return !console->collectTimer()->isActive() && !console->monitorTimer()->isActive() && settled(); },
            kLongWaitMs));
        openConsole();
        main->consoleGrid()->setFocus(); // keys after a dialog closed go there and do nothing
        sim->setOffline(kSn1, false);
        select({"一号门1"});
        console->button("btBaseOP_RealSwip")->click();
        ASSERT_TRUE(main->CollectRunning);
        sim->setOffline(kSn1, true);
    }

    // The boxes shown, each by its first line (the reasons a box names for
    // a silent controller depend on when it was asked).
    QStringList promptTexts() const
    {
        QStringList out;
        for (const QString& t : prompt.texts())
            out << t.section(QLatin1Char('\n'), 0, 0).trimmed();
        return out;
    }
};

// Card loss: the new card typed, corrected and confirmed with Enter, Space
// or a click; 取消 and Esc after 确定.
TEST_F(SameInputTest, CardLoss)
{
    showWindow();
    const int holder = addConsumer(QStringLiteral("挂失人"), 1001);
    TfmCardLostForm cardLoss(main.get());
    const auto number = [&](const char* sql) {
        QSqlQuery q(BLL->SQL.Database());
        q.prepare(QLatin1String(sql));
        if (QLatin1String(sql).contains(QLatin1Char('?')))
            q.addBindValue(holder);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("?");
    };
    const Scene scene{
        [&] {
            ensureCollection();
            QSqlQuery q(BLL->SQL.Database());
            EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM t_b_IDCard_Lost")));
            q.prepare(QStringLiteral("UPDATE t_b_Consumer SET f_CardNO = 1001 WHERE f_ConsumerID = ?"));
            q.addBindValue(holder);
            EXPECT_TRUE(q.exec());
            BLL->LoadConsumerCache();
        },
        [&] { cardLoss.ShowDialog(holder, QStringLiteral("挂失人"), 1001); },
        [&] {
            if (!cardLoss.isVisible() || !cardLoss.windowHandle()->isExposed())
                return false;
            // "200" typed and Tab: the focus on 确定.
            cardLoss.edt3()->setText(QStringLiteral("200"));
            return FocusForKeys(cardLoss.btnOK());
        },
        [&] {
            return QStringList{QStringLiteral("card ") + number("SELECT f_CardNO FROM t_b_Consumer WHERE f_ConsumerID = ?"),
                               QStringLiteral("lost rows ") + number("SELECT count(*) FROM t_b_IDCard_Lost"),
                               QStringLiteral("field ") + cardLoss.edt3()->text(),
                               cardLoss.isVisible() ? QStringLiteral("open") : QStringLiteral("closed"),
                               QStringLiteral("boxes ") + promptTexts().join(QLatin1Char('/'))};
        },
        [&] {
            if (cardLoss.isVisible())
                cardLoss.reject();
        }};
    const Input clickEnd = Click(QStringLiteral("click end of 新卡"), [&] { return cardLoss.edt3(); }, Input::Role::Plain, AtEnd);
    const Input ok = Click(QStringLiteral("确定"), [&] { return cardLoss.btnOK(); }, Input::Role::Work);
    const Input cancel = Click(QStringLiteral("取消"), [&] { return cardLoss.btnCancel(); }, Input::Role::Close);
    const Input two = Typed(QStringLiteral("2"));
    const Input backspace = Key(QStringLiteral("Backspace"), Qt::Key_Backspace);

    // The field corrected and Enter (or Space, which types): the corrected
    // card is stored, or nothing.
    expectSame(scene, {{true, {clickEnd, two, Enter()}}});
    expectSame(scene, {{true, {clickEnd, two, Space()}}});
    expectSame(scene, {{true, {clickEnd, backspace, two, two, Enter()}}});
    // 确定 and then the dialog closed: the work called off.
    expectSame(scene, {{true, {ok, cancel}}});
    expectSame(scene, {{true, {ok, Escape()}}});
    expectSameForSeeds(scene, {clickEnd, two, backspace, Tab(), Enter(), Space(), ok, cancel, Escape()}, {11, 12, 13, 14, 15, 16});
}

// 用户批量修改: 禁止 is off until 门禁功能 is ticked; a click on it that went
// nowhere while it was off does not spoil a later one.
TEST_F(SameInputTest, BatchModify)
{
    showWindow();
    QList<int> holders;
    QStringList numbers;
    for (int n = 1; n <= 4; ++n) {
        holders << SeedConsumer(*BLL, QStringLiteral("80%1").arg(n), QStringLiteral("批量%1").arg(n), 8000 + n, 0,
                                [](t_b_ConsumerRecord& c) { c.DoorEnabled = 1; });
        numbers << QStringLiteral("80%1").arg(n);
    }
    TfmBatchConsumerModify batch(main.get());
    QRadioButton* allow = batch.findChild<QRadioButton*>("grp2_0");
    QRadioButton* forbid = batch.findChild<QRadioButton*>("grp2_1");
    ASSERT_TRUE(allow && forbid);
    const Scene scene{
        [&] {
            ensureCollection();
            QSqlQuery q(BLL->SQL.Database());
            EXPECT_TRUE(q.exec(QStringLiteral("UPDATE t_b_Consumer SET f_DoorEnabled = 1")));
        },
        [&] { batch.ShowForNumbers(numbers); },
        [&] { return batch.isVisible() && batch.windowHandle()->isExposed() && FocusForKeys(batch.check(2)); },
        [&] {
            int barred = 0;
            for (int id : holders) {
                t_b_ConsumerRecord c;
                barred += BLL->SQL.GetConsumerByID(id, c) && c.DoorEnabled == 0;
            }
            return QStringList{QStringLiteral("barred %1").arg(barred),
                               QStringLiteral("门禁功能 %1").arg(batch.check(2)->isChecked()),
                               QStringLiteral("禁止 %1 %2").arg(forbid->isEnabled()).arg(forbid->isChecked()),
                               batch.isVisible() ? QStringLiteral("open") : QStringLiteral("closed"),
                               QStringLiteral("boxes ") + promptTexts().join(QLatin1Char('/')),
                               QStringLiteral("控制管理 %1").arg(main->areaButton(LeftPage::ControlSet)->isEnabled())};
        },
        [&] {
            if (batch.isVisible())
                batch.reject();
        }};
    const Input onDialog = Click(QStringLiteral("click on the dialog"), [&] { return &batch; }, Input::Role::Plain,
                                 [](QWidget*) { return QPoint(3, 3); });
    const Input door = Click(QStringLiteral("门禁功能"), [&] { return batch.check(2); }, Input::Role::Plain, OnBox);
    const Input forbidIt = Click(QStringLiteral("禁止"), [&] { return forbid; }, Input::Role::Plain, OnBox);
    const Input allowIt = Click(QStringLiteral("允许"), [&] { return allow; }, Input::Role::Plain, OnBox);
    const Input ok = Click(QStringLiteral("确定"), [&] { return batch.findChild<QPushButton*>("btnOK"); });
    const Input cancel = Click(QStringLiteral("取消"), [&] { return batch.findChild<QPushButton*>("btnCancel"); },
                               Input::Role::Close);

    // A kept click on 禁止 while it was off, 门禁功能 ticked between passes,
    // then 禁止 and 确定 during a later pass: all barred.
    expectSame(scene, {{true, {onDialog, forbidIt}}, {false, {door}}, {true, {onDialog, forbidIt, ok}}});
    expectSame(scene, {{true, {door, forbidIt, ok}}});
    // A key after Enter closed the dialog goes to no window that closed.
    expectSame(scene, {{true, {Space(), Enter(), Space(), allowIt}}});
    // A press on 禁止 while it is off, the dialog closed with Esc before the
    // release: the area button clicked next, in the same pass or a later
    // one, takes the click.
    const Input pressForbid = Button(QStringLiteral("press on 禁止"), [&] { return forbid; }, true, OnBox);
    const Input releaseForbid = Button(QStringLiteral("release off 禁止"), [&] { return forbid; }, false, OnBox);
    const Input controlSet = Click(QStringLiteral("控制管理"), [&] { return main->areaButton(LeftPage::ControlSet); });
    expectSame(scene, {{true, {onDialog, pressForbid, Escape(), releaseForbid, controlSet}}});
    expectSame(scene, {{true, {onDialog, pressForbid, Escape(), releaseForbid}}, {true, {controlSet}}});
    expectSameForSeeds(scene, {onDialog, door, forbidIt, allowIt, ok, cancel, Enter(), Space(), Escape()}, {21, 22, 23, 24, 25});
}

// The privilege manager: its work buttons, the wheel on the time segment,
// 退出 and Esc.
TEST_F(SameInputTest, PrivilegeManager)
{
    showWindow();
    const auto doorEnabled = [](t_b_ConsumerRecord& c) { c.DoorEnabled = 1; };
    const int holder = SeedConsumer(*BLL, QStringLiteral("7001"), QStringLiteral("持卡人"), 7001, 0, doorEnabled);
    const int door4 = BLL->SQL.GetFieldText(SqlText("select f_DoorID from t_b_Door where f_DoorName = ?", QStringLiteral("四号门1")),
                                            QStringLiteral("f_DoorID"))
                          .toInt();
    ASSERT_GT(door4, 0);
    AddDaySegment();
    TfmPrivilegeManagerForm manager(main.get());
    const Scene scene{
        [&] {
            ensureCollection();
            BLL->SQL.ExecSQL(SqlText("delete from t_d_Privilege where f_ConsumerID = ?", holder));
        },
        [&] { manager.ShowDialog(); },
        [&] {
            if (!manager.isVisible() || !manager.windowHandle()->isExposed())
                return false;
            PickRow(manager.users()->lists(), holder);
            PickRow(manager.doors(), door4);
            return FocusForKeys(manager.segments());
        },
        [&] {
            QStringList rows;
            QSqlQuery q(BLL->SQL.Database());
            q.prepare(QStringLiteral("SELECT f_DoorID, f_ControlSegID FROM t_d_Privilege WHERE f_ConsumerID = ?"));
            q.addBindValue(holder);
            EXPECT_TRUE(q.exec());
            while (q.next())
                rows << QStringLiteral("%1:%2").arg(q.value(0).toInt() == door4 ? QStringLiteral("door4") : q.value(0).toString(),
                                                    q.value(1).toString());
            return QStringList{QStringLiteral("privileges ") + rows.join(QLatin1Char(',')),
                               QStringLiteral("segment %1").arg(manager.segments()->currentData().toInt()),
                               manager.isVisible() ? QStringLiteral("open") : QStringLiteral("closed"),
                               QStringLiteral("boxes ") + promptTexts().join(QLatin1Char('/'))};
        },
        [&] {
            if (manager.isVisible())
                manager.reject();
        }};
    const Input allowIt = Click(QStringLiteral("允许"), [&] { return manager.button("bt13"); }, Input::Role::Work);
    const Input forbidIt = Click(QStringLiteral("禁止"), [&] { return manager.button("bt7"); }, Input::Role::Work);
    const Input wheel = Wheel(QStringLiteral("wheel on 时段"), [&] { return manager.segments(); });
    const Input quit = Click(QStringLiteral("退出"), [&] { return manager.button("bt2"); }, Input::Role::Close);

    expectSame(scene, {{true, {allowIt, wheel}}});
    expectSame(scene, {{true, {wheel, allowIt, forbidIt}}});
    expectSame(scene, {{true, {allowIt, Escape()}}});
    // A work click called off leaves the focus where it was.
    expectSame(scene, {{true, {allowIt, Space(), Enter(), quit}}});
    expectSameForSeeds(scene, {allowIt, forbidIt, wheel, quit, Escape(), Enter(), Space(), Tab()}, {31, 32, 33, 34, 35});
}

// The main window's area buttons: the current area's is off; leaving the
// console's area ends the collection.
TEST_F(SameInputTest, AreaButtons)
{
    showWindow();
    QPushButton* baseSet = main->findChild<QPushButton*>("btnBaseSet");
    QPushButton* baseOp = main->findChild<QPushButton*>("btnBaseOp");
    ASSERT_TRUE(baseSet && baseOp);
    const Scene scene{[&] { ensureCollection(); },
                      {},
                      [] { return true; },
                      [&] {
                          QStringList state;
                          for (const LeftPage p : {LeftPage::BaseSet, LeftPage::ControlSet, LeftPage::BaseOp, LeftPage::Acc})
                              state << QStringLiteral("area %1 %2").arg(int(p)).arg(main->areaButton(p)->isEnabled());
                          state << QStringLiteral("collecting %1").arg(main->CollectRunning);
                          return state;
                      },
                      [] {}};
    std::vector<Input> inputs;
    for (const auto& [name, page] : {std::pair{"基本设置", LeftPage::BaseSet}, std::pair{"控制管理", LeftPage::ControlSet},
                                     std::pair{"基本操作", LeftPage::BaseOp}, std::pair{"门禁", LeftPage::Acc}})
        inputs.push_back(Click(QString::fromUtf8(name), [this, page = page] { return main->areaButton(page); }));
    expectSame(scene, {{true, {inputs[0], inputs[2]}}});
    expectSameForSeeds(scene, inputs, {41, 42, 43});
}

// A menu open when keys come: Alt and a letter end as real keys end, where
// each key goes to the window that has the focus when it is read: Alt
// closes the menu, and the letter goes to the window beneath.
TEST_F(SameInputTest, KeysIntoAnOpenMenu)
{
    showWindow();
    QPushButton* help = main->findChild<QPushButton*>("btnHelpsMenu");
    QMenu* menu = main->helpMenu();
    ASSERT_TRUE(help && menu);
    const Scene scene{[&] { ensureCollection(); },
                      {},
                      [] { return true; },
                      [&] {
                          return QStringList{QStringLiteral("menu %1").arg(menu->isVisible()),
                                             QStringLiteral("boxes ") + promptTexts().join(QLatin1Char('/'))};
                      },
                      [&] { menu->hide(); }};
    const Input openHelp = Click(QStringLiteral("帮助"), [=] { return help; });
    const Input altS = {QStringLiteral("Alt+S"),
                        {KeyStroke(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier),
                         KeyStroke(QEvent::KeyPress, Qt::Key_S, Qt::AltModifier, QStringLiteral("s")),
                         KeyStroke(QEvent::KeyRelease, Qt::Key_S, Qt::AltModifier, QStringLiteral("s")),
                         KeyStroke(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier)}};
    expectSame(scene, {{false, {openHelp}}, {true, {altS}}});
    expectSame(scene, {{true, {openHelp, altS}}});
}

// The first pass after 实时监控 starts, with 全选 and 实时监控 clicked as an
// operator clicks them (the focus moves on to 停止): a menu opened, a dialog
// opened from it and typed into; Esc on an open menu; F10 and the password.
TEST_F(SameInputTest, TheFirstPassAfterARunStarts)
{
    showWindow();
    sim->setOffline(kSn1, false);
    auto* settings = main->findChild<QPushButton*>("btnToolsMenu");
    auto* menu = main->findChild<QMenu*>("mnuTools");
    ASSERT_TRUE(settings && menu);
    // The menu once, so that its entries have their places.
    settings->click();
    ASSERT_TRUE(waitFor([&] { return menu->isVisible() && menu->windowHandle(); }, kLongWaitMs));
    menu->hide();
    const auto entry = [menu](const char* name) {
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name))
                return menu->actionGeometry(a).center();
        ADD_FAILURE() << name;
        return QPoint();
    };
    QPointer<QDialog> opened;
    int stage = 0;
    QObject::connect(qApp, &QApplication::focusChanged, main.get(), [&](QWidget*, QWidget* now) {
        if (auto* d = now ? qobject_cast<QDialog*>(now->window()) : nullptr; d && d != lock.get())
            opened = d;
    });
    const Scene scene{
        [&] {
            if (running())
                stopCollection();
            ASSERT_TRUE(waitFor([&] { return !running() && !runTimer()->isActive() && settled(); }, kLongWaitMs));
            openConsole();
            console->doorList()->clearSelection();
            // The main window active, as after the operator's clicks.
            EXPECT_TRUE(FocusForKeys(console->doorList()));
            opened = nullptr;
            RunValues.LoginOK = false;
            sim->setOffline(kSn1, false);
        },
        {},
        [&] {
            // 全选 and 实时监控 clicked; the silent controller from the first pass on.
            if (stage == 0) {
                QueueClick(console->button("btPower_AddDelete"));
                QueueClick(console->button("btBaseOP_RealMonitor"));
                stage = 1;
                return false;
            }
            if (!main->MonitorRunning || ConsoleBusy::IsBusy() || !settled())
                return false;
            sim->setOffline(kSn1, true);
            stage = 0;
            return true;
        },
        [&] {
            QLineEdit* typedInto = opened ? opened->findChild<QLineEdit*>("edt1") : nullptr;
            QLineEdit* password = lock ? lock->findChild<QLineEdit*>("edtPassword") : nullptr;
            return QStringList{QStringLiteral("menu %1").arg(menu->isVisible()),
                               QStringLiteral("dialog %1 %2").arg(opened && opened->isVisible()).arg(typedInto ? typedInto->text() : QString()),
                               QStringLiteral("lock %1 %2").arg(lock && lock->isVisible()).arg(password ? password->text() : QString()),
                               QStringLiteral("logged in %1").arg(RunValues.LoginOK),
                               QStringLiteral("monitoring %1").arg(main->MonitorRunning)};
        },
        [&] {
            menu->hide();
            if (opened && opened->isVisible())
                opened->reject();
            if (lock && lock->isVisible())
                lock->done(QDialog::Rejected);
        }};
    const Input openMenu = Click(QStringLiteral("设置"), [=] { return settings; });
    // Given where the entry shows, even while the menu is still hidden: the
    // kept click on 设置 opens it before this one's turn.
    const Input passwordEntry = {QStringLiteral("修改登录用户名和密码"),
                                 {[=] { QueueStampedClick(menu->windowHandle(), entry("actModifyPassword")); }}};
    const Input esc = Key(QStringLiteral("Esc"), Qt::Key_Escape);
    const Input f10 = Key(QStringLiteral("F10"), Qt::Key_F10);
    const Input ret = Key(QStringLiteral("Return"), Qt::Key_Return, QStringLiteral("\r"));
    const Input door = {QStringLiteral("door icon"), {[this] {
                            QListWidget* list = console->doorList();
                            QueueStampedClickAt(list->viewport(), list->visualItemRect(doorItem(QStringLiteral("一号门1"))).center());
                        }}};
    expectSame(scene, {{true, {openMenu, passwordEntry, Typed(QStringLiteral("hello123"))}}});
    expectSame(scene, {{true, {openMenu, Escape()}}});
    expectSame(scene, {{true, {door, f10, Typed(QStringLiteral("admin")), ret}}});
    if (running())
        stopCollection();
}

// F10 right behind input that closes a dialog of the main window (its 取消,
// Esc, the window manager's close) locks the window, as it does between
// passes: the key waits for the window system to give the focus back.
TEST_F(SameInputTest, F10RightBehindAClose)
{
    showWindow();
    auto* modify = main->findChild<QAction*>(QStringLiteral("actModifyPassword"));
    ASSERT_TRUE(modify);
    const auto dialog = [this] { return main->findChild<TfmModifyPasswordForm*>(); };
    const Scene scene{
        [&] {
            ensureCollection();
            RunValues.LoginOK = true;
        },
        [&] { modify->trigger(); },
        [&] {
            TfmModifyPasswordForm* d = dialog();
            return d && d->isVisible() && d->windowHandle()->isExposed() && FocusForKeys(d->findChild<QLineEdit*>(QStringLiteral("edt1")));
        },
        [&] {
            return QStringList{QStringLiteral("dialog %1").arg(dialog()->isVisible()),
                               QStringLiteral("lock %1").arg(lock && lock->isVisible())};
        },
        [&] {
            if (dialog()->isVisible())
                dialog()->reject();
            if (lock && lock->isVisible())
                lock->done(QDialog::Rejected);
        }};
    const Input f10 = Key(QStringLiteral("F10"), Qt::Key_F10);
    const Input cancel = Click(QStringLiteral("取消"), [&] { return dialog()->findChild<QPushButton*>(QStringLiteral("bt2")); }, Input::Role::Close);
    const Input close = WindowManagerClose(QStringLiteral("Alt+F4"), [&] { return dialog(); });
    expectSame(scene, {{true, {cancel, f10}}});
    expectSame(scene, {{true, {Escape(), f10}}});
    expectSame(scene, {{true, {close, f10}}});
}

// Keys right behind input that closes a dialog over a dialog, or a list
// over a dialog, go where they go between passes: Down after Esc closed the
// zone manager to the controller dialog; Space after a click on an entry of
// 关联时段's list to the list's box (it opens the list again); Tab and Up
// after 取消 to the main window.
TEST_F(SameInputTest, KeysRightBehindAClose)
{
    showWindow();
    KeyReceivers keys;
    {
        TfmControllerSet controller(main.get());
        const auto zones = [&] { return controller.zoneManager(); };
        bool zonesAsked = false;
        const Scene scene{
            [&] {
                ensureCollection();
                zonesAsked = false;
            },
            [&] { controller.ShowDialog(2, 0); },
            [&] {
                if (!controller.isVisible() || !controller.windowHandle()->isExposed())
                    return false;
                if (!zonesAsked) {
                    zonesAsked = FocusForKeys(controller.findChild<QPushButton*>(QStringLiteral("bt3")));
                    if (zonesAsked)
                        QueueClick(controller.findChild<QPushButton*>(QStringLiteral("bt3")));
                    return false;
                }
                // Active first, so that its field has the focus the
                // window gives it, in every run alike.
                if (!zones() || !zones()->isVisible() || !zones()->windowHandle()->isExposed() || !settled()
                    || QGuiApplication::focusWindow() != zones()->windowHandle())
                    return false;
                keys.log.clear();
                return FocusForKeys(zones()->focusWidget() ? zones()->focusWidget() : zones());
            },
            [&] {
                return QStringList{QStringLiteral("zones %1").arg(zones()->isVisible()),
                                   QStringLiteral("controller %1").arg(controller.isVisible()),
                                   QStringLiteral("keys ") + keys.log.join(QLatin1Char(','))};
            },
            [&] {
                if (zones() && zones()->isVisible())
                    zones()->reject();
                if (controller.isVisible())
                    controller.reject();
            }};
        const Input down = Key(QStringLiteral("Down"), Qt::Key_Down);
        expectSame(scene, {{true, {Escape(), down}}});
    }
    TfmSegModifyForm segment(main.get());
    QComboBox* linked = segment.linkedList();
    const Scene scene{
        [&] { ensureCollection(); },
        [&] { segment.ShowDialog(2, 0); },
        [&] {
            if (!segment.isVisible() || !segment.windowHandle()->isExposed() || !settled())
                return false;
            // The list once, so that its entries have their places.
            QWidget* list = linked->view()->window();
            if (list->isVisible()) {
                linked->hidePopup();
                return false;
            }
            if (!list->windowHandle()) {
                linked->showPopup();
                return false;
            }
            keys.log.clear();
            return FocusForKeys(linked);
        },
        [&] {
            return QStringList{QStringLiteral("dialog %1").arg(segment.isVisible()),
                               QStringLiteral("list %1").arg(linked->view()->window()->isVisible()),
                               QStringLiteral("关联时段 %1").arg(linked->currentText()),
                               QStringLiteral("keys ") + keys.log.join(QLatin1Char(','))};
        },
        [&] {
            linked->hidePopup();
            if (segment.isVisible())
                segment.reject();
        }};
    const Input openList = Click(QStringLiteral("关联时段"), [=] { return linked; });
    const Input entry3 = {QStringLiteral("entry 3 of the list"), {[=] {
                              QWidget* popup = linked->view()->window();
                              const QRect r = linked->view()->visualRect(linked->model()->index(3, 0));
                              QueueStampedClick(popup->windowHandle(), linked->view()->viewport()->mapTo(popup, r.center()));
                          }}};
    const Input cancel = Click(QStringLiteral("取消"), [&] { return segment.findChild<QPushButton*>(QStringLiteral("bt2")); },
                               Input::Role::Close);
    expectSame(scene, {{false, {openList}}, {true, {entry3, Space()}}});
    expectSame(scene, {{true, {cancel, Tab(), Key(QStringLiteral("Up"), Qt::Key_Up)}}});
}

// Chords around a close, on plain windows: a modal dialog over a window whose
// field had the focus before the dialog opened. Every key goes where a plain
// key goes at its turn, also while a modifier is held: a modifier held
// across the key that closes the dialog does not take the keys after it
// with the closed dialog.
TEST_F(SameInputTest, ChordsAroundAClose)
{
    showWindow();
    QWidget below;
    below.setObjectName(QStringLiteral("below"));
    below.setLayout(new QVBoxLayout);
    auto* belowField = new QLineEdit(&below);
    belowField->setObjectName(QStringLiteral("belowField"));
    below.layout()->addWidget(belowField);
    below.resize(300, 120);
    QDialog dialog(&below);
    dialog.setObjectName(QStringLiteral("dialog"));
    dialog.setLayout(new QVBoxLayout);
    auto* dialogField = new QLineEdit(&dialog);
    dialogField->setObjectName(QStringLiteral("dialogField"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), &dialog);
    auto* open = new QPushButton(QStringLiteral("打开"), &dialog);
    for (QWidget* w : {static_cast<QWidget*>(dialogField), static_cast<QWidget*>(cancel), static_cast<QWidget*>(open)})
        dialog.layout()->addWidget(w);
    QDialog inner(&dialog);
    inner.setObjectName(QStringLiteral("inner"));
    inner.setLayout(new QVBoxLayout);
    auto* innerField = new QLineEdit(&inner);
    innerField->setObjectName(QStringLiteral("innerField"));
    inner.layout()->addWidget(innerField);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(open, &QPushButton::clicked, &dialog, [&] { inner.exec(); });
    KeyReceivers keys;
    const Scene scene{
        [&] {
            ensureCollection();
            belowField->setText(QStringLiteral("below"));
            dialogField->clear();
            innerField->clear();
            ASSERT_TRUE(FocusForKeys(belowField));
        },
        [&] { dialog.exec(); },
        [&] {
            if (!dialog.isVisible() || !dialog.windowHandle()->isExposed() || !FocusForKeys(dialogField))
                return false;
            keys.log.clear();
            return true;
        },
        [&] {
            return QStringList{QStringLiteral("below ") + belowField->text(), QStringLiteral("dialog ") + dialogField->text(),
                               QStringLiteral("inner ") + innerField->text(),
                               QStringLiteral("shown %1 %2").arg(dialog.isVisible()).arg(inner.isVisible()),
                               QStringLiteral("keys ") + keys.log.join(QLatin1Char(','))};
        },
        [&] {
            if (inner.isVisible())
                inner.reject();
            if (dialog.isVisible())
                dialog.reject();
        }};
    const Input clickCancel = Click(QStringLiteral("取消"), [=] { return cancel; }, Input::Role::Close);
    const Input close = WindowManagerClose(QStringLiteral("Alt+F4"), [&] { return &dialog; });
    const Input clickField = Click(QStringLiteral("click the dialog's field"), [=] { return dialogField; });
    const Input altDown = ModifierDown(QStringLiteral("Alt"), Qt::Key_Alt, Qt::AltModifier);
    const Input altUp = ModifierUp(QStringLiteral("Alt"), Qt::Key_Alt);
    const Input ctrlDown = ModifierDown(QStringLiteral("Ctrl"), Qt::Key_Control, Qt::ControlModifier);
    const Input ctrlUp = ModifierUp(QStringLiteral("Ctrl"), Qt::Key_Control);
    const Input shiftDown = ModifierDown(QStringLiteral("Shift"), Qt::Key_Shift, Qt::ShiftModifier);
    const Input shiftUp = ModifierUp(QStringLiteral("Shift"), Qt::Key_Shift);
    const Input altK = KeyWith(QStringLiteral("Alt+k"), Qt::Key_K, Qt::AltModifier, QStringLiteral("k"));
    const Input altQ = KeyWith(QStringLiteral("Alt+q"), Qt::Key_Q, Qt::AltModifier, QStringLiteral("q"));
    const Input ctrlA = KeyWith(QStringLiteral("Ctrl+A"), Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    const Input shiftK = KeyWith(QStringLiteral("Shift+K"), Qt::Key_K, Qt::ShiftModifier, QStringLiteral("K"));
    const Input altClickOpen = ClickWith(QStringLiteral("Alt+click 打开"), [=] { return open; }, Qt::AltModifier);
    const Input shiftSpace = KeyWith(QStringLiteral("Shift+Space"), Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
    const Input ctrlSpace = KeyWith(QStringLiteral("Ctrl+Space"), Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    const Input altSpace = KeyWith(QStringLiteral("Alt+Space"), Qt::Key_Space, Qt::AltModifier, QStringLiteral(" "));
    const Input shiftTab = KeyWith(QStringLiteral("Shift+Tab"), Qt::Key_Backtab, Qt::ShiftModifier, {});

    // Plain keys right behind a close.
    expectSame(scene, {{true, {clickCancel, Typed(QStringLiteral("k"))}}});
    expectSame(scene, {{true, {close, Typed(QStringLiteral("k"))}}});
    // Chords with other input between the modifier and the key.
    expectSame(scene, {{true, {altDown, clickCancel, altK, altUp}}});
    expectSame(scene, {{true, {altDown, close, altK, altUp}}});
    expectSame(scene, {{true, {ctrlDown, clickCancel, ctrlA, ctrlUp, Typed(QStringLiteral("z"))}}});
    expectSame(scene, {{true, {clickField, shiftDown, clickCancel, shiftK, shiftUp}}});
    expectSame(scene, {{true, {altDown, altClickOpen, altQ, altUp}}});
    // A modifier held across the Space on 取消 that closes the dialog: the
    // keys after it go to the window beneath.
    expectSame(scene, {{true, {Tab(), shiftDown, shiftSpace, shiftK, shiftUp}}});
    expectSame(scene, {{true, {Tab(), shiftDown, shiftSpace, shiftTab, shiftUp, Typed(QStringLiteral("z"))}}});
    expectSame(scene, {{true, {Tab(), ctrlDown, ctrlSpace, ctrlA, ctrlUp, Typed(QStringLiteral("z"))}}});
    expectSame(scene, {{true, {Tab(), altDown, altSpace, altK, altUp}}});
}
