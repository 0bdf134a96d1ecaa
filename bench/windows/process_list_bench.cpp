// Under Wine or Windows: $getprocesslist with modules and threads, of the real
// LUDRA.dll through the reference host, beside a plain loop making the same
// Windows calls alone (bench/windows/plain_process_calls.h), writing nothing
// to a host. Their ratio is what the library and the host add to the Windows
// calls.
//
//   ludra_windows_process_list_bench.exe [rounds [runs]]     (default 7 3)
#include <windows.h>

#include <cstdio>

#include "bench/windows/host_listing.h"
#include "bench/windows/plain_process_calls.h"
#include "bench/windows/timer.h"
#include "tests/windows/ludra_dll.h"

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 3});
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    if (entry == nullptr) return 1;

    bench::PlainCounts counts;
    bench::HostListing listing(entry, bench::kGetProcessList, {true, true});
    std::vector<bench::Work> works{
        {"process_list_plain_calls", [&] { counts = bench::plainProcessCalls(); }},
        {"process_list_library", [&] { listing.run(); }, [&] { listing.prepare(); },
         [&] { listing.check(); }},
    };
    const auto series = bench::compareRounds(repetitions, works);

    std::printf("%d rounds of %d runs; %d processes, %d modules, %d threads\n", repetitions.rounds,
                repetitions.runs, counts.processes, counts.modules, counts.threads);
    std::printf("rows listed: %zu, error reports: %zu, host breaches: %zu\n", listing.rows(),
                listing.reports(), listing.breaches());
    bench::printRatio("$getprocesslist with modules and threads / the same Windows calls", series,
                      "process_list_library", "process_list_plain_calls");
    return listing.breaches() == 0 ? 0 : 1;
}
