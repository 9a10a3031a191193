#include "ConsoleBusy.h"

#include "common/Errors.h"
#include "common/FormHelpers.h"
#include "common/ProgramKind.h"
#include "controller/KVBind.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <memory>
#include <private/qguiapplication_p.h>
#include <private/qthread_p.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <utility>

namespace {

using Wsi = QWindowSystemInterfacePrivate;

bool g_busy = false;
bool g_stoppable = false;
bool g_stop = false;
int g_depth = 0;                 // ProcessEvents calls running
QPointer<QWidget> g_blocked;     // the window the work holding the guard blocks
QList<QPointer<QObject>> g_open; // widgets and actions that take input at once

struct Deferred {
    QPointer<QObject> context;
    QPointer<QWidget> window; // the shown window the work belongs to, if any
    std::function<void()> work;
    std::function<void()> calledOff;
    bool closed = false; // input given after it closes its window: called off at its turn
};
// One thing that waits for its turn: an input event kept for later (and
// whether its window was a popup then, a menu holding the pointer), or work
// asked for.
struct Pending {
    std::unique_ptr<Wsi::WindowSystemEvent> event; // null for work
    bool fromPopup = false;
    Deferred work;
};
// What waits, in the order given. Work that runs from the queue opens a
// frame of its own: what its boxes are given while it runs waits there and
// is handed on to them; the frames under it wait until it has ended.
struct Frame {
    std::deque<Pending> items;
    int loopLevel = 0; // event loops running when its work began
};

std::deque<Frame> g_frames(1);
int g_keepFrame = 0; // where input kept under the guard goes
bool g_drainPosted = false;

int LoopLevel()
{
    return QThreadData::get2(QThread::currentThread())->loopLevel;
}

int TopFrame()
{
    return int(g_frames.size()) - 1;
}

Frame& FrameAt(int i)
{
    return g_frames[std::clamp(i, 0, TopFrame())];
}

// The frame that input given now goes to when it waits.
int InputFrame()
{
    return g_busy ? std::min(g_keepFrame, TopFrame()) : TopFrame();
}

int CountWaiting()
{
    int n = 0;
    for (const Frame& f : g_frames)
        n += int(f.items.size());
    return n;
}

// Where the rest of a gesture goes: a press (a key, a touch) and everything
// up to its release go one way.
enum class Gesture { None, Open, Kept, Dropped };
QList<int> g_openKeys; // keys whose press went to an open widget or action

// The top-level widget a window of the window system shows.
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
    return g_blocked ? owner == g_blocked : !owner->isModal();
}

bool IsOpen(const QWidget* w)
{
    if (!w)
        return false;
    for (const QPointer<QObject>& open : g_open)
        if (auto* ow = qobject_cast<QWidget*>(open.data()); ow && (ow == w || ow->isAncestorOf(w)))
            return true;
    return false;
}

