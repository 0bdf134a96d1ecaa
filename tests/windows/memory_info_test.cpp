// $getmemoryinfo of the real LUDRA.dll against what GlobalMemoryStatusEx and
// GetPerformanceInfo, read by the test itself, say of the same machine. Wine
// 8 has no page-file answer: the machine's row alone, with its page-file
// cells empty and nothing reported.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/windows/dll_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;

constexpr std::int32_t kGetMemoryInfo = 1015;
// Positions of the cells in a listed row, counted from 0: kName is 0 and kPeak is 15, which is why
// the test insists on 16 cells before it indexes a row. The order must follow the library's
// columns.
enum Column {
    kName,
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

// Widens an integer cell to 64 bits so that differences cannot overflow; a cell of another kind,
// an empty one included, gives -1.
std::int64_t number(const Cell& cell) {
    const auto* value = std::get_if<std::int32_t>(&cell);
    return value != nullptr ? *value : -1;
}
// Whole megabytes, rounded down: 3,145,727 bytes give 2.
std::int64_t megabytes(std::uint64_t bytes) {
    return static_cast<std::int64_t>(bytes >> 20);
}
// Passes when the two differ by at most `slack` in either direction. A miss is recorded without
// ending the test, so one run shows every figure that is off.
void expectWithin(std::int64_t actual, std::int64_t expected, std::int64_t slack,
                  const char* what) {
    EXPECT_LE(std::llabs(actual - expected), slack)
        << what << ": " << actual << " against " << expected;
}

class MemoryInfoTest : public testing::LudraDllTest {};

TEST_F(MemoryInfoTest, TheMachinesRowAgreesWithWhatWindowsSaysAndWineHasNoPageFiles) {
    const refhost::ListSnapshot listed = listingOf(kGetMemoryInfo);
    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
    memory.dwLength = sizeof memory;
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    PERFORMANCE_INFORMATION performance{};
    ASSERT_TRUE(K32GetPerformanceInfo(&performance, sizeof performance));
    expectNoReports();
    ASSERT_EQ(listed.rows.size(), 1u) << "Wine 8 has no page-file answer";
    const auto& row = listed.rows[0];
    // Fatal, since the checks below index the row up to kPeak.
    ASSERT_EQ(row.size(), 16u);
    EXPECT_EQ(row[kName], Cell{std::u32string(U"_Machine")});
    for (const Column column : {kTotal, kUsed, kPeak}) EXPECT_EQ(row[column], Cell{}) << column;

    // The memory figures of PERFORMANCE_INFORMATION count pages, so each is multiplied by this
    // before the conversion: 262,144 pages of 4,096 bytes are 1,024 MB.
    const std::uint64_t page = performance.PageSize;
    std::printf("physical %lld of %lld MB free, commit %lld of %lld MB, %lld processes\n",
                static_cast<long long>(number(row[kPhysicalAvailable])),
                static_cast<long long>(number(row[kPhysicalTotal])),
                static_cast<long long>(number(row[kCommitTotal])),
                static_cast<long long>(number(row[kCommitLimit])),
                static_cast<long long>(number(row[kProcesses])));
    // Compared exactly, as installed memory does not move between the readings.
    EXPECT_EQ(number(row[kPhysicalTotal]), megabytes(memory.ullTotalPhys));
    // What moves between the two readings: other programs of the machine.
    const std::int64_t slackMB = megabytes(memory.ullTotalPhys) / 20 + 64;
    // On a machine with 16,384 MB the slack is 16,384 / 20 + 64 = 883 MB.
    expectWithin(number(row[kPhysicalAvailable]), megabytes(memory.ullAvailPhys), slackMB,
                 "PhysicalAvailable");
    // A percentage, so its slack is 5 points, not megabytes.
    expectWithin(number(row[kMemoryLoad]), std::int64_t{memory.dwMemoryLoad}, 5, "MemoryLoad");
    expectWithin(number(row[kCommitTotal]), megabytes(performance.CommitTotal * page), slackMB,
                 "CommitTotal");
    expectWithin(number(row[kCommitLimit]), megabytes(performance.CommitLimit * page), slackMB,
                 "CommitLimit");
    // Both cells come from the same listing, so no slack is needed.
    EXPECT_LE(number(row[kCommitTotal]), number(row[kCommitLimit]));
    expectWithin(number(row[kCommitPeak]), megabytes(performance.CommitPeak * page), slackMB,
                 "CommitPeak");
    expectWithin(number(row[kSystemCache]), megabytes(performance.SystemCache * page), slackMB,
                 "SystemCache");
    expectWithin(number(row[kKernelPaged]), megabytes(performance.KernelPaged * page), slackMB,
                 "KernelPaged");
    expectWithin(number(row[kKernelNonpaged]), megabytes(performance.KernelNonpaged * page),
                 slackMB, "KernelNonpaged");
    // Other tests start and end processes meanwhile.
    expectWithin(number(row[kProcesses]), std::int64_t{performance.ProcessCount}, 64, "Processes");
    expectWithin(number(row[kThreads]), std::int64_t{performance.ThreadCount}, 1024, "Threads");
    expectWithin(number(row[kHandles]), std::int64_t{performance.HandleCount}, 8192, "Handles");
    // The slack of 64 alone would let -1 pass where only 30 processes run, as the difference is
    // 31.
    EXPECT_GT(number(row[kProcesses]), 0);
}

}  // namespace
}  // namespace ludra
