// Under Wine or Windows: $getprocesslist with modules and threads, of the real
// LUDRA.dll through the reference host, beside a plain loop making the same
// Windows calls alone (process snapshot; per process OpenProcess,
// GetPriorityClass, CloseHandle and a module snapshot walked to its end; one
// thread snapshot walked to its end), without the host or the rows.
//
//   ludra_windows_process_list_bench.exe [rounds]     (default 30)
#include <windows.h>
// after windows.h, which declares what it uses
#include <tlhelp32.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/windows/timer.h"
#include "bridge/messages.h"
#include "tests/windows/ludra_dll.h"

namespace {

struct Counts {
    int processes = 0;
    int modules = 0;
    int threads = 0;
};

void walkModules(DWORD processId, Counts& counts) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more;
         more = Module32NextW(snapshot, &entry)) {
        ++counts.modules;
    }
    CloseHandle(snapshot);
}

void walkThreads(Counts& counts) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        ++counts.threads;
    }
    CloseHandle(snapshot);
}

Counts plainCalls() {
    Counts counts;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return counts;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        ++counts.processes;
        if (HANDLE process =
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
            GetPriorityClass(process);
            CloseHandle(process);
        }
        walkModules(entry.th32ProcessID, counts);
        if (counts.processes == 1) walkThreads(counts);
    }
    CloseHandle(snapshot);
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const refhost::EntryProcedure entry = testing::ludraProc();
    if (entry == nullptr) {
        std::fprintf(stderr, "LUDRA.dll not found beside the executable\n");
        return 1;
    }

    const Counts counts = plainCalls();
    std::printf("%d rounds; %d processes, %d modules, %d threads\n", rounds, counts.processes,
                counts.modules, counts.threads);
    bench::printFigures("the same Windows calls alone",
                        bench::timeRounds(rounds, [] { plainCalls(); }));

    // A fresh host each round keeps its bookkeeping from growing; making it is
    // not timed.
    std::size_t rows = 0;
    std::size_t breaches = 0;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto host = std::make_unique<refhost::ReferenceHost>(entry);
        host->primeLibrary();
        const HostValue list = host->makeList();
        host->setUpCall(1002, {list, host->makeBool(true), host->makeBool(true)});
        const bench::Stopwatch watch;
        host->send(MSG_CALL_FUNCTION);
        host->send(MSG_RELEASE_RECORDS);
        times.push_back(watch.microseconds());
        rows = host->readListOf(list).rows.size();
        breaches += host->breaches().size();
    }
    bench::printFigures("$getprocesslist with modules and threads", bench::summarize(times));
    std::printf("rows listed: %zu, host breaches: %zu\n", rows, breaches);
    return breaches == 0 ? 0 : 1;
}
