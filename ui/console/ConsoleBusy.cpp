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
};
QList<Deferred> g_work;                         // work waiting for the guard, in the order asked
std::deque<std::unique_ptr<Wsi::WindowSystemEvent>> g_input; // input waiting, in the order given
bool g_drainPosted = false;
bool g_pointerOpen = false; // a press went to an open widget: the rest of its gesture follows it
QList<int> g_openKeys;      // keys whose press went to an open widget or action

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

enum class Route { Now, Later };

Route RouteMouse(const Wsi::MouseEvent* m, bool waiting)
{
    if (m->buttonType == QEvent::MouseButtonPress) {
        QWidget* top = WidgetOf(m->window);
        QWidget* at = top ? top->childAt(m->localPos.toPoint()) : nullptr;
        if (IsOpen(at ? at : top)) {
            g_pointerOpen = m->buttons != Qt::NoButton;
            return Route::Now;
        }
    }
    if (!waiting && m->buttonType == QEvent::MouseMove && m->buttons == Qt::NoButton)
        return Route::Now; // the pointer moving over a window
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

// Where a window system's input event goes now: on to Qt, or to the input
// that waits for the guard.
Route RouteOf(const Wsi::WindowSystemEvent* e)
{
    if (e->type == Wsi::Enter || e->type == Wsi::Leave)
        return Route::Now;
    // The rest of a gesture whose press went to an open widget follows it.
    if (e->type == Wsi::Mouse && g_pointerOpen) {
        auto* m = static_cast<const Wsi::MouseEvent*>(e);
        if (m->buttonType == QEvent::MouseButtonRelease && m->buttons == Qt::NoButton)
            g_pointerOpen = false;
        return Route::Now;
    }
    if (e->type == Wsi::Key) {
        auto* k = static_cast<const Wsi::KeyEvent*>(e);
        if (k->keyType == QEvent::KeyRelease && g_openKeys.removeOne(k->key))
            return Route::Now;
    }
    if (g_busy && g_depth == 0)
        return Route::Now; // a box or dialog of the work itself
    const bool waiting = !g_input.empty();
    if (!g_busy)
        return waiting ? Route::Later : Route::Now; // behind the input that waits
    switch (e->type) {
    case Wsi::Mouse:
        return RouteMouse(static_cast<const Wsi::MouseEvent*>(e), waiting);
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

// A kept event whose window has been hidden meanwhile (a menu that had
// grabbed the pointer, then closed by a key kept before the click) goes where
// the window system would send it now: a pointer event to the window under
// the pointer, a key to the focus window.
void Retarget(Wsi::WindowSystemEvent* e)
{
    const auto hidden = [](const QWindow* w) { return w && !w->isVisible(); };
    if (e->type == Wsi::Mouse || e->type == Wsi::Wheel) {
        auto* p = static_cast<Wsi::PointerEvent*>(e);
        const QPointF global = e->type == Wsi::Mouse ? static_cast<Wsi::MouseEvent*>(e)->globalPos
                                                     : static_cast<Wsi::WheelEvent*>(e)->globalPos;
        QWindow* now = hidden(p->window) ? WindowAt(global.toPoint()) : nullptr;
        if (!now)
            return;
        p->window = now;
        const QPointF local = now->mapFromGlobal(global);
        if (e->type == Wsi::Mouse)
            static_cast<Wsi::MouseEvent*>(e)->localPos = local;
        else
            static_cast<Wsi::WheelEvent*>(e)->localPos = local;
    } else if (e->type == Wsi::Key) {
        auto* k = static_cast<Wsi::KeyEvent*>(e);
        if (hidden(k->window) && QGuiApplication::focusWindow())
            k->window = QGuiApplication::focusWindow();
    }
}

void PostDrain();

// The kept event handed back to Qt's queue and not yet taken from it.
const Wsi::WindowSystemEvent* g_inFlight = nullptr;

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
                    g_input.push_front(std::move(copy));
                    return true;
                }
            }
            PostDrain(); // the next once this one has gone its way
            return QWindowSystemEventHandler::sendEvent(e);
        }
        if ((e->type & Wsi::UserInputEvent) && RouteOf(e) == Route::Later) {
            if (std::unique_ptr<Wsi::WindowSystemEvent> copy = Copy(e)) {
                g_input.push_back(std::move(copy));
                if (!g_busy)
                    PostDrain();
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(e);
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

// The next waiting thing, first the input, then the work. A kept event goes
// back to the front of Qt's queue, to be taken as the window system's own
// (in the event loops that take input, a dialog it opens included); the next
// follows once Qt has taken it. A work item posts the next before it runs,
// so that a box or dialog it opens goes on with the rest.
void DrainOne()
{
    g_drainPosted = false;
    if (g_busy || g_inFlight)
        return; // the release of the guard, or the event in flight, posts the rest
    if (!g_input.empty()) {
        Retarget(g_input.front().get());
        g_inFlight = g_input.front().get();
        Wsi::windowSystemEventQueue.prepend(g_input.front().release());
        g_input.pop_front();
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(qApp->thread()))
            dispatcher->wakeUp();
        return;
    }
    if (!g_work.isEmpty()) {
        const Deferred d = g_work.takeFirst();
        PostDrain();
        if (d.context)
            Guarded(d.work); // what it raises is shown
    }
}

void PostDrain()
{
    if (g_drainPosted || g_inFlight || (g_input.empty() && g_work.isEmpty()) || !qApp)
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
            for (int i = 0; i < g_work.size();) {
                if (g_work[i].window != o) {
                    ++i;
                    continue;
                }
                const Deferred d = g_work.takeAt(i);
                if (d.calledOff)
                    d.calledOff();
            }
        return false;
    }
};

QObject* HideWatcher()
{
    static QPointer<HideWatch> watch;
    if (!watch)
        watch = new HideWatch;
    return watch;
}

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
    if (!g_busy && !g_inFlight && g_input.empty() && g_work.isEmpty()) {
        work();
        return;
    }
    QWidget* window = nullptr;
    if (auto* w = qobject_cast<QWidget*>(context); w && w->window()->isVisible()) {
        window = w->window();
        window->installEventFilter(HideWatcher());
    }
    g_work.append({context ? context : qApp, window, std::move(work), std::move(calledOff)});
    PostDrain();
}

int ConsoleBusy::Waiting()
{
    return int(g_input.size()) + (g_inFlight ? 1 : 0) + int(g_work.size());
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
        if (!ConsoleBusy::IsBusy() && ConsoleBusy::Waiting() == 0) {
            work();
            return;
        }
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
