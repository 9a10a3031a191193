#pragma once
// The best of several timed runs, in milliseconds.
#include <QElapsedTimer>
#include <algorithm>
#include <functional>

inline double bestMs(const std::function<void()>& work, int rounds = 5)
{
    double best = 1e18;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}
