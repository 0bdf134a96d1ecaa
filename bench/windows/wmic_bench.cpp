// Under Wine or Windows: what a script gains by calling the library instead of
// starting the system's wmic and parsing what it prints. Each wmic run writes
// its output to a file (a pipe may never end under Wine: see
// tests/windows/wmic_table.h), which is read back, decoded from UTF-16LE and
// cut into lines and, by the positions of the header's column names, into
// cells: the rows a script would get. Beside it, the library's listing of the
// same through the reference host: processes without modules or threads
// (which wmic cannot give here), and the Win32 services. The ratios are
// wmic's time over the library's.
//
//   ludra_windows_wmic_bench.exe [rounds [runs]]     (default 5 2)
#include <windows.h>

#include <cstdio>

#include "bench/windows/host_listing.h"
#include "bench/windows/timer.h"
#include "tests/windows/ludra_dll.h"
#include "tests/windows/wmic_table.h"

namespace {

// Longer than any wmic run here takes; a run cut short gives no rows and
// fails the benchmark.
constexpr DWORD kWmicMilliseconds = 120000;

std::size_t wmicRows(const wchar_t* arguments) {
    return ludra::testing::runWmic(arguments, kWmicMilliseconds).rows.size();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {5, 2});
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    if (entry == nullptr) return 1;

    std::size_t wmicProcesses = 0;
    std::size_t wmicServices = 0;
    bench::HostListing processes(entry, bench::kGetProcessList, {});
    bench::HostListing services(entry, bench::kGetServiceList, {});
    std::vector<bench::Work> works{
        {"wmic_processes",
         [&] {
             wmicProcesses = wmicRows(L"process get Name,ProcessId,ParentProcessId,ThreadCount");
         }},
        {"library_processes", [&] { processes.run(); }, [&] { processes.prepare(); },
         [&] { processes.check(); }},
        {"wmic_services",
         [&] { wmicServices = wmicRows(L"path win32_service get DisplayName,Name,State"); }},
        {"library_services", [&] { services.run(); }, [&] { services.prepare(); },
         [&] { services.check(); }},
    };
    const auto series = bench::compareRounds(repetitions, works);

    std::printf(
        "%d rounds of %d runs; rows: wmic %zu processes, %zu services; library %zu "
        "processes, %zu services; host breaches: %zu\n",
        repetitions.rounds, repetitions.runs, wmicProcesses, wmicServices, processes.rows(),
        services.rows(), processes.breaches() + services.breaches());
    bench::printRatio("wmic process get ... / $getprocesslist (processes only)", series,
                      "wmic_processes", "library_processes");
    bench::printRatio("wmic path win32_service get ... / $getservicelist", series, "wmic_services",
                      "library_services");
    const bool parsed = wmicProcesses > 0 && wmicServices > 0;
    if (!parsed) std::fprintf(stderr, "wmic gave no rows\n");
    return parsed && processes.breaches() + services.breaches() == 0 ? 0 : 1;
}
