#include "ConsoleBusy.h"

#include "WindowSystemInput.h"

#include "common/Errors.h"
#include "common/FormHelpers.h"
#include "common/ProgramKind.h"
#include "controller/KVBind.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using wsinput::Event;
using wsinput::Kind;

// The guard while it is held.
struct Guard {
    bool busy = false;
    bool stoppable = false;
    bool stop = false;
    int depth = 0;              // ProcessEvents calls running
    QPointer<QWidget> blocked;  // the window the work holding the guard blocks
    int inputFrame = 0;         // where input given under the guard belongs
} g_guard;

// Widgets whose presses are taken at once ("停止"), and buttons of
// ConnectWhenFree.
struct Listed {
    QList<QPointer<QWidget>> open;
    QList<QPointer<QWidget>> works;
} g_listed;

// A pointer gesture kept for later: a press and the rest up to its release
// (the pointer's buttons, a touch). The turn of its first event decides for
// the rest of it: a gesture whose press went nowhere goes nowhere to its
// release, also when the release has lost its window. Keys have no such
// record: each goes at its turn where a key goes then, as a keyboard sends
// every key to the window that has the focus when it is read.
struct GestureTurn {
    bool judged = false;
    bool handedOn = false;
};
using GestureTurnPtr = std::shared_ptr<GestureTurn>;

// One thing that waits for its turn: an input event kept for later, or work
// asked for. Each is numbered in the order given and belongs to a frame.
struct Pending {
    quint64 seq = 0;
    int frame = 0;
    std::unique_ptr<wsinput::Copy> event; // null for work
    bool fromPopup = false;               // its window was a popup (a menu holding the pointer)
    GestureTurnPtr gesture;               // the pointer gesture it is part of, if any
    // Work (no event): what runs in its turn, or instead when it is called off.
    QPointer<QObject> context;
    std::function<void()> work;
    std::function<void()> calledOff;
    // The shown window the work belongs to: work its widget asked for, or a
    // press kept on one of its work buttons. Input that closes the window
    // calls it off: work is not run, the press goes nowhere.
    QPointer<QWidget> window;
    bool closed = false;
    // A press kept on a control that was off, and whether the control has
    // been turned on out of turn since (by input that acted at once, such
    // as "停止", or by a pass): in the state that the input before the press
    // left, it is still off.
    QPointer<QWidget> offControl;
    bool onOutOfTurn = false;
};

// A kept event handed back to Qt's queue and not yet taken from it.
struct InFlight {
    const void* token;
    Pending kept;
};

// What waits, in the order given, and what takes its turn. Work that runs
// in its turn opens a frame of its own (the event-loop level it began at):
// input given for its boxes belongs to it and goes on; what belongs to the
// frames beneath waits until the work has ended, and then belongs to the
// frame beneath.
struct Turns {
    std::deque<Pending> queue;
    quint64 nextSeq = 1;
    std::vector<int> frames{0};
    bool drainPosted = false;
    std::optional<InFlight> flight;
    int running = 0;          // work running in its turn, or kept input being handed on
    int handingOnLevel = -1;  // the event-loop level at which a kept event is being handed on
} g_turns;

int TopFrame()
{
    return int(g_turns.frames.size()) - 1;
}

// The frame that input given now belongs to.
int InputFrame()
{
    return g_guard.busy ? g_guard.inputFrame : TopFrame();
}

bool WaitingIn(int frame)
{
    return std::any_of(g_turns.queue.begin(), g_turns.queue.end(), [frame](const Pending& p) { return p.frame == frame; });
}

void Keep(Pending p)
{
    const auto at = std::find_if(g_turns.queue.begin(), g_turns.queue.end(), [&p](const Pending& q) { return q.seq > p.seq; });
    g_turns.queue.insert(at, std::move(p));
}

// The widget a window of the window system shows.
QWidget* WidgetOf(QWindow* w)
{
    if (!w)
        return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == w)
            return top;
    return nullptr;
}

