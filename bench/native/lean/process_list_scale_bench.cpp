// How $getprocesslist's time grows with the machine, through the lean host
// (which keeps the list's cells and nothing else, as a real host does), so
// that the growth is the library's and the fake Windows', not what the
// reference host remembers:
//
//   ScaleThreadsOnly/200/400   200 beside 400 processes, 10 threads each,
//                              threads only: one thread snapshot a listing,
//                              so the time should about double
//   ScaleFull/500/1000         500 beside 1000 processes x 40 modules x 20
//                              threads, both flags
//
// Each iteration lists the smaller machine and the larger one, in
// alternating order, each on a fresh host; the fake machine is described and
// the host made and dropped outside the timing. The counters are medians over
// the iterations: "small ms", "large ms", "large/small" (of each pair), and
// the rows a second of the larger listing.
//
// The heap is kept grown between listings, as a long-running host's is. By
// default the C library hands the top of the heap back to the system once
// more than 128 KiB of it is free, so each listing on a fresh host faulted
// its cells' pages in again; in a virtual machine those faults cost more the
// busier the machine is, and they made 400 processes take 2.2 to 2.6 times
// as long as 200 while the instructions grow 2.13 times.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "lean_listing.h"
#include "machine_description.h"
#include "side_by_side.h"

namespace {

const bool heapKeptGrown = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

struct Timed {
    double milliseconds;
    std::int32_t rows;
};

Timed timeListing(int processes, int modules, int threads) {
    ludra::bench::describeMachine(processes, modules, threads);
    ludra::bench::LeanListing listing(modules > 0, threads > 0);
    const auto start = std::chrono::steady_clock::now();
    listing.run();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    return {spent.count(), listing.rows()};
}

void runScale(benchmark::State& state, int modules, int threads) {
    const auto small = static_cast<int>(state.range(0));
    const auto large = static_cast<int>(state.range(1));
    std::vector<double> smalls, larges, ratios;
    std::int32_t rows = 0;
    bool smallFirst = true;
    for (auto _ : state) {
        Timed s{}, l{};
        if (smallFirst) {
            s = timeListing(small, modules, threads);
            l = timeListing(large, modules, threads);
        } else {
            l = timeListing(large, modules, threads);
            s = timeListing(small, modules, threads);
        }
        smallFirst = !smallFirst;
        smalls.push_back(s.milliseconds);
        larges.push_back(l.milliseconds);
        ratios.push_back(l.milliseconds / s.milliseconds);
        rows = l.rows;
    }
    // A row for each process, module and thread: a listing that came out
    // short would be a faster figure of less work.
    if (rows != large * (1 + modules + threads)) {
        state.SkipWithError(
            "the larger listing does not hold a row for every process, module "
            "and thread");
        return;
    }
    const double largeMs = ludra::bench::median(larges);
    state.counters["small ms"] = ludra::bench::median(smalls);
    state.counters["large ms"] = largeMs;
    state.counters["large/small"] = ludra::bench::median(ratios);
    state.counters["rows"] = rows;
    state.counters["rows/s"] = largeMs > 0 ? rows / largeMs * 1e3 : 0.0;
}

void ScaleThreadsOnly(benchmark::State& state) {
    runScale(state, 0, 10);
}
BENCHMARK(ScaleThreadsOnly)->Args({200, 400})->Unit(benchmark::kMillisecond);

void ScaleFull(benchmark::State& state) {
    runScale(state, 40, 20);
}
BENCHMARK(ScaleFull)->Args({500, 1000})->Unit(benchmark::kMillisecond);

}  // namespace
