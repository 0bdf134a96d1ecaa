// Under Wine or Windows: the calling thread's own CPU time for
// $getprocessorusage of the real LUDRA.dll over its shortest interval (10
// ms), the interval's sleep aside (a sleeping thread spends none), side by
// side in one run with
//   (p) a plain loop of the same Windows calls: the count of processor
//       groups, the performance counter and the per-processor answer into a
//       block of one group, Sleep(10), the three again;
//   (p') the plain loop with the host's share: the host service calls the
//       listing makes (10 columns; a row and its cells for each processor
//       and _Total) made directly, so that the ratio to it is the library's
//       own cost.
// Thread times move in clock ticks, so a run is `calls` calls in a row.
//
//   ludra_windows_processor_usage_bench.exe [rounds [runs [calls]]]   (default 5 3 300)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/windows/host_listing.h"
#include "bench/windows/host_service_slots.h"
#include "bench/windows/timer.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"

namespace {

using namespace ludra;

constexpr std::int32_t kGetProcessorUsage = 1014;
constexpr std::int32_t kIntervalMs = 10;
constexpr ULONG kGroupBlock = 64 * 48;  // a whole group's records

using QuerySystem = LONG(WINAPI*)(int, void*, ULONG, ULONG*);

QuerySystem querySystem() {
    return reinterpret_cast<QuerySystem>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
}

// What one $getprocessorusage call asks of the host, asked directly: as a
// listing begins, its 10 columns, then a new value, a row and its cells for
// each row (_Total, the last, without its group and number), and as a
// listing ends.
class HostShare : public bench::HostShareOfAListing {
public:
    HostShare() {
        bench::setAsciiText(name_, "Column");
        bench::setAsciiText(processor_, "0,12");
    }
    void listing(std::size_t rows) {
        const HostListHandle handle = beginListing();
        for (std::int32_t column = 1; column <= 10; ++column) {
            slots.defineColumn(handle, column, column == 1 ? kTypeCharacter : kTypeInteger, 0,
                               column == 1 ? 255 : 0, 0, &*name_);
        }
        for (std::size_t row = 0; row < rows; ++row) {
            const HostValue made = slots.newValue();
            const std::int32_t number = slots.addRow(handle, 0, 0, 0);
            HostValue cell = nullptr;
            const bool total = row + 1 == rows;
            for (std::int32_t column = 1; column <= 10; ++column) {
                if (total && (column == 2 || column == 3)) continue;
                slots.getCell(handle, number, column, &cell, 1);
                if (column == 1) {
                    slots.freeValue(made);
                    slots.setText(cell, &*processor_, 255);
                } else {
                    slots.setLong(cell, column);
                }
            }
        }
        endListing(handle);
    }

private:
    HostTextBuffer<31> name_;
    HostTextBuffer<255> processor_;
};

// The Windows calls of one $getprocessorusage on a machine of one group,
// alone; false when one failed.
bool plainProcessorCalls(QuerySystem query) {
    auto* block = static_cast<unsigned char*>(std::malloc(kGroupBlock * 2));
    if (block == nullptr) return false;
    bool answered = true;
    for (ULONG answer = 0; answer < 2; ++answer) {
        answered = GetActiveProcessorGroupCount() == 1 && answered;
        LARGE_INTEGER counter, frequency;
        QueryPerformanceCounter(&counter);
        QueryPerformanceFrequency(&frequency);
        ULONG written = 0;
        answered = query(8 /* SystemProcessorPerformanceInformation */,
                         block + answer * kGroupBlock, kGroupBlock, &written) >= 0 &&
                   answered;
        if (answer == 0) Sleep(kIntervalMs);
    }
    std::free(block);
    return answered;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {5, 3});
    const int calls = argc > 3 ? std::max(1, std::atoi(argv[3])) : 300;
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    const QuerySystem query = querySystem();
    if (entry == nullptr || query == nullptr) return 1;

    bool plainFailed = false;
    bench::RepeatedListing library(entry, kGetProcessorUsage, calls, {kIntervalMs});
    HostShare share;
    // The library's first run gives the rows the host's share lists.
    library.prepare();
    library.run();
    library.check();
    std::vector<bench::Work> works{
        {"processor_usage_plain_calls",
         [&] {
             for (int call = 0; call < calls; ++call) plainFailed |= !plainProcessorCalls(query);
         }},
        {"processor_usage_library", [&] { library.run(); }, [&] { library.prepare(); },
         [&] { library.check(); }},
        {"processor_usage_plain_calls_and_host",
         [&] {
             for (int call = 0; call < calls; ++call) {
                 plainFailed |= !plainProcessorCalls(query);
                 share.listing(library.rows);
             }
         },
         [&] { share.prepare(entry); }, [&] { share.check(); }},
    };
    const auto series = bench::compareRounds<bench::ThreadCpuStopwatch>(repetitions, works);
    std::printf(
        "%d rounds of %d runs of %d calls: rows listed %zu, reports and host breaches %zu\n",
        repetitions.rounds, repetitions.runs, calls, library.rows,
        library.problems + share.breaches());
    bench::printRatio("thread CPU, $getprocessorusage / its Windows calls alone", series,
                      "processor_usage_library", "processor_usage_plain_calls");
    bench::printRatio("  / those calls and the host's share of the listing", series,
                      "processor_usage_library", "processor_usage_plain_calls_and_host");
    if (plainFailed) std::fprintf(stderr, "a Windows call of the plain loop failed\n");
    return library.problems + share.breaches() == 0 && !plainFailed ? 0 : 1;
}
