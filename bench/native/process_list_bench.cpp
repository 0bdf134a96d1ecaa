// $getprocesslist through the reference host against the fake machine:
//
//   ProcessListWithThreads/N   N processes with 10 threads each, threads only;
//                              the time should grow about linearly with N
//                              (one thread snapshot per listing, not one per
//                              process, which would grow fourfold from 200 to 400).
//   ProcessListFull/N          N processes x 40 modules x 20 threads, both
//                              flags; rows/s counts every row the list gets.
//                              500 beside 1000 shows how the whole listing grows.
//   ProcessListModules         1000 processes x 40 modules, modules only: the
//                              process and module rows alone.
//
// "library allocations" counts what the library itself allocates in one
// listing (the host's and the fake Windows' allocations are not counted);
// process and module rows should need none, the thread listing its one table.
//
// The reference host keeps every value and call it ever saw, so a fresh host
// is made outside the timing before each listing.
#include <benchmark/benchmark.h>

#include <memory>

#include "allocation_counter.h"
#include "bridge/entry_procedure.h"
#include "bridge/messages.h"
#include "fakewin/fake_machine.h"
#include "machine_description.h"
#include "refhost/reference_host.h"

namespace {

using ludra::HostValue;
using ludra::bench::describeMachine;
using ludra::refhost::ReferenceHost;

constexpr std::int32_t kGetProcessList = 1002;

struct Listing {
    std::unique_ptr<ReferenceHost> host;
    HostValue list = nullptr;

    void renew(bool modules, bool threads) {
        host.reset();
        host = std::make_unique<ReferenceHost>(&LudraProc);
        host->primeLibrary();
        list = host->makeList();
        host->setUpCall(kGetProcessList, {list, host->makeBool(modules), host->makeBool(threads)});
    }

    void run() {
        host->send(ludra::MSG_CALL_FUNCTION);
        host->send(ludra::MSG_RELEASE_RECORDS);
    }
};

void runListing(benchmark::State& state, int processes, int modules, int threads) {
    describeMachine(processes, modules, threads);
    Listing listing;
    std::size_t rows = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        listing.renew(modules > 0, threads > 0);
        state.ResumeTiming();
        allocations += ludra::bench::allocationsDuring([&] { listing.run(); });
        state.PauseTiming();
        rows = listing.host->readListOf(listing.list).rows.size();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["rows/s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
    const double perListing = double(allocations) / double(state.iterations());
    state.counters["library allocations"] = perListing;
    state.counters["allocations/row"] = rows == 0 ? 0.0 : perListing / double(rows);
    state.counters["thread snapshots"] =
        double(fakewin::snapshotsTaken(TH32CS_SNAPTHREAD)) / double(state.iterations());
}

void ProcessListWithThreads(benchmark::State& state) {
    runListing(state, static_cast<int>(state.range(0)), 0, 10);
}
BENCHMARK(ProcessListWithThreads)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

void ProcessListFull(benchmark::State& state) {
    runListing(state, static_cast<int>(state.range(0)), 40, 20);
}
BENCHMARK(ProcessListFull)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void ProcessListModules(benchmark::State& state) {
    runListing(state, 1000, 40, 0);
}
BENCHMARK(ProcessListModules)->Unit(benchmark::kMillisecond);

}  // namespace