// A key press that is the shortcut of an open action of owner.
bool IsOpenShortcut(const Wsi::KeyEvent* k, const QWidget* owner)
{
    const QKeySequence pressed(QKeyCombination(k->modifiers & ~Qt::KeypadModifier, Qt::Key(k->key)));
    for (const QPointer<QObject>& open : g_open) {
        auto* a = qobject_cast<QAction*>(open.data());
        if (!a || !a->isEnabled() || !a->shortcuts().contains(pressed))
            continue;
        for (QObject* o : a->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->window() == owner)
                return true;
    }
    return false;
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
bool IsTypingKey(const Wsi::KeyEvent* k)
{
    if (k->modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false;
    switch (k->key) {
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
    if (k->unicode.isEmpty())
        return false;
    for (const QChar c : k->unicode)
        if (!c.isPrint())
            return false;
    return true;
}

// A copy of an input event, to be handed on later; nullptr for kinds that
// are not kept.
std::unique_ptr<Wsi::WindowSystemEvent> Copy(const Wsi::WindowSystemEvent* e)
{
    switch (e->type) {
    case Wsi::Mouse:
        return std::make_unique<Wsi::MouseEvent>(*static_cast<const Wsi::MouseEvent*>(e));
    case Wsi::Wheel:
        return std::make_unique<Wsi::WheelEvent>(*static_cast<const Wsi::WheelEvent*>(e));
    case Wsi::Key:
        return std::make_unique<Wsi::KeyEvent>(*static_cast<const Wsi::KeyEvent*>(e));
    case Wsi::Close:
        return std::make_unique<Wsi::CloseEvent>(*static_cast<const Wsi::CloseEvent*>(e));
    case Wsi::Touch:
        return std::make_unique<Wsi::TouchEvent>(*static_cast<const Wsi::TouchEvent*>(e));
    default:
        return nullptr;
    }
}

enum class Route { Now, Later, Drop };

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

bool IsPress(const Wsi::MouseEvent* m)
{
    return m->buttonType == QEvent::MouseButtonPress || m->buttonType == QEvent::MouseButtonDblClick;
}

bool EndsGesture(const Wsi::MouseEvent* m)
{
    return m->buttonType == QEvent::MouseButtonRelease && m->buttons == Qt::NoButton;
}

bool EndsTouch(const Wsi::TouchEvent* t)
{
    return t->touchType == QEvent::TouchEnd || t->touchType == QEvent::TouchCancel;
}

// A press on a control that is off goes nowhere when nothing given before
// it waits: the operator saw it off and nothing could turn it on. Behind
// input or work that waits it waits too, and is judged at its turn.
Route RouteMouse(const Wsi::MouseEvent* m, bool waiting)
{
    if (IsPress(m)) {
        QWidget* at = WidgetAt(m->window, m->globalPos);
        if (IsOpen(at))
            return Route::Now;
        if (!waiting && at && !at->isEnabled())
            return Route::Drop;
    }
    if (!waiting && m->buttonType == QEvent::MouseMove && m->buttons == Qt::NoButton)
        return Route::Now; // the pointer moving over a window
    return Route::Later;
}

QWidget* TouchedWidget(const Wsi::TouchEvent* t)
{
    return t->points.isEmpty() ? nullptr : WidgetAt(t->window, t->points.first().globalPosition());
}

Route RouteTouch(const Wsi::TouchEvent* t, bool waiting)
{
    if (t->touchType == QEvent::TouchBegin) {
        QWidget* at = TouchedWidget(t);
        if (IsOpen(at))
            return Route::Now;
        if (!waiting && at && !at->isEnabled())
            return Route::Drop;
    }
    return Route::Later;
}

Route RouteKey(const Wsi::KeyEvent* k, bool waiting)
{
    QWidget* top = WidgetOf(k->window ? k->window.data() : QGuiApplication::focusWindow());
    if (!top)
        return waiting ? Route::Later : Route::Now;
    QWidget* owner = OwningWindow(top);
    QWidget* target = KeyTarget(top);
    if (k->keyType == QEvent::KeyPress && (IsOpen(target) || IsOpenShortcut(k, owner))) {
        g_openKeys.append(k->key);
        return Route::Now;
    }
    if (!waiting && !Blocks(owner) && IsTextField(target) && IsTypingKey(k))
        return Route::Now;
    return Route::Later;
}

// Where a new gesture or key goes, by the state of the guard.
Route RouteByGuard(const Wsi::WindowSystemEvent* e)
{
    if (g_busy && g_depth == 0)
        return Route::Now; // a box or dialog of the work itself
    const bool waiting = !FrameAt(InputFrame()).items.empty();
    if (!g_busy)
        return waiting ? Route::Later : Route::Now; // behind what waits
    switch (e->type) {
    case Wsi::Mouse:
        return RouteMouse(static_cast<const Wsi::MouseEvent*>(e), waiting);
    case Wsi::Touch:
        return RouteTouch(static_cast<const Wsi::TouchEvent*>(e), waiting);
    case Wsi::Key: {
        auto* k = static_cast<const Wsi::KeyEvent*>(e);
        if (k->keyType != QEvent::KeyPress && k->keyType != QEvent::KeyRelease)
            return Route::Now; // a step of a key already handed on
        return RouteKey(k, waiting);
    }
    default:
        return Route::Later;
    }
}

// Where the rest of a gesture goes, and the frame it waits in when kept.
struct GestureWay {
    Gesture way = Gesture::None;
    int frame = 0;
};
GestureWay g_mouse; // the pointer's buttons, from a press to the release of the last
GestureWay g_touch; // a touch, from its beginning to its end
struct KeptKey {
    int key;
    int frame;
};
QList<KeptKey> g_keptKeys; // keys whose press was kept

GestureWay GestureOf(Route r, bool open)
{
    if (r == Route::Drop)
        return {Gesture::Dropped, 0};
    if (r == Route::Later)
        return {Gesture::Kept, InputFrame()};
    return {open ? Gesture::Open : Gesture::None, 0};
}

struct Routed {
    Route route;
    int frame = 0; // where it waits, when it does
};

Routed RouteOfGesture(const GestureWay& g)
{
    return {g.way == Gesture::Open ? Route::Now : g.way == Gesture::Kept ? Route::Later : Route::Drop, g.frame};
}

// Where a window system's input event goes now: on to Qt, to the input
// that waits for the guard (and in which frame), or nowhere. A press and
// what follows it up to its release go the same way, and wait in one frame,
// so no control stays down and no click is split by input handed on between
// its press and its release.
Routed RouteOf(const Wsi::WindowSystemEvent* e)
{
    if (e->type == Wsi::Enter || e->type == Wsi::Leave)
        return {Route::Now};
    if (e->type == Wsi::Mouse) {
        auto* m = static_cast<const Wsi::MouseEvent*>(e);
        if (g_mouse.way != Gesture::None) {
            const Routed r = RouteOfGesture(g_mouse);
            if (EndsGesture(m))
                g_mouse = {};
            return r;
        }
        const Route r = RouteByGuard(e);
        if (IsPress(m) && m->buttons != Qt::NoButton)
            g_mouse = GestureOf(r, r == Route::Now && g_busy && g_depth > 0);
        return {r, InputFrame()};
    }
    if (e->type == Wsi::Touch) {
        auto* t = static_cast<const Wsi::TouchEvent*>(e);
        if (g_touch.way != Gesture::None) {
            const Routed r = RouteOfGesture(g_touch);
            if (EndsTouch(t))
                g_touch = {};
            return r;
        }
        const Route r = RouteByGuard(e);
        if (t->touchType == QEvent::TouchBegin)
            g_touch = GestureOf(r, r == Route::Now && g_busy && g_depth > 0);
        return {r, InputFrame()};
    }
    if (e->type == Wsi::Key) {
        auto* k = static_cast<const Wsi::KeyEvent*>(e);
        const auto kept = std::find_if(g_keptKeys.begin(), g_keptKeys.end(), [k](const KeptKey& kk) { return kk.key == k->key; });
        if (k->keyType == QEvent::KeyRelease) {
            if (g_openKeys.removeOne(k->key))
                return {Route::Now};
            if (kept != g_keptKeys.end()) {
                const int frame = kept->frame;
                g_keptKeys.erase(kept);
                return {Route::Later, frame};
            }
        }
        const Route r = RouteByGuard(e);
        if (k->keyType == QEvent::KeyPress && !k->repeat && r == Route::Later && kept == g_keptKeys.end())
            g_keptKeys.append({k->key, InputFrame()});
        return {r, InputFrame()};
    }
    return {RouteByGuard(e), InputFrame()};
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

bool ShownWindow(const QWindow* w)
{
    return w && w->isVisible();
}

// A kept event goes where the window system would send it when it is handed
// on. A key goes to the focus window then (a dialog or the lock window that
// kept input opened meanwhile included), or to the modal window that blocks
// it. A pointer event whose window has closed meanwhile goes nowhere, unless
// that window was a popup holding the pointer (a menu closed by a key kept
// before the click): then it goes to the window under the pointer. Whether
// the event is still to be handed on.
bool Retarget(Pending& kept)
{
    Wsi::WindowSystemEvent* e = kept.event.get();
    if (e->type == Wsi::Mouse || e->type == Wsi::Wheel || e->type == Wsi::Touch) {
        auto* p = static_cast<Wsi::PointerEvent*>(e);
        if (ShownWindow(p->window))
            return true;
        if (!kept.fromPopup || e->type == Wsi::Touch)
            return false;
        const QPointF global = e->type == Wsi::Mouse ? static_cast<Wsi::MouseEvent*>(e)->globalPos
                                                     : static_cast<Wsi::WheelEvent*>(e)->globalPos;
        QWindow* now = WindowAt(global.toPoint());
        if (!now)
            return false;
        p->window = now;
        const QPointF local = now->mapFromGlobal(global);
        if (e->type == Wsi::Mouse)
            static_cast<Wsi::MouseEvent*>(e)->localPos = local;
        else
            static_cast<Wsi::WheelEvent*>(e)->localPos = local;
        return true;
    }
    if (e->type == Wsi::Key) {
        auto* k = static_cast<Wsi::KeyEvent*>(e);
        QWindow* focus = QGuiApplication::focusWindow();
        if (focus && QGuiApplicationPrivate::instance()->isWindowBlocked(focus))
            focus = QGuiApplication::modalWindow();
        if (focus)
            k->window = focus;
        return true;
    }
    if (e->type == Wsi::Close)
        return ShownWindow(static_cast<Wsi::CloseEvent*>(e)->window);
    return true;
}

// A kept press is judged when its turn comes: one on a control that is off
// then goes nowhere, with the rest of its gesture.
bool g_droppingMouse = false;
bool g_droppingTouch = false;

// Work running in its turn, or kept input being handed on.
int g_inTurn = 0;

// Controls that were off when a press on them was kept and have been turned
// on out of turn since, by input that acted at once ("停止") or by a pass:
// in the state that the input before the press left they are still off.
QList<QPointer<QWidget>> g_onOutOfTurn;

class EnableWatch final : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange && g_inTurn == 0) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isEnabled() && !g_onOutOfTurn.contains(w))
                g_onOutOfTurn.append(w);
        }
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

// The widget a press (or the beginning of a touch) is on; else nullptr.
QWidget* PressedWidget(const Wsi::WindowSystemEvent* e)
{
    if (e->type == Wsi::Mouse) {
        auto* m = static_cast<const Wsi::MouseEvent*>(e);
        return IsPress(m) && m->buttons != Qt::NoButton ? WidgetAt(m->window, m->globalPos) : nullptr;
    }
    if (e->type == Wsi::Touch) {
        auto* t = static_cast<const Wsi::TouchEvent*>(e);
        return t->touchType == QEvent::TouchBegin ? TouchedWidget(t) : nullptr;
    }
    return nullptr;
}

// A press kept on a control that is off: whether it is turned on out of
// turn is watched from now on.
void WatchOffPress(const Wsi::WindowSystemEvent* e)
{
    QWidget* at = PressedWidget(e);
    if (!at || at->isEnabled())
        return;
    g_onOutOfTurn.removeAll(at);
    g_onOutOfTurn.removeAll(nullptr);
    at->installEventFilter(TheWatcher<EnableWatch>());
}

bool DroppedAtItsTurn(const Wsi::WindowSystemEvent* e)
{
    bool* dropping = e->type == Wsi::Mouse ? &g_droppingMouse : e->type == Wsi::Touch ? &g_droppingTouch : nullptr;
    if (!dropping)
        return false;
    if (QWidget* at = PressedWidget(e); !*dropping && at && !IsOpen(at))
        *dropping = !at->isEnabled() || g_onOutOfTurn.removeAll(at) > 0;
    const bool drop = *dropping;
    if (e->type == Wsi::Mouse ? EndsGesture(static_cast<const Wsi::MouseEvent*>(e))
                              : EndsTouch(static_cast<const Wsi::TouchEvent*>(e)))
        *dropping = false;
    return drop;
}

bool IsPopupWindow(const QWindow* w)
{
    return w && (w->type() == Qt::Popup || w->type() == Qt::ToolTip);
}

Pending Keep(const Wsi::WindowSystemEvent* e, std::unique_ptr<Wsi::WindowSystemEvent> copy)
{
    QWindow* w = e->type == Wsi::Mouse || e->type == Wsi::Wheel || e->type == Wsi::Touch
                     ? static_cast<const Wsi::PointerEvent*>(e)->window.data()
                     : nullptr;
    return {std::move(copy), IsPopupWindow(w), {}};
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

// The window that input closes when it is handed on: a click on its
// 取消 (关闭, 退出), Esc in a dialog, the title bar's close; else nullptr.
QWidget* WindowClosedBy(const Wsi::WindowSystemEvent* e)
{
    if (e->type == Wsi::Close)
        return WidgetOf(static_cast<const Wsi::CloseEvent*>(e)->window);
    if (e->type == Wsi::Key) {
        auto* k = static_cast<const Wsi::KeyEvent*>(e);
        if (k->keyType != QEvent::KeyPress || k->key != Qt::Key_Escape || (k->modifiers & ~Qt::KeypadModifier))
            return nullptr;
        QWidget* top = WidgetOf(k->window ? k->window.data() : QGuiApplication::focusWindow());
        return top && top->inherits("QDialog") ? top : nullptr;
    }
    if (e->type == Wsi::Mouse) {
        auto* m = static_cast<const Wsi::MouseEvent*>(e);
        if (m->buttonType != QEvent::MouseButtonPress || m->button != Qt::LeftButton)
            return nullptr;
        QWidget* at = WidgetAt(m->window, m->globalPos);
        for (QWidget* w = at; w && !w->isWindow(); w = w->parentWidget())
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                return b->isEnabled() && IsClosingCaption(b->text()) ? b->window() : nullptr;
    }
    return nullptr;
}

// Work that waits on behalf of window is called off at its turn: input given
// after it closes the window.
void CloseWorkOf(const QObject* window)
{
    for (Frame& f : g_frames)
        for (Pending& p : f.items)
            if (!p.event && p.work.window == window)
                p.work.closed = true;
}

// Work that waits on behalf of window is called off.
void CallOffWorkOf(const QObject* window)
{
    QList<Deferred> off;
    for (Frame& f : g_frames)
        for (auto it = f.items.begin(); it != f.items.end();) {
            if (!it->event && it->work.window == window) {
                off << std::move(it->work);
                it = f.items.erase(it);
            } else {
                ++it;
            }
        }
    for (const Deferred& d : off)
        if (d.calledOff)
            d.calledOff();
}

void PostDrain();

// The kept event handed back to Qt's queue and not yet taken from it, and
// the frame it came from.
const Wsi::WindowSystemEvent* g_inFlight = nullptr;
bool g_inFlightFromPopup = false;
int g_inFlightFrame = 0;
// The event loop level at which a kept event is being handed on: work it
// asks for takes its turn there and then.
int g_handingOnLevel = -1;

bool HandingOn()
{
    return g_handingOnLevel >= 0 && g_handingOnLevel == LoopLevel();
}

// A window that kept input opens is given the input that follows once it is
// shown and has the focus, as if the operator had waited for it: the windows
// shown before each kept event is handed on, and how long the next waits
// for a window it opened.
QList<QPointer<QWindow>> g_shownBefore;
bool g_watchOpened = false;
QDeadlineTimer g_focusDeadline;
constexpr int kFocusWaitMs = 3000;

void NoteShownWindows()
{
    g_shownBefore.clear();
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            g_shownBefore.append(w);
    g_watchOpened = true;
    g_focusDeadline = QDeadlineTimer(kFocusWaitMs);
}

// A window shown since the last kept event was handed on that is to get the
// focus and has not got it yet.
QWindow* OpenedWithoutFocus()
{
    if (!g_watchOpened)
        return nullptr;
    QWindow* opened = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible() || IsPopupWindow(w) || (w->flags() & Qt::WindowDoesNotAcceptFocus)
            || g_shownBefore.contains(w))
            continue;
        if (QWidget* top = WidgetOf(w); top && top->testAttribute(Qt::WA_ShowWithoutActivating))
            continue;
        if (!opened || w->modality() != Qt::NonModal)
            opened = w;
    }
    if (!opened || QGuiApplication::focusWindow() == opened || g_focusDeadline.hasExpired()) {
        g_watchOpened = false;
        return nullptr;
    }
    return opened;
}