// The window a widget belongs to; a popup (a menu, the list of a combo box,
// a calendar) belongs to the window that opened it.
QWidget* OwningWindow(QWidget* w)
{
    QWidget* top = w->window();
    while (top->windowType() == Qt::Popup && top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

bool Blocks(QWidget* owner)
{
    return g_guard.blocked ? owner == g_guard.blocked : !owner->isModal();
}

// w or the widget of its window around it that list holds; else nullptr.
QWidget* ListedAt(const QList<QPointer<QWidget>>& list, QWidget* w)
{
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (list.contains(w))
            return w;
    return nullptr;
}

bool IsOpen(QWidget* w)
{
    return ListedAt(g_listed.open, w);
}

QWidget* WorkButtonAt(QWidget* w)
{
    return ListedAt(g_listed.works, w);
}

// The widget that gets the keys of a window.
QWidget* KeyTarget(QWidget* top)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* f = QApplication::focusWidget(); f && f->window() == top)
        return f;
    return top->focusWidget() ? top->focusWidget() : top;
}

bool IsTextField(QWidget* w)
{
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w)
        || qobject_cast<QPlainTextEdit*>(w))
        return true;
    auto* combo = qobject_cast<QComboBox*>(w);
    return combo && combo->isEditable();
}

// A key that only edits the text of a field: characters, Backspace, Delete,
// the cursor along the line, Shift.
bool IsTypingKey(const Event& k)
{
    if (k.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false;
    switch (k.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Shift:
    case Qt::Key_CapsLock:
        return true;
    default:
        break;
    }
    const QString text = k.text();
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

// The widget of a window at a point of the screen; the window itself where
// no child is there.
QWidget* WidgetAt(QWindow* window, const QPointF& global)
{
    QWidget* top = WidgetOf(window);
    if (!top)
        return nullptr;
    QWidget* at = top->childAt(top->mapFromGlobal(global.toPoint()));
    return at ? at : top;
}

bool IsPress(const Event& e)
{
    if (e.kind() == Kind::Mouse)
        return (e.mouseType() == QEvent::MouseButtonPress || e.mouseType() == QEvent::MouseButtonDblClick)
               && e.buttons() != Qt::NoButton;
    return e.kind() == Kind::Touch && e.touchType() == QEvent::TouchBegin;
}

bool EndsGesture(const Event& e)
{
    if (e.kind() == Kind::Mouse)
        return e.mouseType() == QEvent::MouseButtonRelease && e.buttons() == Qt::NoButton;
    return e.kind() == Kind::Touch && (e.touchType() == QEvent::TouchEnd || e.touchType() == QEvent::TouchCancel);
}

// The widget a press (or the beginning of a touch) is on; else nullptr.
QWidget* PressedWidget(const Event& e)
{
    return IsPress(e) && e.hasPoint() ? WidgetAt(e.window(), e.globalPos()) : nullptr;
}

enum class Route { Now, Later, Drop };

// Where a press goes while a pass or work waits on controllers: on "停止" at
// once; with nothing given before it waiting, a press on a control that is
// off goes nowhere (the operator saw it off and nothing could turn it on),
// and one on a work button greys it out and puts its work in the queue.
// Everything else waits, and is judged at its turn.
Route RoutePress(QWidget* at, bool waiting)
{
    if (IsOpen(at))
        return Route::Now;
    if (!waiting && at && !at->isEnabled())
        return Route::Drop;
    if (!waiting && WorkButtonAt(at))
        return Route::Now;
    return Route::Later;
}

// With nothing given before it waiting, typing into a text field of a
// window the work does not block goes on at once; every other key waits.
Route RouteKey(const Event& k, bool waiting)
{
    if (waiting)
        return Route::Later;
    QWidget* top = WidgetOf(k.window() ? k.window() : QGuiApplication::focusWindow());
    if (!top)
        return Route::Now;
    return !Blocks(OwningWindow(top)) && IsTextField(KeyTarget(top)) && IsTypingKey(k) ? Route::Now : Route::Later;
}

// Where a new gesture or key goes, by the state of the guard.
Route RouteByGuard(const Event& e)
{
    if (g_guard.busy && g_guard.depth == 0)
        return Route::Now; // a box or dialog of the work itself
    const bool waiting = WaitingIn(InputFrame());
    if (!g_guard.busy)
        return waiting ? Route::Later : Route::Now; // behind what waits
    switch (e.kind()) {
    case Kind::Mouse:
        if (IsPress(e))
            return RoutePress(PressedWidget(e), waiting);
        if (!waiting && e.mouseType() == QEvent::MouseMove && e.buttons() == Qt::NoButton)
            return Route::Now; // the pointer moving over a window
        return Route::Later;
    case Kind::Touch:
        return IsPress(e) ? RoutePress(PressedWidget(e), waiting) : Route::Later;
    case Kind::Key:
        if (e.keyType() != QEvent::KeyPress && e.keyType() != QEvent::KeyRelease)
            return Route::Now; // a step of a key already handed on
        return RouteKey(e, waiting);
    default:
        return Route::Later;
    }
}

// Where the rest of a gesture goes, and the frame it waits in when kept: a
// press and everything up to its release go one way and wait in one frame,
// so no control stays down and no click is split by input handed on between
// its press and its release.
enum class Way { None, Now, Kept, Dropped };
struct Gesture {
    Way way = Way::None;
    int frame = 0;
    GestureTurnPtr turn; // when kept
};
struct PressedKey {
    int key;
    Gesture gesture;
};
// Gestures under way: the pointer's buttons, from a press to the release of
// the last; a touch, from its beginning to its end; keys whose press went on
// at once during a wait, or was kept.
struct Held {
    Gesture mouse;
    Gesture touch;
    QList<PressedKey> keys;
} g_held;

struct Routed {
    Route route;
    int frame = 0;         // where it waits, when it does
    GestureTurnPtr turn;   // the kept pointer gesture it is part of
};

Routed RouteOfGesture(const Gesture& g)
{
    return {g.way == Way::Now ? Route::Now : g.way == Way::Kept ? Route::Later : Route::Drop, g.frame, g.turn};
}

// How a gesture beginning now goes; turn is its record when kept.
Gesture GestureOf(Route r, GestureTurnPtr turn)
{
    if (r == Route::Drop)
        return {Way::Dropped, 0};
    if (r == Route::Later)
        return {Way::Kept, InputFrame(), std::move(turn)};
    return {g_guard.busy && g_guard.depth > 0 ? Way::Now : Way::None, 0};
}

// Where a window system's input event goes now: on to Qt, to what waits
// for the guard (and in which frame), or nowhere.
Routed RouteOf(const Event& e)
{
    switch (e.kind()) {
    case Kind::EnterLeave:
        return {Route::Now};
    case Kind::Mouse:
    case Kind::Touch: {
        Gesture& g = e.kind() == Kind::Mouse ? g_held.mouse : g_held.touch;
        if (g.way != Way::None) {
            const Routed r = RouteOfGesture(g);
            if (EndsGesture(e))
                g = {};
            return r;
        }
        const Route r = RouteByGuard(e);
        if (IsPress(e))
            g = GestureOf(r, std::make_shared<GestureTurn>());
        return {r, InputFrame(), g.turn};
    }
    case Kind::Key: {
        auto& keys = g_held.keys;
        const auto pressed = std::find_if(keys.begin(), keys.end(), [&e](const PressedKey& k) { return k.key == e.key(); });
        // A key's release goes the way its press went (on at once, or kept).
        if (e.keyType() == QEvent::KeyRelease && pressed != keys.end()) {
            const Routed r = RouteOfGesture(pressed->gesture);
            keys.erase(pressed);
            return r;
        }
        const Route r = RouteByGuard(e);
        if (e.keyType() == QEvent::KeyPress && !e.isAutoRepeat() && pressed == keys.end()) {
            const Gesture g = GestureOf(r, nullptr);
            if (g.way == Way::Now || g.way == Way::Kept)
                keys.append({e.key(), g});
        }
        return {r, InputFrame()};
    }
    default:
        return {RouteByGuard(e), InputFrame()};
    }
}

// What waits in frame from belongs to frame to from now on, the event in
// flight and the rest of a gesture kept there included.
void Retag(int from, int to)
{
    for (Pending& p : g_turns.queue)
        if (p.frame == from)
            p.frame = to;
    if (g_turns.flight && g_turns.flight->kept.frame == from)
        g_turns.flight->kept.frame = to;
    for (Gesture* g : {&g_held.mouse, &g_held.touch})
        if (g->way == Way::Kept && g->frame == from)
            g->frame = to;
    for (PressedKey& k : g_held.keys)
        if (k.gesture.way == Way::Kept && k.gesture.frame == from)
            k.gesture.frame = to;
}

// The shown window at a point of the screen. Where the platform does not say
// (offscreen), a shown window there, the focus window first.
QWindow* WindowAt(const QPoint& global)
{
    if (QWindow* w = QGuiApplication::topLevelAt(global))
        return w;
    const auto at = [&](const QWindow* w) { return w && w->isVisible() && w->geometry().contains(global); };
    if (QWindow* focus = QGuiApplication::focusWindow(); at(focus))
        return focus;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (at(w))
            return w;
    return nullptr;
}

bool IsPopupWindow(const QWindow* w)
{
    return w && (w->type() == Qt::Popup || w->type() == Qt::ToolTip);
}

// A kept event goes where the window system would send it when it is handed
// on. A key goes to the focus window then (a dialog or the lock window that
// kept input opened meanwhile included), or to the modal window that blocks
// it; with none, nowhere unless its own window still shows. A pointer event
// whose window has closed meanwhile goes nowhere, unless that window was a
// popup holding the pointer (a menu closed by a key kept before the click):
// then it goes to the window under the pointer. Whether the event is still
// to be handed on.
bool Retarget(Pending& kept)
{
    const Event e = kept.event->view();
    switch (e.kind()) {
    case Kind::Mouse:
    case Kind::Wheel:
    case Kind::Touch: {
        if (e.window() && e.window()->isVisible())
            return true;
        if (!kept.fromPopup || e.kind() == Kind::Touch)
            return false;
        QWindow* now = WindowAt(e.globalPos().toPoint());
        if (!now)
            return false;
        kept.event->moveTo(now);
        return true;
    }
    case Kind::Key: {
        QWindow* focus = QGuiApplication::focusWindow();
        if (wsinput::IsBlocked(focus))
            focus = QGuiApplication::modalWindow();
        if (focus)
            kept.event->moveTo(focus);
        // With no window focused, a key goes nowhere rather than to a window closed meanwhile.
        return focus || (e.window() && e.window()->isVisible());
    }
    case Kind::Close:
        return e.window() && e.window()->isVisible();
    default:
        return true;
    }
}

// Marks the presses kept on a control that is turned on out of turn.
class EnableWatch final : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange && g_turns.running == 0 && static_cast<QWidget*>(o)->isEnabled())
            for (Pending& p : g_turns.queue)
                if (p.offControl == o)
                    p.onOutOfTurn = true;
        return false;
    }
};

