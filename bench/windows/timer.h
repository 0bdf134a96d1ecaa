// A small timer for the Windows benchmarks (run under Wine, where Google
// Benchmark is not built).
//
// Figures are ratios of two pieces of work timed side by side in the same
// run: each round runs every piece of work a few times, interleaved and in a
// rotating order, so that a change of the machine's speed during the run
// falls on all of them alike; a round's time for a piece of work is the
// median of its runs. The ratio is then taken round by round, and its spread
// over the rounds says how far the figure can be trusted.
//
// Besides a readable summary, every round's time is printed as a line
//   sample SERIES ROUND MICROSECONDS
// which scripts/bench collects into its report.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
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

// Microseconds of CPU time (kernel and user) the calling thread has spent
// since construction: a thread's own cost, whatever it waited. Windows and
// Wine count it in clock ticks (10 to 16 ms), so a run timed with it must
// last many ticks.
class ThreadCpuStopwatch {
public:
    ThreadCpuStopwatch() : start_(spent()) {}
    double microseconds() const { return double(spent() - start_) / 10.0; }

private:
    static long long spent() {
        FILETIME created, exited, kernel, user;
        if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
        const auto ticks = [](const FILETIME& time) {
            return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        };
        return ticks(kernel) + ticks(user);
    }
    long long start_;
};

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One piece of work of a comparison. `prepare` and `check` run outside the
// timing, before and after every timed `run` (a fresh host, reading back).
struct Work {
    std::string series;
    std::function<void()> run;
    std::function<void()> prepare = [] {};
    std::function<void()> check = [] {};
};

// A series' time per round (microseconds, the median of the round's runs).
struct Series {
    std::string name;
    std::vector<double> rounds;
};

// Rounds and runs a round, from the command line: PROGRAM [rounds [runs]].
struct Repetitions {
    int rounds;
    int runs;
};

inline Repetitions repetitionsFrom(int argc, char** argv, Repetitions defaults) {
    if (argc > 1) defaults.rounds = std::max(1, std::atoi(argv[1]));
    if (argc > 2) defaults.runs = std::max(1, std::atoi(argv[2]));
    return defaults;
}

// Times every piece of work `runs` times in each of `rounds` rounds, one run
// of each in turn, starting each turn one piece later than the last. One run
// of each comes first, untimed, to warm caches and Wine's lazy set-up. Wall
// time, or what another Watch (ThreadCpuStopwatch) measures.
template <typename Watch = Stopwatch>
std::vector<Series> compareRounds(Repetitions repetitions, std::vector<Work>& works) {
    for (Work& work : works) {
        work.prepare();
        work.run();
        work.check();
    }
    std::vector<Series> series;
    for (const Work& work : works) series.push_back({work.series, {}});
    std::size_t turn = 0;
    for (int round = 0; round < repetitions.rounds; ++round) {
        std::vector<std::vector<double>> times(works.size());
        for (int run = 0; run < repetitions.runs; ++run, ++turn) {
            for (std::size_t k = 0; k < works.size(); ++k) {
                const std::size_t index = (turn + k) % works.size();
                Work& work = works[index];
                work.prepare();
                const Watch watch;
                work.run();
                times[index].push_back(watch.microseconds());
                work.check();
            }
        }
        for (std::size_t k = 0; k < works.size(); ++k) {
            series[k].rounds.push_back(median(times[k]));
            std::printf("sample %s %d %.3f\n", series[k].name.c_str(), round + 1,
                        series[k].rounds.back());
        }
    }
    return series;
}

inline const Series& seriesNamed(const std::vector<Series>& all, const std::string& name) {
    for (const Series& s : all) {
        if (s.name == name) return s;
    }
    std::fprintf(stderr, "no series %s\n", name.c_str());
    std::exit(3);
}

// "what: 12.3 ms / 10.1 ms = ratio 1.22 (1.15..1.31 over 5 rounds)"
inline void printRatio(const char* what, const std::vector<Series>& all,
                       const std::string& numerator, const std::string& denominator) {
    const Series& top = seriesNamed(all, numerator);
    const Series& bottom = seriesNamed(all, denominator);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < top.rounds.size() && i < bottom.rounds.size(); ++i) {
        if (bottom.rounds[i] > 0) ratios.push_back(top.rounds[i] / bottom.rounds[i]);
    }
    if (ratios.empty()) return;
    const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%s: %.1f us / %.1f us = ratio %.3f (%.3f..%.3f over %zu rounds)\n", what,
                median(top.rounds), median(bottom.rounds), median(ratios), *least, *most,
                ratios.size());
}

}  // namespace ludra::bench
