#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// Processes events until done() or ms pass; false on time-out.
inline bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