// Sees every event of the window system before Qt does.
class InputHandler final : public QWindowSystemEventHandler {
public:
    bool sendEvent(Wsi::WindowSystemEvent* e) override
    {
        if (e == g_inFlight) {
            g_inFlight = nullptr;
            if (g_busy && g_depth > 0) {
                // Taken inside a wait that began before Qt got to it: kept again, first.
                if (std::unique_ptr<Wsi::WindowSystemEvent> copy = Copy(e)) {
                    FrameAt(g_inFlightFrame).items.push_front({std::move(copy), g_inFlightFromPopup, {}});
                    return true;
                }
            }
            NoteShownWindows();
            PostDrain(); // the next once this one has gone its way
            const int level = std::exchange(g_handingOnLevel, LoopLevel());
            ++g_inTurn;
            const bool sent = QWindowSystemEventHandler::sendEvent(e);
            --g_inTurn;
            g_handingOnLevel = level;
            return sent;
        }
        if (!(e->type & Wsi::UserInputEvent))
            return QWindowSystemEventHandler::sendEvent(e);
        const Gesture mouseBefore = g_mouse.way, touchBefore = g_touch.way;
        const Routed routed = RouteOf(e);
        if (routed.route == Route::Drop)
            return true;
        if (routed.route == Route::Later) {
            if (std::unique_ptr<Wsi::WindowSystemEvent> copy = Copy(e)) {
                // Closing a window calls off the work that waits for it,
                // also when given after the click that asked for it.
                if (QWidget* closed = WindowClosedBy(e))
                    CloseWorkOf(closed);
                WatchOffPress(e);
                FrameAt(routed.frame).items.push_back(Keep(e, std::move(copy)));
                if (!g_busy)
                    PostDrain();
                return true;
            }
        }
        const bool openEnded = (mouseBefore == Gesture::Open && g_mouse.way == Gesture::None)
                               || (touchBefore == Gesture::Open && g_touch.way == Gesture::None);
        const int level = std::exchange(g_handingOnLevel, -1);
        const bool sent = QWindowSystemEventHandler::sendEvent(e);
        g_handingOnLevel = level;
        if (openEnded && !g_busy)
            PostDrain(); // the input kept behind the gesture
        return sent;
    }
};

