#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// The limit of a wait on something that must happen: long, so that a loaded
// or small machine never fails a test; a wait that holds ends at once.
constexpr int kLongWaitMs = 120000;

// Runs events until done() holds or ms have passed; whether it holds.
inline bool WaitFor(const std::function<bool()>& done, int ms = kLongWaitMs)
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
