// Under Wine or Windows: the calling thread's own CPU time for
// $getprocessusage of the real LUDRA.dll over its shortest interval (10 ms),
// the interval's sleep aside (a sleeping thread spends none), on machines
// whose system process answer is that of 15, 150, 500 and 750 processes
// (357 KB, past the 256 KB a first block of the library holds): the first
// two with processes (sleepers of the tests' own), the larger ones with 150
// processes and waiting threads of the bench's own that make the answer as
// large as that many processes' (Wine gives a thread an 80-byte record, as
// Windows does; the bytes a process takes are those of the 150-process
// answer), side by side in one run with
//   (p) a plain loop of the same Windows calls: a system process answer and
//       GetSystemTimes, Sleep(10), both again, into a block taken for the
//       call as large as the answer needs, so asked once each;
//   (p') the plain loop with the host's share: the host service calls the
//       listing makes (10 columns; a row and its 10 cells a row listed) made
//       directly, so that the ratio to it is the library's own cost;
//   (f) the call filtered to the bench's own process (_Total and one row),
//       which leaves out most of the host's share: its ratio to (p) is the
//       cost of the library's answers against one answer each.
// Thread times move in clock ticks, so a run is `calls` calls in a row.
//
//   ludra_windows_process_usage_bench.exe [rounds [runs [calls]]]   (default 5 3 40)
#include <windows.h>
// after windows.h, which declares what they use
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/windows/host_listing.h"
#include "bench/windows/host_service_slots.h"
#include "bench/windows/idle_threads.h"
#include "bench/windows/timer.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"
#include "tests/windows/crowd/sleepers.h"

namespace {

using namespace ludra;

constexpr DWORD kStartUpMilliseconds = 120000;
constexpr DWORD kSleeperMilliseconds = 600000;
constexpr std::int32_t kGetProcessUsage = 1008;
constexpr std::int32_t kIntervalMs = 10;
constexpr int kRealProcesses = 150;  // the most started as processes; beyond, threads
constexpr std::size_t kThreadRecord = 0x50;
constexpr ULONG kMeasuringBlock = 16u << 20;

using QuerySystem = LONG(WINAPI*)(int, void*, ULONG, ULONG*);

QuerySystem querySystem() {
    return reinterpret_cast<QuerySystem>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
}

// What one $getprocessusage call asks of the host, asked directly: as a
// listing begins, its 10 columns, then a new value, a row and its cells a
// row (the first, _Total, without a process id), and as a listing ends.
class HostShare : public bench::HostShareOfAListing {
public:
    HostShare() { bench::setAsciiText(name_, "Column"); }
    void listing(std::size_t rows) {
        static const std::u32string name = U"ludra_test_sleeper.exe";
        const HostListHandle handle = beginListing();
        for (std::int32_t column = 1; column <= 10; ++column) {
            slots.defineColumn(handle, column, column == 2 ? kTypeCharacter : kTypeInteger, 0,
                               column == 2 ? 255 : 0, 0, &*name_);
        }
        for (std::size_t row = 0; row < rows; ++row) {
            const HostValue made = slots.newValue();
            const std::int32_t number = slots.addRow(handle, 0, 0, 0);
            HostValue cell = nullptr;
            const std::int32_t first = row == 0 ? 2 : 1;
            for (std::int32_t column = first; column <= 10; ++column) {
                slots.getCell(handle, number, column, &cell, 1);
                if (column == first) slots.freeValue(made);
                if (column == 2) {
                    slots.setChars(cell, name.data(), std::int32_t(name.size()));
                } else {
                    slots.setLong(cell, column);
                }
            }
        }
        endListing(handle);
    }

private:
    HostTextBuffer<31> name_;
};

// The size of the system process answer now and the processes it lists; 0
// when it cannot be had.
struct AnswerSize {
    ULONG bytes = 0;
    int processes = 0;
};
AnswerSize answerSize(QuerySystem query) {
    std::vector<unsigned char> block(kMeasuringBlock);
    AnswerSize size;
    if (query(5 /* SystemProcessInformation */, block.data(), kMeasuringBlock, &size.bytes) < 0)
        return {};
    for (std::size_t offset = 0;;) {
        ++size.processes;
        ULONG next = 0;
        std::memcpy(&next, block.data() + offset, sizeof next);
        if (next == 0 || offset + next >= size.bytes) break;
        offset += next;
    }
    return size;
}

// The Windows calls of one $getprocessusage, alone, into a block of `bytes`;
// false when one failed.
bool plainUsageCalls(QuerySystem query, ULONG bytes) {
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (block == nullptr) return false;
    bool answered = true;
    FILETIME idle, kernel, user;
    for (int answer = 0; answer < 2; ++answer) {
        ULONG written = 0;
        answered = query(5 /* SystemProcessInformation */, block, bytes, &written) >= 0 &&
                   GetSystemTimes(&idle, &kernel, &user) && answered;
        if (answer == 0) Sleep(kIntervalMs);
    }
    std::free(block);
    return answered;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {5, 3});
    const int calls = argc > 3 ? std::max(1, std::atoi(argv[3])) : 40;
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    const QuerySystem query = querySystem();
    if (entry == nullptr || query == nullptr) return 1;
    const auto self = static_cast<std::int32_t>(GetCurrentProcessId());

