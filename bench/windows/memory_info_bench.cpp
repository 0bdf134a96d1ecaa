// Under Wine or Windows: $getmemoryinfo of the real LUDRA.dll through the
// reference host, beside the Windows calls it makes made alone (the
// page-file answer, GlobalMemoryStatusEx and GetPerformanceInfo, and the
// page size when there are page files), and beside those calls with the
// host's share added (every host service the listing calls, called directly
// with texts made beforehand), which leaves only the library's own code
// between the two. Under Wine there is no page-file answer: one row.
//
//   ludra_windows_memory_info_bench.exe [rounds [runs]]     (default 7 50)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "bench/windows/host_listing.h"
#include "bench/windows/host_service_slots.h"
#include "bench/windows/timer.h"
#include "bridge/host_records.h"

namespace {

constexpr std::int32_t kGetMemoryInfo = 1015;
constexpr ULONG kFirstAnswerBytes = 1024;  // the library's first block
constexpr int kColumns = 16;

using QuerySystem = LONG(WINAPI*)(int, void*, ULONG, ULONG*);

QuerySystem querySystem() {
    return reinterpret_cast<QuerySystem>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
}

// The calls of one $getmemoryinfo; the sum of what they gave, so that none
// is optimised away.
ULONGLONG plainCalls(QuerySystem query) {
    unsigned char* block = new unsigned char[kFirstAnswerBytes];
    ULONG written = 0;
    ULONGLONG sum = 0;
    if (query(18 /* SystemPageFileInformation */, block, kFirstAnswerBytes, &written) >= 0) {
        SYSTEM_INFO system;
        GetNativeSystemInfo(&system);
        sum += system.dwPageSize + written;
    }
    delete[] block;
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory)) sum += memory.ullAvailPhys;
    PERFORMANCE_INFORMATION performance{};
    if (K32GetPerformanceInfo(&performance, sizeof performance)) sum += performance.CommitTotal;
    return sum;
}

// What one $getmemoryinfo call asks of the host, asked directly, for the
// machine's row: as a listing begins, the 16 columns, a new value, the row
// and its 13 cells (its name and 12 figures: no page-file answer under
// Wine), and as a listing ends.
class HostShare : public ludra::bench::HostShareOfAListing {
public:
    HostShare() { ludra::bench::setAsciiText(columnName_, "PhysicalAvailableMB"); }

    void run() {
        using namespace ludra;
        static const std::u32string name = U"_Machine";
        const HostListHandle handle = beginListing();
        for (int column = 1; column <= kColumns; ++column) {
            slots.defineColumn(handle, column, column == 1 ? kTypeCharacter : kTypeInteger, 0,
                               column == 1 ? 255 : 0, 0, &*columnName_);
        }
        const HostValue made = slots.newValue();
        const std::int32_t number = slots.addRow(handle, 0, 0, 0);
        HostValue cell = nullptr;
        for (int column = 1; column <= 13; ++column) {
            slots.getCell(handle, number, column, &cell, 1);
            if (column == 1) {
                slots.freeValue(made);
                slots.setChars(cell, name.data(), std::int32_t(name.size()));
            } else {
                slots.setLong(cell, 12345);
            }
        }
        endListing(handle);
    }

private:
    ludra::HostTextBuffer<31> columnName_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 50});
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    const QuerySystem query = querySystem();
    if (entry == nullptr || query == nullptr) return 1;
    volatile ULONGLONG sink = 0;
    bench::HostListing listing(entry, kGetMemoryInfo, {});
    HostShare hostShare;
    std::vector<bench::Work> works{
        {"memory_info_plain_calls", [&] { sink = sink + plainCalls(query); }},
        {"memory_info_library", [&] { listing.run(); }, [&] { listing.prepare(); },
         [&] { listing.check(); }},
        {"memory_info_plain_calls_and_host",
         [&] {
             sink = sink + plainCalls(query);
             hostShare.run();
         },
         [&] { hostShare.prepare(entry); }, [&] { hostShare.check(); }},
    };
    const auto series = bench::compareRounds(repetitions, works);
    const std::size_t breaches = listing.breaches() + hostShare.breaches();
    std::printf("%d rounds of %d runs; rows listed: %zu, reports: %zu, host breaches: %zu\n",
                repetitions.rounds, repetitions.runs, listing.rows(), listing.reports(), breaches);
    bench::printRatio("$getmemoryinfo / its calls alone", series, "memory_info_library",
                      "memory_info_plain_calls");
    bench::printRatio("$getmemoryinfo / those calls and the host's share", series,
                      "memory_info_library", "memory_info_plain_calls_and_host");
    return breaches == 0 && listing.rows() >= 1 ? 0 : 1;
}
