// A small timer for the Windows benchmarks (run under Wine, where Google
// Benchmark is not built): rounds of some work timed with
// QueryPerformanceCounter, summed up as median, mean and fastest.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace ludra::bench {

// Microseconds since construction.
class Stopwatch {
public:
    Stopwatch() {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    double microseconds() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return double(now.QuadPart - start_.QuadPart) * 1e6 / double(frequency_.QuadPart);
    }

private:
    LARGE_INTEGER frequency_;
    LARGE_INTEGER start_;
};

struct Figures {
    double median;
    double mean;
    double fastest;
};

// Median, mean and fastest of some timed rounds (at least one).
inline Figures summarize(std::vector<double> times) {
    if (times.empty()) return {0, 0, 0};
    std::sort(times.begin(), times.end());
    double total = 0;
    for (const double t : times) total += t;
    return {times[times.size() / 2], total / double(times.size()), times.front()};
}

// Times `rounds` runs of `work` (at least one).
template <typename Work>
Figures timeRounds(int rounds, Work&& work) {
    std::vector<double> times;
    for (int i = 0; i < std::max(rounds, 1); ++i) {
        const Stopwatch watch;
        work();
        times.push_back(watch.microseconds());
    }
    return summarize(std::move(times));
}

inline void printFigures(const char* what, const Figures& figures) {
    std::printf("%-48s median %10.1f us   mean %10.1f us   fastest %10.1f us\n", what,
                figures.median, figures.mean, figures.fastest);
}

}  // namespace ludra::bench