// Closing a window calls off what waits on its behalf.
void CallOffWorkOf(const QObject* window);

class HideWatch final : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Hide && !e->spontaneous())
            CallOffWorkOf(o);
        return false;
    }
};

// The one filter object of a kind, made when first needed.
template <class Watch>
QObject* TheWatcher()
{
    static QPointer<Watch> watch;
    if (!watch)
        watch = new Watch;
    return watch;
}

// A kept press on a control that is off at its turn (or was turned on out
// of turn), or on a work button whose window input has closed since.
bool PressOffAtItsTurn(const Pending& kept)
{
    QWidget* at = PressedWidget(kept.event->view());
    return at && !IsOpen(at) && (kept.closed || !at->isEnabled() || kept.onOutOfTurn);
}

// Whether a kept event is handed on when its turn comes, and to which
// window (see Retarget). The first event of a kept gesture decides for the
// rest of it (GestureTurn).
bool HandOnAtItsTurn(Pending& kept)
{
    GestureTurn* g = kept.gesture.get();
    if (g && g->judged && !g->handedOn)
        return false;
    const bool on = Retarget(kept) && !PressOffAtItsTurn(kept);
    if (g && !g->judged) {
        g->judged = true;
        g->handedOn = on;
    }
    return on;
}

// Whether a caption is that of a button that closes its dialog.
bool IsClosingCaption(const QString& text)
{
    const QString caption = PlainCaption(text);
    for (const char* closing : {"取消", "关闭", "退出", "Cancel", "Close", "Exit", "Quit"})
        if (caption.compare(QString::fromUtf8(closing), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsKeyOrPointerPress(const Event& e)
{
    return IsPress(e) || (e.kind() == Kind::Key && e.keyType() == QEvent::KeyPress);
}

// Whether nothing but releases and moves was kept since the last work that
// waits on behalf of window: Esc then closes the window as it is given, and
// after other input (F2 opening a cell editor) it is judged at its turn.
bool NothingKeptSinceWorkOf(const QWidget* window)
{
    for (auto it = g_turns.queue.rbegin(); it != g_turns.queue.rend(); ++it) {
        if (it->window == window)
            return true;
        if (it->event && IsKeyOrPointerPress(it->event->view()))
            return false;
    }
    return true;
}

// The window that input closes when it is handed on: a click on its
// 取消 (关闭, 退出), Esc in a dialog right after its work, the title bar's
// close; else nullptr.
QWidget* WindowClosedBy(const Event& e)
{
    switch (e.kind()) {
    case Kind::Close:
        return WidgetOf(e.window());
    case Kind::Key: {
        if (e.keyType() != QEvent::KeyPress || e.key() != Qt::Key_Escape || (e.modifiers() & ~Qt::KeypadModifier))
            return nullptr;
        QWidget* top = WidgetOf(e.window() ? e.window() : QGuiApplication::focusWindow());
        return top && top->inherits("QDialog") && NothingKeptSinceWorkOf(top) ? top : nullptr;
    }
    case Kind::Mouse:
        if (e.mouseType() != QEvent::MouseButtonPress || e.button() != Qt::LeftButton)
            return nullptr;
        for (QWidget* w = PressedWidget(e); w && !w->isWindow(); w = w->parentWidget())
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                return b->isEnabled() && IsClosingCaption(b->text()) ? b->window() : nullptr;
        return nullptr;
    default:
        return nullptr;
    }
}

void CloseWorkOf(const QWidget* window)
{
    for (Pending& p : g_turns.queue)
        if (p.window == window)
            p.closed = true;
}

void CallOffWorkOf(const QObject* window)
{
    QList<std::function<void()>> off;
    for (auto it = g_turns.queue.begin(); it != g_turns.queue.end();) {
        if (it->window != window) {
            ++it;
            continue;
        }
        if (it->event) {
            it->closed = true;
            ++it;
            continue;
        }
        if (it->calledOff)
            off << std::move(it->calledOff);
        it = g_turns.queue.erase(it);
    }
    for (const auto& calledOff : off)
        calledOff();
}

// An input event kept for later, with what its turn will judge it by.
void KeepInput(const Event& e, std::unique_ptr<wsinput::Copy> copy, const Routed& routed)
{
    // Closing a window calls off the work that waits for it, also when
    // given after the click that asked for it.
    if (QWidget* closed = WindowClosedBy(e))
        CloseWorkOf(closed);
    Pending p;
    p.seq = g_turns.nextSeq++;
    p.frame = routed.frame;
    p.event = std::move(copy);
    p.fromPopup = IsPopupWindow(e.window());
    p.gesture = routed.turn;
    if (QWidget* at = PressedWidget(e)) {
        if (!at->isEnabled()) {
            p.offControl = at;
            at->installEventFilter(TheWatcher<EnableWatch>());
        }
        if (QWidget* button = WorkButtonAt(at)) {
            p.window = button->window();
            p.window->installEventFilter(TheWatcher<HideWatch>());
        }
    }
    Keep(std::move(p));
}

void PostDrain();

// Whether a kept event is being handed on at this event-loop level: work it
// asks for takes its turn there and then.
bool HandingOn()
{
    return g_turns.handingOnLevel >= 0 && g_turns.handingOnLevel == wsinput::EventLoopLevel();
}

// Kept input waits for the focus as the window system settles it after the
// event before, as if the operator had waited: a window that kept input
// opened (a dialog, the lock window, a menu) gets the focus before the next
// event, and a key whose turn comes right after a window closed waits until
// the focus is back on a shown window (a window manager gives it back a
// little later; offscreen nothing does). Each wait lasts at most kFocusWaitMs.
struct FocusWatch {
    bool watching = false;                // for a window opened since the last hand-on
    QList<QPointer<QWindow>> shownBefore; // the windows shown at the last hand-on
    QDeadlineTimer deadline;
    bool closeSeen = false;               // a window of shownBefore has closed since
    bool comingBack = false;              // the focus is to come back after that close
    QDeadlineTimer backDeadline;
} g_focus;
constexpr int kFocusWaitMs = 3000;

void NoteShownWindows()
{
    g_focus.shownBefore.clear();
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            g_focus.shownBefore.append(w);
    g_focus.watching = true;
    g_focus.deadline = QDeadlineTimer(kFocusWaitMs);
    g_focus.closeSeen = false;
}

// A window shown since the last kept event was handed on that is to get the
// focus and has not got it yet: the menu or list that is open, else a modal
// window, else another.
QWindow* OpenedWithoutFocus()
{
    if (!g_focus.watching)
        return nullptr;
    QWidget* popup = QApplication::activePopupWidget();
    QWindow* opened = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible() || w->type() == Qt::ToolTip || (w->flags() & Qt::WindowDoesNotAcceptFocus)
            || g_focus.shownBefore.contains(w))
            continue;
        QWidget* top = WidgetOf(w);
        if (top && top->testAttribute(Qt::WA_ShowWithoutActivating))
            continue;
        if (IsPopupWindow(w) && (!popup || top != popup))
            continue; // a menu that another has replaced
        if (!opened || (top && top == popup) || (w->modality() != Qt::NonModal && !IsPopupWindow(opened)))
            opened = w;
    }
    if (!opened || QGuiApplication::focusWindow() == opened || g_focus.deadline.hasExpired()) {
        g_focus.watching = false;
        return nullptr;
    }
    return opened;
}

// Whether the focus is to come back before a kept key's turn: a window shown
// at the last hand-on has closed, a window manager runs, and no shown window
// has the focus yet.
bool FocusComingBackFor(const Pending& next)
{
    if (!g_focus.closeSeen
        && std::any_of(g_focus.shownBefore.begin(), g_focus.shownBefore.end(),
                       [](const QPointer<QWindow>& w) { return !w || !w->isVisible(); })
        && wsinput::ManagesFocus()) {
        g_focus.closeSeen = true;
        g_focus.comingBack = true;
        g_focus.backDeadline = QDeadlineTimer(kFocusWaitMs);
    }
    const QWindow* focus = QGuiApplication::focusWindow();
    if (g_focus.comingBack && ((focus && focus->isVisible()) || g_focus.backDeadline.hasExpired()))
        g_focus.comingBack = false;
    return g_focus.comingBack && next.event->view().kind() == Kind::Key;
}

// The focus when a work button was pressed during a wait, given back once
// its click is over.
std::optional<QPointer<QWidget>> g_focusBeforeWorkClick;

// Sees every event of the window system before Qt does.
bool HandleEvent(const Event& e)
{
    if (g_turns.flight && e.is(g_turns.flight->token)) {
        Pending kept = std::move(g_turns.flight->kept);
        g_turns.flight.reset();
        if (g_guard.busy && g_guard.depth > 0) {
            // Taken inside a wait that began before Qt got to it: it waits again, first.
            if ((kept.event = wsinput::CopyOf(e))) {
                Keep(std::move(kept));
                return true;
            }
        }
        NoteShownWindows();
        PostDrain(); // the next once this one has gone its way
        const int level = std::exchange(g_turns.handingOnLevel, wsinput::EventLoopLevel());
        ++g_turns.running;
        const bool sent = wsinput::Deliver(e);
        --g_turns.running;
        g_turns.handingOnLevel = level;
        return sent;
    }
    if (!e.isUserInput())
        return wsinput::Deliver(e);
    const Way mouseBefore = g_held.mouse.way, touchBefore = g_held.touch.way;
    const Routed routed = RouteOf(e);
    if (routed.route == Route::Drop)
        return true;
    if (routed.route == Route::Later) {
        if (std::unique_ptr<wsinput::Copy> copy = wsinput::CopyOf(e)) {
            KeepInput(e, std::move(copy), routed);
            if (!g_guard.busy)
                PostDrain();
            return true;
        }
    }
    const bool nowEnded = (mouseBefore == Way::Now && g_held.mouse.way == Way::None)
                          || (touchBefore == Way::Now && g_held.touch.way == Way::None);
    // A work button clicked during a wait takes the focus at its work's
    // turn (ConnectWhenFree), as a click then would: until then the focus
    // stays where it was, so keys kept meanwhile go where they would have
    // gone, and a click called off moves nothing.
    if (IsPress(e) && g_guard.busy && g_guard.depth > 0 && WorkButtonAt(PressedWidget(e))) {
        g_focusBeforeWorkClick = QPointer<QWidget>(QApplication::focusWidget());
    }
    const int level = std::exchange(g_turns.handingOnLevel, -1);
    const bool sent = wsinput::Deliver(e);
    g_turns.handingOnLevel = level;
    if (const auto before = nowEnded ? std::exchange(g_focusBeforeWorkClick, std::nullopt) : std::nullopt;
        before && QApplication::focusWidget() != *before) {
        if (*before)
            (*before)->setFocus(Qt::OtherFocusReason);
        else if (QWidget* now = QApplication::focusWidget())
            now->clearFocus();
    }
    if (nowEnded && !g_guard.busy)
        PostDrain(); // the input kept behind the gesture
    return sent;
}

// Runs work asked for in its turn, in a frame of its own: what is given
// meanwhile for its boxes goes to them, what waited before waits until it
// has ended, boxes included.
void RunWork(const std::function<void()>& work)
{
    g_turns.frames.push_back(wsinput::EventLoopLevel());
    const int level = std::exchange(g_turns.handingOnLevel, -1);
    ++g_turns.running;
    struct Unwind {
        int level;
        ~Unwind()
        {
            --g_turns.running;
            g_turns.handingOnLevel = level;
            // What its boxes were given and did not take waits on, in the order given.
            Retag(TopFrame(), TopFrame() - 1);
            g_turns.frames.pop_back();
            g_focus.watching = false;
            PostDrain();
        }
    } unwind{level};
    Guarded(work); // what it raises is shown
}

void DrainOne();

void DrainSoon()
{
    if (g_turns.drainPosted)
        return;
    g_turns.drainPosted = true;
    QTimer::singleShot(10, qApp, &DrainOne);
}

// The next thing waiting in the innermost frame, in the order given. A kept
// event goes back to the front of Qt's queue, to be taken as the window
// system's own (in the event loops that take input, a dialog it opens
// included); the next follows once Qt has taken it, and once a window it
// opened has the focus (or, for a key, once the focus is back after a
// window it closed), and once Qt has taken what the window system gave
// after it. Work runs in its turn, and the next waits until it
// has ended. No kept input goes between the press and the release of a
// gesture that went on at once ("停止" pressed during a wait).
void DrainOne()
{
    g_turns.drainPosted = false;
    if (g_guard.busy || g_turns.flight)
        return; // the release of the guard, or the event in flight, posts the rest
    if (g_held.mouse.way == Way::Now || g_held.touch.way == Way::Now)
        return; // its release posts the rest
    const int top = TopFrame();
    const auto next = std::find_if(g_turns.queue.begin(), g_turns.queue.end(), [top](const Pending& p) { return p.frame == top; });
    if (next == g_turns.queue.end())
        return;
    // What the window system gave meanwhile (the focus moving off a window
    // that input before this one closed) is taken first, a window that kept
    // input opened gets the focus first, and after one closed a key waits
    // for the focus to come back.
    if (next->event && (wsinput::EventsQueued() || OpenedWithoutFocus() || FocusComingBackFor(*next))) {
        DrainSoon();
        return;
    }
    Pending p = std::move(*next);
    g_turns.queue.erase(next);
    if (p.event) {
        if (!HandOnAtItsTurn(p)) {
            PostDrain();
            return;
        }
        const void* token = p.event->handOn();
        p.event.reset();
        g_turns.flight = InFlight{token, std::move(p)};
        return;
    }
    if (p.context && !p.closed) {
        RunWork(p.work);
        return;
    }
    if (p.context && p.calledOff)
        p.calledOff();
    PostDrain();
}

void PostDrain()
{
    if (g_turns.drainPosted || g_turns.flight || !WaitingIn(TopFrame()) || !qApp)
        return;
    g_turns.drainPosted = true;
    QMetaObject::invokeMethod(qApp, &DrainOne, Qt::QueuedConnection);
}

// The controller wait hook while the guard is held.
void WhileWaiting()
{
    ConsoleBusy::ProcessEvents();
    if (g_guard.stop && g_guard.stoppable)
        throw KVBindStopped(EditionText("操作已停止", "Stopped"));
}

} // namespace

