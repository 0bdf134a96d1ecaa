// Under Wine or Windows: $getprocesslist with modules and threads, of the real
// LUDRA.dll through the reference host, beside a plain loop making the same
// Windows calls alone (one snapshot of processes and threads, its threads
// walked to their end; per process OpenProcess, GetPriorityClass, CloseHandle
// and a module snapshot walked to its end), writing nothing to a host. Their ratio
// is what the library and the host add to the Windows calls.
//
//   ludra_windows_process_list_bench.exe [rounds [runs]]     (default 7 3)
#include <windows.h>
// after windows.h, which declares what it uses
#include <tlhelp32.h>

#include <cstdio>

#include "bench/windows/host_listing.h"
#include "bench/windows/timer.h"
#include "tests/windows/ludra_dll.h"

namespace {

struct Counts {
    int processes = 0;
    int modules = 0;
    int threads = 0;
};

// As the library takes it: asked again while Windows answers ERROR_BAD_LENGTH.
HANDLE takeModuleSnapshot(DWORD processId) {
    for (int tries = 1;; ++tries) {
        HANDLE snapshot =
            CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId);
        if (snapshot != INVALID_HANDLE_VALUE || GetLastError() != ERROR_BAD_LENGTH || tries == 5) {
            return snapshot;
        }
    }
}

void walkModules(DWORD processId, Counts& counts) {
    HANDLE snapshot = takeModuleSnapshot(processId);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more;
         more = Module32NextW(snapshot, &entry)) {
        ++counts.modules;
    }
    CloseHandle(snapshot);
}

void walkThreads(HANDLE snapshot, Counts& counts) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        ++counts.threads;
    }
}

Counts plainCalls() {
    Counts counts;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return counts;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        ++counts.processes;
        if (counts.processes == 1) walkThreads(snapshot, counts);
        if (entry.th32ProcessID == 0) continue;  // the idle process: not opened, no modules
        if (HANDLE process =
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
            GetPriorityClass(process);
            CloseHandle(process);
        }
        walkModules(entry.th32ProcessID, counts);
    }
    CloseHandle(snapshot);
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 3});
    const refhost::EntryProcedure entry = testing::ludraProc();
    if (entry == nullptr) {
        std::fprintf(stderr, "LUDRA.dll not found beside the executable\n");
        return 1;
    }

    Counts counts;
    bench::HostListing listing(entry, bench::kGetProcessList, {true, true});
    std::vector<bench::Work> works{
        {"process_list_plain_calls", [&] { counts = plainCalls(); }},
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
