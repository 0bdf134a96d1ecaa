// $getmemoryinfo(list)
//
// Fills `list` with the machine's memory, then its page files, and returns 0:
// the first row is the machine's, named _Machine; each later row is one page
// file, named by its path. A script tells them apart by the name: a page
// file's is a full path, never "_Machine". Columns, in order (the machine's
// from GlobalMemoryStatusEx (2 to 4) and kernel32's GetPerformanceInfo (5 to
// 13), the page files' from the page-file answer of NtQuerySystemInformation):
//
//   1 Name                 text     _Machine; a page file's path
//   2 PhysicalTotalMB      integer  MB (2^20 bytes) of physical memory
//   3 PhysicalAvailableMB  integer  MB of it free for use now
//   4 MemoryLoadPercent    integer  0 to 100, the share in use
//   5 CommitTotalMB        integer  MB committed (the commit charge)
//   6 CommitLimitMB        integer  MB that can be committed without a
//                                   page file growing: memory plus page files
//   7 CommitPeakMB         integer  the most committed since boot
//   8 SystemCacheMB        integer  MB of the system cache
//   9 KernelPagedMB        integer  MB of the kernel's paged pool
//  10 KernelNonpagedMB     integer  MB of its nonpaged pool
//  11 HandleCount          integer  open handles
//  12 ProcessCount         integer  processes
//  13 ThreadCount          integer  threads
//  14 TotalMB              integer  a page file's size now; in _Machine the
//                                   sum over the page files
//  15 UsedMB               integer  the part of it in use (never the commit
//                                   charge), never more than TotalMB
//  16 PeakMB               integer  the most of it in use since boot
//
// The machine's cells are empty in a page file's row and the page file's
// are, in _Machine, their sums. A machine with no page file has the
// _Machine row alone, with 0 in its page-file cells. A call that fails
// leaves its cells empty and is reported; a Windows that has no page-file
// answer (Wine) leaves the page-file cells empty, unreported. No figure
// wraps: one beyond 32 bits reads 2147483647; CommitTotalMB never exceeds
// CommitLimitMB nor PhysicalAvailableMB PhysicalTotalMB.
//
//   $getmemoryinfo(lMem)   -> 0, _Machine and a row per page file
//
// Results: -1 for a wrong number of parameters; -2 when the host refused a
// row; else 0, also when parameter 1 holds no list (nothing is done then).
#include <cstdint>

#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/machine/megabytes.h"
#include "sysinfo/machine/page_files.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

constexpr ColumnSpec kMemoryColumns[] = {
    {u"Name", kTypeCharacter, kCutTextCharacters},
    {u"PhysicalTotalMB", kTypeInteger, 0},
    {u"PhysicalAvailableMB", kTypeInteger, 0},
    {u"MemoryLoadPercent", kTypeInteger, 0},
    {u"CommitTotalMB", kTypeInteger, 0},
    {u"CommitLimitMB", kTypeInteger, 0},
    {u"CommitPeakMB", kTypeInteger, 0},
    {u"SystemCacheMB", kTypeInteger, 0},
    {u"KernelPagedMB", kTypeInteger, 0},
    {u"KernelNonpagedMB", kTypeInteger, 0},
    {u"HandleCount", kTypeInteger, 0},
    {u"ProcessCount", kTypeInteger, 0},
    {u"ThreadCount", kTypeInteger, 0},
    {u"TotalMB", kTypeInteger, 0},
    {u"UsedMB", kTypeInteger, 0},
    {u"PeakMB", kTypeInteger, 0},
};

enum MemoryColumn : std::int32_t {
    kName = 1,
    kPhysicalTotal,
    kPhysicalAvailable,
    kMemoryLoad,
    kCommitTotal,
    kCommitLimit,
    kCommitPeak,
    kSystemCache,
    kKernelPaged,
    kKernelNonpaged,
    kHandles,
    kProcesses,
    kThreads,
    kTotal,
    kUsed,
    kPeak,
};

std::uint64_t bytesOf(std::uint64_t pages, std::uint64_t pageSize) {
    if (pageSize != 0 && pages > ~std::uint64_t{0} / pageSize) return ~std::uint64_t{0};
    return pages * pageSize;
}

std::uint64_t atMost(std::uint64_t value, std::uint64_t bound) {
    return value < bound ? value : bound;
}

