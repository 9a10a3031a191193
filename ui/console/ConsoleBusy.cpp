#include "ConsoleBusy.h"

#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "controller/KVBind.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

bool g_busy = false;
bool g_stoppable = false;
bool g_stop = false;
int g_depth = 0;                 // ProcessEvents calls running
QWidget* g_modalAtStart = nullptr; // the modal window of the outermost ProcessEvents
QList<QPointer<QWidget>> g_open; // widgets that take input while the guard is held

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

// While events run inside work, user input reaches only the open widgets
// (and a modal window that came up meanwhile); the rest is dropped, as
// input to a window a modal dialog blocks.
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
        QWidget* w = qobject_cast<QWidget*>(o);
        if (!w)
            return true; // actions and shortcuts
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != g_modalAtStart && (modal == w || modal->isAncestorOf(w)))
            return false;
        for (const QPointer<QWidget>& open : g_open)
            if (open && (open == w || open->isAncestorOf(w)))
                return false;
        return true;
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

// The controller wait hook while the guard is held.
void WhileWaiting()
{
    ConsoleBusy::ProcessEvents();
    if (g_stop && g_stoppable)
        throw KVBindStopped(EditionText("操作已停止", "Stopped"));
}

} // namespace

ConsoleBusy::ConsoleBusy()
{
    if (!g_busy) {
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

void ConsoleBusy::AcceptInputWhileBusy(QWidget* widget)
{
    g_open.removeAll(nullptr);
    if (widget && !g_open.contains(widget))
        g_open.append(widget);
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
    g_modalAtStart = QApplication::activeModalWidget();
    ++g_depth;
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } catch (...) {
        --g_depth;
        throw;
    }
    --g_depth;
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
        ConsoleBusy busy;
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
