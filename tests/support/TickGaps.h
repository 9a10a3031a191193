#pragma once
// How long the window's thread went without running its events: a timer of
// that thread ticks every few milliseconds and keeps the longest gap between
// two ticks. Time the thread stood ready while the machine ran something
// else (its run-queue wait, from /proc) is taken off, so a loaded machine
// does not read as a window that stopped answering.
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <functional>

// Milliseconds the calling thread has waited for a processor; 0 where the
// kernel does not say.
inline double RunQueueWaitMs()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toDouble() / 1e6 : 0;
}

// Elapsed milliseconds of the calling thread less its run-queue wait.
class ResponsiveClock {
public:
    void start()
    {
        m_wall.start();
        m_wait = RunQueueWaitMs();
    }
    double elapsedMs() const { return m_wall.nsecsElapsed() / 1e6 - (RunQueueWaitMs() - m_wait); }

private:
    QElapsedTimer m_wall;
    double m_wait = 0;
};

class TickGaps : public QObject {
public:
    explicit TickGaps(int intervalMs = 10)
    {
        m_timer.setInterval(intervalMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_ticks = 0;
        m_since.start();
        m_timer.start();
    }
    void stop()
    {
        tick(); // up to now
        m_timer.stop();
    }
    double longestMs() const { return m_longest; }
    int ticks() const { return m_ticks; }
    // Runs at every tick, after the gap is taken.
    std::function<void()> onTick;

private:
    void tick()
    {
        m_longest = qMax(m_longest, m_since.elapsedMs());
        m_since.start();
        ++m_ticks;
        if (onTick)
            onTick();
    }

    QTimer m_timer;
    ResponsiveClock m_since;
    double m_longest = 0;
    int m_ticks = 0;
};
