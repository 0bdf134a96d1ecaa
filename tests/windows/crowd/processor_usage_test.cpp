// $getprocessorusage of the real LUDRA.dll against the real Windows: a child
// that spins one thread pinned to one processor shows that processor busy
// and not every other one, and _Total agrees with $getprocessusage's when the
// two measure nearly the same interval. Among the crowd tests because no
// other test may take processors from the spinner while it is measured.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/windows/crowd/sleepers.h"
#include "tests/windows/crowd/spinner_times.h"
#include "tests/windows/dll_fixture.h"

namespace ludra::testing {
namespace {

using refhost::Cell;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetProcessorUsage = 1014;
constexpr std::int32_t kGetProcessUsage = 1008;
constexpr std::int32_t kIntervalMs = 500;
constexpr DWORD kChildMilliseconds = 60000;
constexpr int kWantedProcessor = 3;
enum Column { kName, kGroup, kNumber, kBusy, kUser, kKernel, kInterrupt, kDpc, kIdle };

std::int32_t integerIn(const Row& row, int column) {
    const auto* value = std::get_if<std::int32_t>(&row[static_cast<std::size_t>(column)]);
    return value != nullptr ? *value : -1;
}

// Processor 3 of group 0 when this process may run there; else the last
// processor it may run on (the CI machine pins the tests to two); -1 when
// the affinity cannot be read.
int processorToPin() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
        return -1;
    }
    if ((process >> kWantedProcessor) & 1) return kWantedProcessor;
    int last = 0;
    for (int n = 0; n < 64; ++n) {
        if ((process >> n) & 1) last = n;
    }
    return last;
}

class ProcessorUsageTest : public LudraDllTest {
protected:
    std::vector<Row> rowsOf(std::int32_t id, std::vector<HostValue> extra) {
        return listingOf(id, std::move(extra)).rows;
    }
};

TEST_F(ProcessorUsageTest, ASpinnerPinnedToOneProcessorKeepsThatOneBusy) {
    const int pinned = processorToPin();
    ASSERT_GE(pinned, 0) << "GetProcessAffinityMask failed: " << GetLastError();
    if (pinned != kWantedProcessor) {
        std::printf("processor %d is not this process's to run on: pinned to %d instead\n",
                    kWantedProcessor, pinned);
    }
    Sleepers children;
    const DWORD spinner = children.start(kChildMilliseconds, true, pinned);
    ASSERT_NE(spinner, 0u);
    ASSERT_TRUE(children.waitUp(1, 30000)) << children.whyNotUp();

    const long long spunBefore = spinnerCpuMilliseconds(spinner);
    const std::vector<Row> rows = rowsOf(kGetProcessorUsage, {host.makeInteger(kIntervalMs)});
    const long long spunAfter = spinnerCpuMilliseconds(spinner);
    const auto processors = static_cast<std::size_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    ASSERT_EQ(rows.size(), processors + 1);
    const Row& total = rows.back();
    EXPECT_EQ(total[kName], Cell{std::u32string(U"_Total")});
    const Row& busy = rows[static_cast<std::size_t>(pinned)];
    EXPECT_EQ(integerIn(busy, kGroup), 0);
    EXPECT_EQ(integerIn(busy, kNumber), pinned);
    int leastBusyOther = 10000;
    for (std::size_t n = 0; n < processors; ++n) {
        std::printf("%s busy %d (user %d, kernel %d, idle %d)\n",
                    refhost::toUtf8(std::get<std::u32string>(rows[n][kName])).c_str(),
                    integerIn(rows[n], kBusy), integerIn(rows[n], kUser),
                    integerIn(rows[n], kKernel), integerIn(rows[n], kIdle));
        EXPECT_LE(std::abs(integerIn(rows[n], kBusy) + integerIn(rows[n], kIdle) - 10000), 2);
        if (n != static_cast<std::size_t>(pinned)) {
            leastBusyOther = std::min(leastBusyOther, integerIn(rows[n], kBusy));
        }
    }
    std::printf("_Total %d; the spinner spun %lld ms of the %d\n", integerIn(total, kBusy),
                spunAfter - spunBefore, kIntervalMs);

    // The margins of the usage tests: the spinner may lose its processor to
    // other programs part of the time (the test takes down to a quarter),
    // and Windows (Wine: Linux) adds time at clock ticks.
    EXPECT_GE(integerIn(busy, kBusy), 2500);
    // The spinner ran on its processor alone: that processor was busy at
    // least as long as the spinner spun, within two ticks and the few ms the
    // call spends on its answers beside the interval.
    EXPECT_GE(integerIn(busy, kBusy) * kIntervalMs / 10000, spunAfter - spunBefore - 32 - 50);
    // Unless the machine is nearly full, some other processor was less busy.
    if (processors > 1 && integerIn(total, kBusy) < 9000) {
        EXPECT_LT(leastBusyOther, integerIn(busy, kBusy));
    }
}

// _Total is in hundredths of the whole machine, as $getprocessusage's is:
// measured from one call to the next of each, a few ms apart, the two agree
// within the ticks and the load that changed in those ms.
TEST_F(ProcessorUsageTest, TheTotalAgreesWithTheProcessUsageTotal) {
    Sleepers children;
    ASSERT_NE(children.start(kChildMilliseconds, true), 0u);
    ASSERT_TRUE(children.waitUp(1, 30000)) << children.whyNotUp();
    rowsOf(kGetProcessorUsage, {host.makeInteger(10)});
    rowsOf(kGetProcessUsage, {host.makeInteger(10)});
    Sleep(1000);
    const std::vector<Row> processors = rowsOf(kGetProcessorUsage, {});
    const std::vector<Row> usage = rowsOf(kGetProcessUsage, {});
    ASSERT_FALSE(processors.empty());
    ASSERT_FALSE(usage.empty());
    const std::int32_t ofProcessors = integerIn(processors.back(), kBusy);
    const std::int32_t ofUsage = integerIn(usage[0], 2);  // CpuPercent
    std::printf("_Total %d by processor, %d by process\n", ofProcessors, ofUsage);
    EXPECT_LE(std::abs(ofProcessors - ofUsage), 500);
}

}  // namespace
}  // namespace ludra::testing
