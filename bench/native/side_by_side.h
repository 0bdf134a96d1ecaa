// Two pieces of work timed side by side, for figures that are a ratio of the
// two. Google Benchmark runs one benchmark after the other, so on a shared
// machine the two sides of a ratio meet different loads, and its wall time
// counts whatever the scheduler gave to others. Here each benchmark iteration
// runs a short batch of each side, in alternating order, timed with the
// steady clock; the figures are medians over the batches, so the few batches
// another program interrupted drop out, and a change of clock speed or load
// reaches both sides of a pair alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ludra::bench {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Nanoseconds a call of `work`, over a batch of `calls` calls.
template <typename Work>
double nanosecondsPerCall(std::int32_t calls, Work& work) {
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t i = 0; i < calls; ++i) work();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
}

// Runs `top` and `bottom` in batches of `calls`, one pair of batches an
// iteration, and sets the counters "<top> ns" and "<bottom> ns" (median
// nanoseconds a call) and "<top>/<bottom>" (median of the pairs' ratios).
// `between` runs after each pair, outside the batches' timing.
template <typename Top, typename Bottom, typename Between>
void timeSideBySide(benchmark::State& state, std::int32_t calls, const std::string& topName,
                    Top&& top, const std::string& bottomName, Bottom&& bottom, Between&& between) {
    std::vector<double> tops, bottoms, ratios;
    bool topFirst = true;
    for (auto _ : state) {
        double t, b;
        if (topFirst) {
            t = nanosecondsPerCall(calls, top);
            b = nanosecondsPerCall(calls, bottom);
        } else {
            b = nanosecondsPerCall(calls, bottom);
            t = nanosecondsPerCall(calls, top);
        }
        topFirst = !topFirst;
        tops.push_back(t);
        bottoms.push_back(b);
        ratios.push_back(t / b);
        between();
    }
    state.counters[topName + " ns"] = median(tops);
    state.counters[bottomName + " ns"] = median(bottoms);
    state.counters[topName + "/" + bottomName] = median(ratios);
}

template <typename Top, typename Bottom>
void timeSideBySide(benchmark::State& state, std::int32_t calls, const std::string& topName,
                    Top&& top, const std::string& bottomName, Bottom&& bottom) {
    timeSideBySide(state, calls, topName, top, bottomName, bottom, [] {});
}

}  // namespace ludra::bench
