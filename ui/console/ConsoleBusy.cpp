#include "ConsoleBusy.h"

#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "controller/KVBind.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace {

bool g_busy = false;
bool g_stoppable = false;
bool g_stop = false;
int g_depth = 0;                 // ProcessEvents calls running
QPointer<QWidget> g_blocked;     // the window the work holding the guard blocks
QList<QPointer<QObject>> g_open; // widgets and actions that take input while the guard is held

struct Deferred {
    QPointer<QObject> context;
    std::function<void()> work;
};
QList<Deferred> g_deferred; // work waiting for the guard, in the order asked

bool IsInput(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        return false; // pointer position only
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return e->isInputEvent();
    }
}

// The widget a shortcut or action acts in, when it has one.
QWidget* ActingWidget(QObject* o)
{
    if (auto* w = qobject_cast<QWidget*>(o))
        return w;
    if (auto* s = qobject_cast<QShortcut*>(o))
        return qobject_cast<QWidget*>(s->parent());
    if (auto* a = qobject_cast<QAction*>(o))
        for (QObject* owner : a->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(owner))
                return w;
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

// While events run inside work, user input to the window the work blocks
// reaches only the open widgets and is otherwise dropped, as input to a
// window a modal dialog blocks; every other window takes its input as usual.
// Without a known window, only modal windows take input.
class InputGate : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (g_depth == 0 || !g_busy || !IsInput(e))
            return false;
        if (o->isWindowType() && e->type() != QEvent::Shortcut)
            return false; // the window hands it on to a widget, seen here again
        for (const QPointer<QObject>& open : g_open)
            if (open && open == o)
                return false;
        QWidget* w = ActingWidget(o);
        if (!w)
            return true;
        for (const QPointer<QObject>& open : g_open)
            if (auto* ow = qobject_cast<QWidget*>(open.data()); ow && ow->isAncestorOf(w))
                return false;
        QWidget* top = OwningWindow(w);
        if (g_blocked)
            return top == g_blocked;
        return !top->isModal();
    }
};

void InstallGate()
{
    static QPointer<InputGate> gate;
    if (!gate && qApp) {
        gate = new InputGate(qApp);
        qApp->installEventFilter(gate);
    }
}

// Hands the work that waited for the guard to the event loop, in order; each
// asks for the guard again when it runs.
void PostDeferred()
{
    const QList<Deferred> waiting = std::exchange(g_deferred, {});
    for (const Deferred& d : waiting)
        if (d.context)
            QMetaObject::invokeMethod(
                d.context.data(), [context = d.context, work = d.work] { ConsoleBusy::RunWhenFree(context.data(), work); },
                Qt::QueuedConnection);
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
        PostDeferred();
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

void ConsoleBusy::RunWhenFree(QObject* context, std::function<void()> work)
{
    if (!g_busy) {
        work();
        return;
    }
    g_deferred.append({context ? context : qApp, std::move(work)});
}

void ConsoleBusy::ProcessEvents()
{
    if (g_depth > 0)
        return; // already inside: no deeper nesting
    if (!g_busy) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    InstallGate();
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
    QObject::connect(button, &QAbstractButton::clicked, button, [button, work = std::move(work)] {
        if (!ConsoleBusy::IsBusy()) {
            work();
            return;
        }
        button->setEnabled(false);
        ConsoleBusy::RunWhenFree(button, [button, work] {
            button->setEnabled(true);
            work();
        });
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