ConsoleBusy::ConsoleBusy(QWidget* window, Holder holder)
{
    if (g_guard.busy)
        return;
    wsinput::InstallHandler(&HandleEvent);
    if (!window)
        window = QApplication::activeModalWidget();
    if (!window)
        window = QApplication::activeWindow();
    g_guard.blocked = window ? window->window() : nullptr;
    // Input given under a pass belongs to what shows: the windows, or the
    // box of work running in its turn. Under running work's own step it
    // belongs after the work, and so does what waited for the work's boxes:
    // it was given before the step, as if during it.
    const int top = TopFrame();
    const bool ownStep = holder == Holder::Work && top > 0 && wsinput::EventLoopLevel() <= g_turns.frames.back();
    g_guard.inputFrame = ownStep ? top - 1 : top;
    if (ownStep)
        Retag(top, top - 1);
    g_guard.busy = true;
    g_guard.stoppable = false;
    g_guard.stop = false;
    m_held = true;
    SetKVBindWaitHook(&WhileWaiting);
}

ConsoleBusy::~ConsoleBusy()
{
    if (m_held) {
        SetKVBindWaitHook({});
        g_guard.busy = false;
        g_guard.stoppable = false;
        g_guard.stop = false;
        g_guard.blocked = nullptr;
        PostDrain();
    }
}

