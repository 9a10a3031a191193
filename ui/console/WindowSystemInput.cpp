/*
 * Gives the console a hook into Qt's private window-system event queue: it sees each raw input
 * event before Qt delivers it, reads its fields through Event, can keep a heap copy as a Copy, and
 * can later put that copy back at the front of the queue. InstallHandler installs one process-wide
 * Handler, which passes each event to the callback in g_handler and returns the callback's answer
 * to Qt in place of Qt's own delivery. So an event the callback wants delivered at once must go
 * through Deliver. Event and Copy hold untyped pointers so that the header needs no private Qt
 * headers, and the accessors here cast them back after reading the type tag. The remaining
 * functions report focus management, nested event loops and modal blocking.
 */
#include "WindowSystemInput.h"

#include "WindowManagerCheck.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <private/qguiapplication_p.h>
#include <private/qthread_p.h>
#include <qpa/qwindowsysteminterface_p.h>

// Qt's private API changes between minor versions without notice: this file
// is checked against each one before it is built with it.
#if QT_VERSION < QT_VERSION_CHECK(6, 4, 0) || QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#error "WindowSystemInput.cpp rests on Qt 6.4's private window-system API; check it against this Qt version and widen the version check"
#endif

namespace wsinput {

namespace {

using Wsi = QWindowSystemInterfacePrivate;

// Reads an opaque pointer as the common base, whose type tag every accessor checks before it casts
// any further. The pointer must come from Qt's queue or from a Copy.
const Wsi::WindowSystemEvent* Of(const void* e)
{
    return static_cast<const Wsi::WindowSystemEvent*>(e);
}

// Downcasts to one concrete event struct. Callers check the type tag first, because a cast to the
// wrong struct reads unrelated fields.
template <class T>
const T* As(const void* e)
{
    return static_cast<const T*>(Of(e));
}

// A pointer event sent to another window at the same point of the screen.
template <class Pointer>
void MovePointer(Pointer* p, QWindow* window)
{
    // The window changes but the global point stays the same.
    p->window = window;
    // The local point is recomputed in the new window's coordinates. For example, global (500,300)
    // over a window whose origin is at (400,200) becomes local (100,100).
    p->localPos = window->mapFromGlobal(p->globalPos);
}

// The callback that Handler consults. While it is empty, every event takes Qt's default path.
std::function<bool(const Event&)> g_handler;

class Handler final : public QWindowSystemEventHandler {
public:
    // Qt calls this once for each queued window-system event. The Event passed on is a non-owning
    // view, and the callback's bool is what Qt receives as the delivery result.
    bool sendEvent(Wsi::WindowSystemEvent* e) override
    {
        return g_handler ? g_handler(Event(e)) : QWindowSystemEventHandler::sendEvent(e);
    }
    // Calls the base class directly, so that Deliver, when called from inside the callback, does
    // not reach g_handler again.
    bool deliver(Wsi::WindowSystemEvent* e) { return QWindowSystemEventHandler::sendEvent(e); }
};

// A function-local static: it is created on first use and lives for the whole process, which it
// must, since Qt keeps a pointer to it once it is installed.
Handler& TheHandler()
{
    static Handler handler;
    return handler;
}

} // namespace

// Maps Qt's private type tag onto the public Kind. Enter and Leave share one kind, and every type
// not listed here becomes Other.
Kind Event::kind() const
{
    switch (Of(m_event)->type) {
    case Wsi::Mouse:
        return Kind::Mouse;
    case Wsi::Wheel:
        return Kind::Wheel;
    case Wsi::Key:
        return Kind::Key;
    case Wsi::Touch:
        return Kind::Touch;
    case Wsi::Close:
        return Kind::Close;
    case Wsi::Enter:
    case Wsi::Leave:
        return Kind::EnterLeave;
    default:
        return Kind::Other;
    }
}

// Tests a flag bit in the type value instead of a list of types, so it can be true for an event
// that kind() reports as Other.
bool Event::isUserInput() const
{
    return Of(m_event)->type & Wsi::UserInputEvent;
}

// Mouse, wheel, key and touch events share the UserEvent base that holds the window. Close events
// hold their own window. Every other kind gives null here.
QWindow* Event::window() const
{
    switch (kind()) {
    case Kind::Mouse:
    case Kind::Wheel:
    case Kind::Key:
    case Kind::Touch:
        return As<Wsi::UserEvent>(m_event)->window;
    case Kind::Close:
        return As<Wsi::CloseEvent>(m_event)->window;
    default:
        return nullptr;
    }
}

QEvent::Type Event::mouseType() const
{
    return kind() == Kind::Mouse ? As<Wsi::MouseEvent>(m_event)->buttonType : QEvent::None;
}

Qt::MouseButton Event::button() const
{
    return kind() == Kind::Mouse ? As<Wsi::MouseEvent>(m_event)->button : Qt::NoButton;
}

Qt::MouseButtons Event::buttons() const
{
    return kind() == Kind::Mouse ? As<Wsi::MouseEvent>(m_event)->buttons : Qt::MouseButtons();
}

// Lets callers tell a real position apart from the default point that globalPos returns for kinds
// without one, including a touch event that has no points.
bool Event::hasPoint() const
{
    const Kind k = kind();
    return k == Kind::Mouse || k == Kind::Wheel || (k == Kind::Touch && !As<Wsi::TouchEvent>(m_event)->points.isEmpty());
}

// A touch event reports its first point only. Any later fingers are not visible through this
// accessor.
QPointF Event::globalPos() const
{
    switch (kind()) {
    case Kind::Mouse:
        return As<Wsi::MouseEvent>(m_event)->globalPos;
    case Kind::Wheel:
        return As<Wsi::WheelEvent>(m_event)->globalPos;
    case Kind::Touch: {
        const auto& points = As<Wsi::TouchEvent>(m_event)->points;
        return points.isEmpty() ? QPointF() : points.first().globalPosition();
    }
    default:
        return {};
    }
}

QEvent::Type Event::touchType() const
{
    return kind() == Kind::Touch ? As<Wsi::TouchEvent>(m_event)->touchType : QEvent::None;
}

QEvent::Type Event::keyType() const
{
    return kind() == Kind::Key ? As<Wsi::KeyEvent>(m_event)->keyType : QEvent::None;
}

int Event::key() const
{
    return kind() == Kind::Key ? As<Wsi::KeyEvent>(m_event)->key : 0;
}

// The four input kinds share the InputEvent base that carries the modifiers, so one cast serves
// all of them.
Qt::KeyboardModifiers Event::modifiers() const
{
    const Kind k = kind();
    return k == Kind::Mouse || k == Kind::Wheel || k == Kind::Key || k == Kind::Touch
               ? As<Wsi::InputEvent>(m_event)->modifiers
               : Qt::KeyboardModifiers();
}

QString Event::text() const
{
    return kind() == Kind::Key ? As<Wsi::KeyEvent>(m_event)->unicode : QString();
}

bool Event::isAutoRepeat() const
{
    return kind() == Kind::Key && As<Wsi::KeyEvent>(m_event)->repeat;
}

// Deletes through the base pointer. After handOn, m_event is null, so this deletes nothing and
// Qt's queue owns the event.
Copy::~Copy()
{
    delete static_cast<Wsi::WindowSystemEvent*>(m_event);
}

// Only key, mouse and wheel copies are retargeted. Close, touch and other copies return early,
// before their flags are touched.
void Copy::moveTo(QWindow* window)
{
    auto* e = static_cast<Wsi::WindowSystemEvent*>(m_event);
    switch (e->type) {
    case Wsi::Key:
        static_cast<Wsi::KeyEvent*>(e)->window = window;
        break;
    case Wsi::Mouse:
        MovePointer(static_cast<Wsi::MouseEvent*>(e), window);
        break;
    case Wsi::Wheel:
        MovePointer(static_cast<Wsi::WheelEvent*>(e), window);
        break;
    default:
        return;
    }
    // Qt sends an event given without a window to the focus window of the
    // moment it is taken: one moved is for the window it was moved to.
    if (window)
        e->flags &= ~Wsi::WindowSystemEvent::NullWindow;
}

// std::exchange gives up ownership before the prepend, so the destructor cannot free what the
// queue now holds. Prepending puts the copy ahead of events that arrived while it was kept, and
// waking the GUI thread's dispatcher makes an idle loop take it without waiting for new input. The
// returned address serves only as a token for Event::is.
const void* Copy::handOn()
{
    void* e = std::exchange(m_event, nullptr);
    Wsi::windowSystemEventQueue.prepend(static_cast<Wsi::WindowSystemEvent*>(e));
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(qApp->thread()))
        dispatcher->wakeUp();
    return e;
}

