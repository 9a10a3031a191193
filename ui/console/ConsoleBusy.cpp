#include "ConsoleBusy.h"

#include "common/Errors.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
bool g_busy = false;
}

ConsoleBusy::ConsoleBusy()
{
    if (!g_busy) {
        g_busy = true;
        m_held = true;
    }
}

ConsoleBusy::~ConsoleBusy()
{
    if (m_held)
        g_busy = false;
}

bool ConsoleBusy::IsBusy()
{
    return g_busy;
}

void ConsoleBusy::ProcessEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
            try {
                if (m_hooks.pass)
                    m_hooks.pass();
            } catch (const KvError& e) {
                if (m_hooks.failed)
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