bool ConsoleBusy::IsBusy()
{
    return g_guard.busy;
}

void ConsoleBusy::SetStoppable()
{
    if (g_guard.busy)
        g_guard.stoppable = true;
}

void ConsoleBusy::RequestStop()
{
    if (g_guard.busy && g_guard.stoppable)
        g_guard.stop = true;
}

bool ConsoleBusy::StopRequested()
{
    return g_guard.busy && g_guard.stop;
}

void ConsoleBusy::AcceptInputWhileBusy(QWidget* widget)
{
    g_listed.open.removeAll(nullptr);
    if (widget && !g_listed.open.contains(widget))
        g_listed.open.append(widget);
}

void ConsoleBusy::RunWhenFree(QObject* context, std::function<void()> work, std::function<void()> calledOff)
{
    // Free, and nothing given before waits (or this is the turn of the input
    // that asked for it).
    if (!g_guard.busy && (HandingOn() || (!g_turns.flight && !WaitingIn(TopFrame())))) {
        RunWork(work);
        return;
    }
    Pending p;
    p.seq = g_turns.nextSeq++;
    p.frame = InputFrame();
    p.context = context ? context : qApp;
    p.work = std::move(work);
    p.calledOff = std::move(calledOff);
    if (auto* w = qobject_cast<QWidget*>(context); w && w->window()->isVisible()) {
        p.window = w->window();
        p.window->installEventFilter(TheWatcher<HideWatch>());
    }
    Keep(std::move(p));
    PostDrain();
}

