// Under Wine or Windows: the calling thread's own CPU time for
// $getprocessusage of the real LUDRA.dll over its shortest interval (10 ms),
// the interval's sleep aside (a sleeping thread spends none), at 10 and at
// 150 extra processes (sleepers of the tests' own), side by side in one run
// with
//   (p) a plain loop of the same Windows calls: a system process answer and
//       GetSystemTimes, Sleep(10), both again, into a block taken for the
//       call;
//   (p') the plain loop with the host's share: the host service calls the
//       listing makes (10 columns; a row and its 10 cells a row listed) made
//       directly, so that the ratio to it is the library's own cost;
//   (f) the call filtered to the bench's own process (_Total and one row),
//       which leaves out most of the host's share;
//   (w) the whole call's wall time, for scale.
// Thread times move in clock ticks, so a run is `calls` calls in a row.
//
//   ludra_windows_process_usage_bench.exe [rounds [runs [calls]]]   (default 5 3 40)
#include <windows.h>
// after windows.h, which declares what they use
#include <winternl.h>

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
#include "tests/windows/crowd/sleepers.h"

namespace {

using namespace ludra;

constexpr DWORD kStartUpMilliseconds = 120000;
constexpr DWORD kSleeperMilliseconds = 600000;
constexpr std::int32_t kGetProcessUsage = 1008;
constexpr std::int32_t kIntervalMs = 10;
constexpr ULONG kAnswerBlock = 256 * 1024;  // the library's first guess, which fits here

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

// The Windows calls of one $getprocessusage, alone; false when one failed.
bool plainUsageCalls(QuerySystem query) {
    auto* block = static_cast<unsigned char*>(std::malloc(kAnswerBlock));
    if (block == nullptr) return false;
    bool answered = true;
    FILETIME idle, kernel, user;
    for (int answer = 0; answer < 2; ++answer) {
        ULONG written = 0;
        answered = query(5 /* SystemProcessInformation */, block, kAnswerBlock, &written) >= 0 &&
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
    std::size_t problems = 0;
    bool plainFailed = false;
    std::vector<bench::Series> all;
    for (const int extra : {10, 150}) {
        // Sleepers that outlive the whole run (a few minutes at 150).
        const int more = extra - int(sleepers.running());
        for (int k = 0; k < more; ++k) sleepers.start(kSleeperMilliseconds);
        if (!sleepers.waitUp(more, kStartUpMilliseconds)) {
            std::fprintf(stderr, "not all of %d sleepers came up: %s\n", extra,
                         sleepers.whyNotUp().c_str());
            return 1;
        }
        const std::string size = std::to_string(extra);
        bench::RepeatedListing whole(entry, kGetProcessUsage, calls, {kIntervalMs});
        bench::RepeatedListing filtered(entry, kGetProcessUsage, calls, {kIntervalMs, self});
        HostShare share;
        std::vector<bench::Work> works{
            {"usage_" + size + "_plain_calls",
             [&] {
                 for (int call = 0; call < calls; ++call) plainFailed |= !plainUsageCalls(query);
             }},
            {"usage_" + size + "_library", [&] { whole.run(); }, [&] { whole.prepare(); },
             [&] { whole.check(); }},
            {"usage_" + size + "_library_one", [&] { filtered.run(); }, [&] { filtered.prepare(); },
             [&] { filtered.check(); }},
            // After the library's, whose first run gives the rows to list.
            {"usage_" + size + "_plain_calls_and_host",
             [&] {
                 for (int call = 0; call < calls; ++call) {
                     plainFailed |= !plainUsageCalls(query);
                     share.listing(whole.rows);
                 }
             },
             [&] { share.prepare(entry); }, [&] { share.check(); }},
        };
        const auto series = bench::compareRounds<bench::ThreadCpuStopwatch>(repetitions, works);
        all.insert(all.end(), series.begin(), series.end());
        // The wall time of the whole call, once per round, for scale.
        std::vector<bench::Work> wall{{"usage_" + size + "_library_wall", [&] { whole.run(); },
                                       [&] { whole.prepare(); }, [&] { whole.check(); }}};
        const auto walled = bench::compareRounds({repetitions.rounds, 1}, wall);
        all.insert(all.end(), walled.begin(), walled.end());

        std::printf(
            "%d extra processes, %d calls a run: rows listed %zu (filtered %zu), "
            "reports and host breaches %zu\n",
            extra, calls, whole.rows, filtered.rows, whole.problems + filtered.problems);
        bench::printRatio(
            ("thread CPU, $getprocessusage / its Windows calls alone, " + size + " extra processes")
                .c_str(),
            all, "usage_" + size + "_library", "usage_" + size + "_plain_calls");
        bench::printRatio(
            ("  / those calls and the host's share of the listing, " + size + " extra processes")
                .c_str(),
            all, "usage_" + size + "_library", "usage_" + size + "_plain_calls_and_host");
        bench::printRatio(
            ("  filtered to one process / its Windows calls alone, " + size + " extra processes")
                .c_str(),
            all, "usage_" + size + "_library_one", "usage_" + size + "_plain_calls");
        bench::printRatio(
            ("  thread CPU / wall time of the call, " + size + " extra processes").c_str(), all,
            "usage_" + size + "_library", "usage_" + size + "_library_wall");
        problems += whole.problems + filtered.problems + share.breaches();
    }
    sleepers.endAll();
    std::printf("%d rounds of %d runs of %d calls\n", repetitions.rounds, repetitions.runs, calls);
    bench::printRatio("thread CPU of $getprocessusage, 150 / 10 extra processes", all,
                      "usage_150_library", "usage_10_library");
    bench::printRatio("  of the plain loop, 150 / 10 extra processes", all, "usage_150_plain_calls",
                      "usage_10_plain_calls");
    if (plainFailed) std::fprintf(stderr, "a Windows call of the plain loop failed\n");
    return problems == 0 && !plainFailed ? 0 : 1;
}
