#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// Runs events until done() holds or ms have passed; whether it holds.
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