InputHandler& Handler()
{
    static InputHandler handler;
    static const bool installed = [] {
        Wsi::installWindowSystemEventHandler(&handler);
        return true;
    }();
    Q_UNUSED(installed);
    return handler;
}

// Runs work asked for in its turn, in a frame of its own: what is given
// meanwhile for its boxes goes to them, what waited before waits until it
// has ended, boxes included.
void RunWork(const std::function<void()>& work)
{
    Frame frame;
    frame.loopLevel = LoopLevel();
    g_frames.push_back(std::move(frame));
    const int level = std::exchange(g_handingOnLevel, -1);
    ++g_inTurn;
    struct Unwind {
        int level;
        ~Unwind()
        {
            --g_inTurn;
            g_handingOnLevel = level;
            // What its boxes were given and did not take waits on, in the order given.
            Frame done = std::move(g_frames.back());
            g_frames.pop_back();
            for (Pending& p : done.items)
                g_frames.back().items.push_back(std::move(p));
            g_watchOpened = false;
            PostDrain();
        }
    } unwind{level};
    Guarded(work); // what it raises is shown
}

void DrainOne();

void DrainSoon()
{
    if (g_drainPosted)
        return;
    g_drainPosted = true;
    QTimer::singleShot(10, qApp, &DrainOne);
}