int ConsoleBusy::Waiting()
{
    return int(g_turns.queue.size()) + (g_turns.flight ? 1 : 0);
}

void ConsoleBusy::ProcessEvents()
{
    if (g_guard.depth > 0)
        return; // already inside: no deeper nesting
    if (!g_guard.busy) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    ++g_guard.depth;
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } catch (...) {
        --g_guard.depth;
        throw;
    }
    --g_guard.depth;
}

void ConnectWhenFree(QAbstractButton* button, std::function<void()> work)
{
    g_listed.works.removeAll(nullptr);
    g_listed.works.append(button);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, work = std::move(work)] {
        // Off while it waits its turn; on again when it runs or is called off.
        // Clicked during a wait, it takes the focus at its turn.
        const bool clickedInWait = ConsoleBusy::IsBusy();
        button->setEnabled(false);
        ConsoleBusy::RunWhenFree(
            button,
            [button, work, clickedInWait] {
                button->setEnabled(true);
                if (clickedInWait && (button->focusPolicy() & Qt::ClickFocus) && button->isVisible())
                    button->setFocus(Qt::MouseFocusReason);
                work();
            },
            [button] { button->setEnabled(true); });
    });
}

ConsolePollTimer::ConsolePollTimer(int intervalMs, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_hooks(std::move(hooks))
{
    m_timer->setInterval(intervalMs);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ConsolePollTimer::tick);
}

void ConsolePollTimer::start()
{
    m_timer->start();
}

bool ConsolePollTimer::isActive() const
{
    return m_timer->isActive();
}

void ConsolePollTimer::tick()
{
    m_timer->stop();
    const auto running = [this] { return !m_hooks.running || m_hooks.running(); };
    if (running()) {
        QObject* owner = parent();
        while (owner && !owner->isWidgetType())
            owner = owner->parent();
        ConsoleBusy busy(owner ? static_cast<QWidget*>(owner)->window() : nullptr, ConsoleBusy::Holder::Pass);
        if (busy) {
            ConsoleBusy::SetStoppable();
            try {
                if (m_hooks.pass)
                    m_hooks.pass();
            } catch (const KvError& e) {
                if (m_hooks.failed && !ConsoleBusy::StopRequested())
                    m_hooks.failed(e.message());
            } catch (const std::exception& e) {
                if (m_hooks.failed)
                    m_hooks.failed(QString::fromLocal8Bit(e.what()));
            }
        }
    }
    if (running()) {
        m_timer->start();
        return;
    }
    if (m_hooks.stopped)
        m_hooks.stopped();
}