    testing::Sleepers sleepers;
    bench::IdleThreads threads;
    std::size_t problems = 0;
    bool plainFailed = false;
    std::vector<bench::Series> all;
    double bytesAProcess = 0;
    for (const int processes : {15, 150, 500, 750}) {
        // Sleepers that outlive the whole run, up to kRealProcesses in all.
        const int more = std::min(processes, kRealProcesses) - answerSize(query).processes;
        for (int k = 0; k < more; ++k) sleepers.start(kSleeperMilliseconds);
        if (more > 0 && !sleepers.waitUp(more, kStartUpMilliseconds)) {
            std::fprintf(stderr, "not all of %d sleepers came up: %s\n", more,
                         sleepers.whyNotUp().c_str());
            return 1;
        }
        AnswerSize now = answerSize(query);
        if (processes <= kRealProcesses && now.processes > 0) {
            bytesAProcess = double(now.bytes) / now.processes;
        } else {
            const double wanted = bytesAProcess * processes;
            // Wine gives each thread four descriptors of the process's
            // 20,000 here: some 5,000 threads, the answer of some 1,000
            // Wine processes, are the most one process can start.
            if (wanted > now.bytes &&
                !threads.add(std::size_t((wanted - now.bytes) / kThreadRecord))) {
                std::fprintf(stderr, "a thread could not be started after %zu\n", threads.count());
                return 1;
            }
            now = answerSize(query);
        }
        // Room for what starts meanwhile, as a program sized to its answers would keep.
        const ULONG block = now.bytes + now.bytes / 8 + 64 * 1024;
        const std::string size = std::to_string(processes);
        bench::RepeatedListing whole(entry, kGetProcessUsage, calls, {kIntervalMs});
        bench::RepeatedListing filtered(entry, kGetProcessUsage, calls, {kIntervalMs, self});
        HostShare share;
        std::vector<bench::Work> works{
            {"usage_" + size + "_plain_calls",
             [&] {
                 for (int call = 0; call < calls; ++call)
                     plainFailed |= !plainUsageCalls(query, block);
             }},
            {"usage_" + size + "_library", [&] { whole.run(); }, [&] { whole.prepare(); },
             [&] { whole.check(); }},
            {"usage_" + size + "_library_one", [&] { filtered.run(); }, [&] { filtered.prepare(); },
             [&] { filtered.check(); }},
            // After the library's, whose first run gives the rows to list.
            {"usage_" + size + "_plain_calls_and_host",
             [&] {
                 for (int call = 0; call < calls; ++call) {
                     plainFailed |= !plainUsageCalls(query, block);
                     share.listing(whole.rows);
                 }
             },
             [&] { share.prepare(entry); }, [&] { share.check(); }},
        };
        const auto series = bench::compareRounds<bench::ThreadCpuStopwatch>(repetitions, works);
        all.insert(all.end(), series.begin(), series.end());

        std::printf(
            "an answer of %d processes (%d processes and %zu extra threads, %lu bytes), "
            "%d calls a run: rows listed %zu (filtered %zu), reports and host breaches %zu\n",
            processes, now.processes, threads.count(), static_cast<unsigned long>(now.bytes), calls,
            whole.rows, filtered.rows, whole.problems + filtered.problems);
        bench::printRatio(
            ("thread CPU, $getprocessusage / its Windows calls alone, " + size + " processes")
                .c_str(),
            all, "usage_" + size + "_library", "usage_" + size + "_plain_calls");
        bench::printRatio(
            ("  / those calls and the host's share of the listing, " + size + " processes").c_str(),
            all, "usage_" + size + "_library", "usage_" + size + "_plain_calls_and_host");
        bench::printRatio(
            ("  filtered to one process / its Windows calls alone, " + size + " processes").c_str(),
            all, "usage_" + size + "_library_one", "usage_" + size + "_plain_calls");
        problems += whole.problems + filtered.problems + share.breaches();
    }
    sleepers.endAll();
    std::printf("%d rounds of %d runs of %d calls\n", repetitions.rounds, repetitions.runs, calls);
    bench::printRatio("thread CPU of $getprocessusage, 750 / 15 processes", all,
                      "usage_750_library", "usage_15_library");
    bench::printRatio("  of the plain loop, 750 / 15 processes", all, "usage_750_plain_calls",
                      "usage_15_plain_calls");
    if (plainFailed) std::fprintf(stderr, "a Windows call of the plain loop failed\n");
    return problems == 0 && !plainFailed ? 0 : 1;
}