// The next thing waiting in the innermost frame, in the order given. A kept
// event goes back to the front of Qt's queue, to be taken as the window
// system's own (in the event loops that take input, a dialog it opens
// included); the next follows once Qt has taken it, and once a window it
// opened has the focus. Work runs in its turn, and the next waits until it
// has ended. No kept input goes between the press and the release of a
// gesture that went on at once ("停止" pressed during a wait).
void DrainOne()
{
    g_drainPosted = false;
    if (g_busy || g_inFlight)
        return; // the release of the guard, or the event in flight, posts the rest
    if (g_mouse.way == Gesture::Open || g_touch.way == Gesture::Open)
        return; // its release posts the rest
    std::deque<Pending>& items = g_frames.back().items;
    if (items.empty())
        return;
    if (items.front().event) {
        if (OpenedWithoutFocus()) {
            DrainSoon();
            return;
        }
        Pending kept = std::move(items.front());
        items.pop_front();
        if (!Retarget(kept) || DroppedAtItsTurn(kept.event.get())) {
            PostDrain();
            return;
        }
        g_inFlight = kept.event.get();
        g_inFlightFromPopup = kept.fromPopup;
        g_inFlightFrame = TopFrame();
        Wsi::windowSystemEventQueue.prepend(kept.event.release());
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(qApp->thread()))
            dispatcher->wakeUp();
        return;
    }
    const Deferred d = std::move(items.front().work);
    items.pop_front();
    if (d.context && !d.closed) {
        RunWork(d.work);
        return;
    }
    if (d.context && d.calledOff)
        d.calledOff();
    PostDrain();
}