// Each kept type is copied through its own struct's copy constructor, so that fields of the
// derived struct, such as touch points and key text, are copied too. Any other type gives nullptr.
std::unique_ptr<Copy> CopyOf(const Event& e)
{
    const void* raw = e.raw();
    Wsi::WindowSystemEvent* copy = nullptr;
    switch (Of(raw)->type) {
    case Wsi::Mouse:
        copy = new Wsi::MouseEvent(*As<Wsi::MouseEvent>(raw));
        break;
    case Wsi::Wheel:
        copy = new Wsi::WheelEvent(*As<Wsi::WheelEvent>(raw));
        break;
    case Wsi::Key:
        copy = new Wsi::KeyEvent(*As<Wsi::KeyEvent>(raw));
        break;
    case Wsi::Close:
        copy = new Wsi::CloseEvent(*As<Wsi::CloseEvent>(raw));
        break;
    case Wsi::Touch:
        copy = new Wsi::TouchEvent(*As<Wsi::TouchEvent>(raw));
        break;
    default:
        return nullptr;
    }
    return std::unique_ptr<Copy>(new Copy(copy));
}

// Each call replaces the callback. The static initializer runs once, so Qt receives the handler a
// single time however often this is called. An empty function sends events back to Qt's default
// path without uninstalling anything.
void InstallHandler(std::function<bool(const Event&)> handler)
{
    g_handler = std::move(handler);
    static const bool installed = [] {
        Wsi::installWindowSystemEventHandler(&TheHandler());
        return true;
    }();
    Q_UNUSED(installed);
}

