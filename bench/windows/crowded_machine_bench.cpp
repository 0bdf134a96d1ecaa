// Under Wine or Windows: $getprocesslist with modules and threads on a
// crowded machine, 75 and then 150 extra processes (sleepers of the tests'
// own, tests/windows/crowd/sleepers.h), beside the plain loop making the
// same Windows calls alone (bench/windows/plain_process_calls.h). Gives the
// ratio at each size, and how both grow from 75 to 150 extra processes.
//
//   ludra_windows_crowded_machine_bench.exe [rounds [runs]]     (default 5 3)
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/windows/host_listing.h"
#include "bench/windows/plain_process_calls.h"
#include "bench/windows/timer.h"
#include "tests/windows/crowd/sleepers.h"
#include "tests/windows/ludra_dll.h"

namespace {

// Limit handed to each startUp call, so the two sizes get two minutes apiece rather than sharing
// them.
constexpr DWORD kStartUpMilliseconds = 120000;

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {5, 3});
    // Looked up before the first sleeper starts, so a missing DLL ends the run at once.
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    if (entry == nullptr) return 1;

    // Lives across both sizes: the second pass keeps the first crowd and adds to it.
    testing::Sleepers sleepers;
    std::size_t breaches = 0;
    std::vector<bench::Series> all;
    for (const int extra : {75, 150}) {
        // startUp is asked for the shortfall only: 75 - 0 = 75 at first, then 150 - 75 = 75 if the
        // whole first crowd still runs.
        if (!sleepers.startUp(extra - int(sleepers.running()), kStartUpMilliseconds)) {
            std::fprintf(stderr, "not all of %d sleepers came up: %s\n", extra,
                         sleepers.whyNotUp().c_str());
            return 1;
        }
        const std::string size = std::to_string(extra);
        bench::PlainCounts counts;
        bench::HostListing listing(entry, bench::kGetProcessList, {true, true});
        // The lambdas hold counts and listing by reference, so both must outlive compareRounds.
        // The size in each name keeps the two passes apart once their series share one vector.
        std::vector<bench::Work> works{
            {"crowd_" + size + "_plain_calls", [&] { counts = bench::plainProcessCalls(); }},
            {"crowd_" + size + "_library", [&] { listing.run(); }, [&] { listing.prepare(); },
             [&] { listing.check(); }},
        };
        const auto series = bench::compareRounds(repetitions, works);
        all.insert(all.end(), series.begin(), series.end());
        std::printf(
            "%d extra processes: %d processes, %d modules, %d threads; rows listed %zu, "
            "error reports %zu, host breaches %zu\n",
            extra, counts.processes, counts.modules, counts.threads, listing.rows(),
            listing.reports(), listing.breaches());
        bench::printRatio(("$getprocesslist with modules and threads / the same Windows calls, " +
                           size + " extra processes")
                              .c_str(),
                          all, "crowd_" + size + "_library", "crowd_" + size + "_plain_calls");
        // Added once per size, since each listing is new and its breaches() already sums all its
        // runs.
        breaches += listing.breaches();
    }
    sleepers.endAll();
    std::printf("%d rounds of %d runs\n", repetitions.rounds, repetitions.runs);
    // The machine's other processes are listed too, so linear growth gives less than 2: with 50
    // others, 200 / 125 = 1.6. The plain loop's ratio below is the yardstick.
    bench::printRatio("$getprocesslist, 150 / 75 extra processes", all, "crowd_150_library",
                      "crowd_75_library");
    bench::printRatio("plain loop, 150 / 75 extra processes", all, "crowd_150_plain_calls",
                      "crowd_75_plain_calls");
    // Host breaches alone decide the status here; error reports are only printed.
    return breaches == 0 ? 0 : 1;
}