void PostDrain()
{
    if (g_drainPosted || g_inFlight || g_frames.back().items.empty() || !qApp)
        return;
    g_drainPosted = true;
    QMetaObject::invokeMethod(qApp, &DrainOne, Qt::QueuedConnection);
}

// Closing a window calls off the work that waits for the guard on its behalf.
class HideWatch final : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Hide && !e->spontaneous())
            CallOffWorkOf(o);
        return false;
    }
};

// The controller wait hook while the guard is held.
void WhileWaiting()
{
    ConsoleBusy::ProcessEvents();
    if (g_stop && g_stoppable)
        throw KVBindStopped(EditionText("操作已停止", "Stopped"));
}

} // namespace

ConsoleBusy::ConsoleBusy(QWidget* window)
{
    if (!g_busy) {
        Handler();
        if (!window)
            window = QApplication::activeModalWidget();
        if (!window)
            window = QApplication::activeWindow();
        g_blocked = window ? window->window() : nullptr;
        // Input kept under the guard of running work's own steps waits until
        // the work has ended; under a pass that ticks in one of its boxes it
        // is for that box.
        const int top = TopFrame();
        g_keepFrame = top > 0 && LoopLevel() <= g_frames.back().loopLevel ? top - 1 : top;
        g_busy = true;
        g_stoppable = false;
        g_stop = false;
        m_held = true;
        SetKVBindWaitHook(&WhileWaiting);
    }
}