void writePhysical(RowWriter& row) {
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (!GlobalMemoryStatusEx(&memory)) {
        reportSystemError(u"GlobalMemoryStatusEx");
        return;
    }
    row.setLong(kPhysicalTotal, megabytesOf(memory.ullTotalPhys));
    row.setLong(kPhysicalAvailable, megabytesOf(atMost(memory.ullAvailPhys, memory.ullTotalPhys)));
    row.setLong(kMemoryLoad, static_cast<std::int32_t>(atMost(memory.dwMemoryLoad, 100)));
}

void writePerformance(RowWriter& row) {
    PERFORMANCE_INFORMATION performance{};
    performance.cb = sizeof performance;
    if (!K32GetPerformanceInfo(&performance, sizeof performance)) {
        reportSystemError(u"GetPerformanceInfo");
        return;
    }
    const std::uint64_t page = performance.PageSize;
    const auto mb = [page](std::uint64_t pages) { return megabytesOf(bytesOf(pages, page)); };
    row.setLong(kCommitTotal, mb(atMost(performance.CommitTotal, performance.CommitLimit)));
    row.setLong(kCommitLimit, mb(performance.CommitLimit));
    row.setLong(kCommitPeak, mb(performance.CommitPeak));
    row.setLong(kSystemCache, mb(performance.SystemCache));
    row.setLong(kKernelPaged, mb(performance.KernelPaged));
    row.setLong(kKernelNonpaged, mb(performance.KernelNonpaged));
    row.setLong(kHandles, clampedToInt32(performance.HandleCount));
    row.setLong(kProcesses, clampedToInt32(performance.ProcessCount));
    row.setLong(kThreads, clampedToInt32(performance.ThreadCount));
}

struct PageFileSizes {
    std::uint64_t totalPages = 0;
    std::uint64_t usedPages = 0;
    std::uint64_t peakPages = 0;
};

void writeSizes(RowWriter& row, const PageFileSizes& sizes, std::uint64_t pageSize) {
    row.setLong(kTotal, megabytesOf(bytesOf(sizes.totalPages, pageSize)));
    row.setLong(kUsed, megabytesOf(bytesOf(sizes.usedPages, pageSize)));
    row.setLong(kPeak, megabytesOf(bytesOf(sizes.peakPages, pageSize)));
}

// The path, cut where a cell's text is cut.
void writePath(RowWriter& row, const PageFile& file) {
    char16_t path[kCutTextCharacters + 1];
    std::int32_t units = 0;
    for (; units < file.nameUnits && units < kCutTextCharacters; ++units) {
        path[units] = file.name[units];
    }
    path[units] = 0;
    if (units > 0) row.setText(kName, path);
}

FillOutcome fillMemoryInfo(ListHandle& list) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kMemoryColumns);

    // Taken first: a block that cannot be had fails the message before any
    // row is added.
    PageFileAnswer answer;
    const PageFileAnswer::Outcome outcome = answer.take();
    if (outcome == PageFileAnswer::Outcome::OutOfMemory) return FillOutcome::OutOfMemory;
    const bool pageFilesRead = outcome == PageFileAnswer::Outcome::Read;
    std::uint64_t pageSize = 0;
    if (pageFilesRead) {
        SYSTEM_INFO system{};
        GetNativeSystemInfo(&system);  // never fails
        pageSize = system.dwPageSize;
    }

    ValueHandle cell;  // one value for the whole listing, moved from cell to cell
    {
        RowWriter machine(list, cell);
        if (!machine.added()) return FillOutcome::Filled;  // the refused row gives -2
        machine.setText(kName, u"_Machine");
        writePhysical(machine);
        writePerformance(machine);
        if (!pageFilesRead) return FillOutcome::Filled;
        PageFileSizes sum;
        PageFile file;
        while (answer.next(file)) {
            sum.totalPages += file.totalPages;
            sum.usedPages += file.usedPages;
            sum.peakPages += file.peakPages;
        }
        writeSizes(machine, sum, pageSize);
    }

    answer.restart();
    PageFile file;
    while (answer.next(file)) {
        RowWriter row(list, cell);
        if (!row.added()) return FillOutcome::Filled;
        writePath(row, file);
        writeSizes(row, {file.totalPages, file.usedPages, file.peakPages}, pageSize);
    }
    return FillOutcome::Filled;
}

}  // namespace

void getMemoryInfo(const ScriptCall& call, ScriptResult& result) {
    fillListParameter(call, result, kExactlyOneParameter, fillMemoryInfo);
}

}  // namespace ludra
