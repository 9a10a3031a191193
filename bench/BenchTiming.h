#pragma once
// Timing helpers of the benches: the best of several runs, and a work run
// against its baseline in turn, round by round, with the median ratio.
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <vector>

inline double timeMs(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

inline double bestMs(const std::function<void()>& work, int rounds = 5)
{
    double best = 1e18;
    for (int i = 0; i < rounds; ++i)
        best = std::min(best, timeMs(work));
    return best;
}

inline double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct PairedTiming {
    double workMs = 0;     // median of the work's rounds
    double baselineMs = 0; // median of the baseline's rounds
    double ratio = 0;      // median of the per-round ratios work / baseline
};

// Each callable runs one round and returns its own measured milliseconds, so
// it can leave its set-up out of the figure. Work and baseline alternate.
inline PairedTiming pairedRounds(const std::function<double()>& work,
                                 const std::function<double()>& baseline, int rounds = 5)
{
    std::vector<double> w, b, r;
    for (int i = 0; i < rounds; ++i) {
        w.push_back(work());
        b.push_back(baseline());
        r.push_back(b.back() > 0 ? w.back() / b.back() : 0);
    }
    return {medianOf(w), medianOf(b), medianOf(r)};
}