ConsoleBusy::~ConsoleBusy()
{
    if (m_held) {
        SetKVBindWaitHook({});
        g_busy = false;
        g_stoppable = false;
        g_stop = false;
        g_blocked = nullptr;
        PostDrain();
    }
}

bool ConsoleBusy::IsBusy()
{
    return g_busy;
}

void ConsoleBusy::SetStoppable()
{
    if (g_busy)
        g_stoppable = true;
}

void ConsoleBusy::RequestStop()
{
    if (g_busy && g_stoppable)
        g_stop = true;
}

bool ConsoleBusy::StopRequested()
{
    return g_busy && g_stop;
}

void ConsoleBusy::AcceptInputWhileBusy(QObject* widgetOrAction)
{
    g_open.removeAll(nullptr);
    if (widgetOrAction && !g_open.contains(widgetOrAction))
        g_open.append(widgetOrAction);
}

void ConsoleBusy::RunWhenFree(QObject* context, std::function<void()> work, std::function<void()> calledOff)
{
    // Free, and nothing given before waits (or this is the turn of the input
    // that asked for it).
    if (!g_busy && (HandingOn() || (!g_inFlight && g_frames.back().items.empty()))) {
        RunWork(work);
        return;
    }
    QWidget* window = nullptr;
    if (auto* w = qobject_cast<QWidget*>(context); w && w->window()->isVisible()) {
        window = w->window();
        window->installEventFilter(TheWatcher<HideWatch>());
    }
    FrameAt(InputFrame()).items.push_back({nullptr, false, {context ? context : qApp, window, std::move(work), std::move(calledOff)}});
    PostDrain();
}

int ConsoleBusy::Waiting()
{
    return CountWaiting() + (g_inFlight ? 1 : 0);
}

void ConsoleBusy::ProcessEvents()
{
    if (g_depth > 0)
        return; // already inside: no deeper nesting
    if (!g_busy) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    ++g_depth;
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } catch (...) {
        --g_depth;
        throw;
    }
    --g_depth;
}

void ConnectWhenFree(QAbstractButton* button, std::function<void()> work)
{
    ConsoleBusy::AcceptInputWhileBusy(button);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, work = std::move(work)] {
        // Off while it waits its turn; on again when it runs or is called off.
        button->setEnabled(false);
        ConsoleBusy::RunWhenFree(
            button,
            [button, work] {
                button->setEnabled(true);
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
        ConsoleBusy busy(owner ? static_cast<QWidget*>(owner)->window() : nullptr);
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