// The const_cast exists only because Qt's API takes a non-const pointer. The event stays with
// whoever held it, which during the callback is Qt's queue.
bool Deliver(const Event& e)
{
    return TheHandler().deliver(static_cast<Wsi::WindowSystemEvent*>(const_cast<void*>(e.raw())));
}

bool EventsQueued()
{
    return QWindowSystemInterface::windowSystemEventsQueued() > 0;
}

// Offscreen and minimal platforms give false, any platform other than xcb gives true, and xcb
// gives the cached answer from the X server.
bool ManagesFocus()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    if (platform != QLatin1String("xcb"))
        return true; // a compositor (Wayland) manages the focus itself
    // Two or three round trips to the X server: the guard asks at each kept
    // key behind a close, so the answer is kept for 500 ms (a window manager
    // that starts or stops is seen that much later).
    static QElapsedTimer asked;
    static bool runs = false;
    // Asks again on the first call, or once 500 ms have passed since the last query. For example,
    // if it asked at t=0, a call at t=300 reuses the answer and a call at t=600 asks again.
    if (!asked.isValid() || asked.hasExpired(500)) {
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        runs = WindowManagerAnnounced(x11 ? x11->connection() : nullptr);
        asked.start();
    }
    return runs;
}

// Reads the loop depth of whichever thread calls it, from Qt's private per-thread data.
int EventLoopLevel()
{
    return QThreadData::get2(QThread::currentThread())->loopLevel;
}

// A null window gives false without asking Qt.
bool IsBlocked(QWindow* window)
{
    return window && QGuiApplicationPrivate::instance()->isWindowBlocked(window);
}

} // namespace wsinput
