// Under Wine or Windows: the calling thread's own CPU time for
// $getnetworkadapters of the real LUDRA.dll over its shortest interval
// (10 ms), the interval's sleep aside (a sleeping thread spends none), side
// by side in one run with
//   (p) a plain loop of the same Windows calls: GetIfTable2, Sleep(10),
//       GetIfTable2 again and GetAdaptersAddresses (the same flags, into a
//       block of 16 KB grown when the answer asks for more), every row's
//       counters and every adapter's unicast addresses read;
//   (p') the plain loop with the host's share: the host service calls the
//       listing makes (24 columns; a row and its cells an interface) made
//       directly, so that the ratio to it is the library's own cost;
//   (w) the whole call's wall time, for scale.
// Thread times move in clock ticks, so a run is `calls` calls in a row.
//
//   ludra_windows_network_adapters_bench.exe [rounds [runs [calls]]]   (default 5 3 40)
#include <winsock2.h>
#include <windows.h>
#include <ws2ipdef.h>  // before iphlpapi.h, for the interface table
#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/windows/host_listing.h"
#include "bench/windows/host_service_slots.h"
#include "bench/windows/timer.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"

namespace {

using namespace ludra;

constexpr std::int32_t kGetNetworkAdapters = 1013;
constexpr std::int32_t kIntervalMs = 10;
constexpr std::int32_t kColumns = 24;
constexpr ULONG kFlags =
    GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_INCLUDE_GATEWAYS;

// What one $getnetworkadapters call asks of the host, asked directly: its
// 24 columns, then a row and its cells an interface (texts as long as an
// interface's name, numbers as decimal texts, the two rates as integers).
class HostShare : public bench::HostShareOfAListing {
public:
    HostShare() {
        bench::setAsciiText(name_, "Column");
        bench::setAsciiText(text_, "Ethernet adapter");
        bench::setAsciiText(digits_, "4886718345");
    }
    void listing(std::size_t rows) {
        const HostListHandle handle = beginListing();
        for (std::int32_t column = 1; column <= kColumns; ++column) {
            slots.defineColumn(handle, column, isInteger(column) ? kTypeInteger : kTypeCharacter, 0,
                               isInteger(column) ? 0 : 255, 0, &*name_);
        }
        HostValue cell = nullptr;
        HostValue made = slots.newValue();
        for (std::size_t row = 0; row < rows; ++row) {
            const std::int32_t number = slots.addRow(handle, 0, 0, 0);
            for (std::int32_t column = 1; column <= kColumns; ++column) {
                slots.getCell(handle, number, column, &cell, 1);
                if (made != nullptr) slots.freeValue(std::exchange(made, nullptr));
                if (isInteger(column)) {
                    slots.setLong(cell, column);
                } else {
                    slots.setText(cell, column >= 13 ? &*digits_ : &*text_,
                                  column >= 13 ? 20 : 255);
                }
            }
        }
        if (made != nullptr) slots.freeValue(made);
        endListing(handle);
    }

private:
    static bool isInteger(std::int32_t column) {
        return column == 1 || column == 11 || column == 12 || column >= 23;
    }
    HostTextBuffer<31> name_;
    HostTextBuffer<255> text_;
    HostTextBuffer<20> digits_;
};

// The Windows calls of one $getnetworkadapters, alone, each answer read;
// false when one failed.
bool plainAdapterCalls(std::vector<unsigned char>& block, unsigned long long& sum) {
    bool answered = true;
    for (int table = 0; table < 2; ++table) {
        MIB_IF_TABLE2* rows = nullptr;
        if (GetIfTable2(&rows) != NO_ERROR) return false;
        for (ULONG i = 0; i < rows->NumEntries; ++i) {
            sum += rows->Table[i].InOctets + rows->Table[i].OutOctets +
                   rows->Table[i].InterfaceLuid.Value;
        }
        FreeMibTable(rows);
        if (table == 0) Sleep(kIntervalMs);
    }
    for (int call = 0; call < 5; ++call) {
        ULONG size = static_cast<ULONG>(block.size());
        const ULONG status =
            GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(block.data()), &size);
        if (status == ERROR_BUFFER_OVERFLOW) {
            block.resize(size + size / 4);
            continue;
        }
        answered = status == NO_ERROR;
        if (!answered) break;
        for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(block.data());
             adapter != nullptr; adapter = adapter->Next) {
            sum += adapter->Luid.Value + adapter->FriendlyName[0];
            for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
                 unicast = unicast->Next) {
                sum += unicast->OnLinkPrefixLength;
            }
        }
        break;
    }
    return answered;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {5, 3});
    const int calls = argc > 3 ? std::max(1, std::atoi(argv[3])) : 40;
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    if (entry == nullptr) return 1;

    std::vector<unsigned char> block(16 * 1024);
    volatile unsigned long long sink = 0;
    unsigned long long sum = 0;
    bool plainFailed = false;
    bench::RepeatedListing library(entry, kGetNetworkAdapters, calls, {kIntervalMs});
    HostShare share;
    std::vector<bench::Work> works{
        {"adapters_plain_calls",
         [&] {
             for (int call = 0; call < calls; ++call) plainFailed |= !plainAdapterCalls(block, sum);
             sink = sink + sum;
         }},
        {"adapters_library", [&] { library.run(); }, [&] { library.prepare(); },
         [&] { library.check(); }},
        // After the library's, whose first run gives the rows to list.
        {"adapters_plain_calls_and_host",
         [&] {
             for (int call = 0; call < calls; ++call) {
                 plainFailed |= !plainAdapterCalls(block, sum);
                 share.listing(library.rows);
             }
             sink = sink + sum;
         },
         [&] { share.prepare(entry); }, [&] { share.check(); }},
    };
    std::vector<bench::Series> all =
        bench::compareRounds<bench::ThreadCpuStopwatch>(repetitions, works);
    // The wall time of the whole call, once per round, for scale.
    std::vector<bench::Work> wall{{"adapters_library_wall", [&] { library.run(); },
                                   [&] { library.prepare(); }, [&] { library.check(); }}};
    const auto walled = bench::compareRounds({repetitions.rounds, 1}, wall);
    all.insert(all.end(), walled.begin(), walled.end());

    std::printf(
        "%d rounds of %d runs of %d calls: interfaces listed %zu, reports and host breaches %zu\n",
        repetitions.rounds, repetitions.runs, calls, library.rows,
        library.problems + share.breaches());
    bench::printRatio("thread CPU, $getnetworkadapters / its Windows calls alone", all,
                      "adapters_library", "adapters_plain_calls");
    bench::printRatio("  / those calls and the host's share of the listing", all,
                      "adapters_library", "adapters_plain_calls_and_host");
    bench::printRatio("  thread CPU / wall time of the call", all, "adapters_library",
                      "adapters_library_wall");
    if (plainFailed) std::fprintf(stderr, "a Windows call of the plain loop failed\n");
    return library.problems == 0 && share.breaches() == 0 && !plainFailed && library.rows > 0 ? 0
                                                                                              : 1;
}
