// $getprocessusage of the real LUDRA.dll against the real Windows: a child
// that spins one thread through the interval shows one logical processor's
// share of the machine, a sleeping child none, and _Total at least the
// spinner's; the spinner's CPU time agrees with what GetProcessTimes says
// of it (read by the spinner itself: Wine gives another process's as 0).
// Among the crowd tests because no other test may take processors
// from the spinner while it is measured.
//
// Wine 8 gives no I/O counts in the system's process answer (every read,
// write and other count is 0), so the I/O columns are tested through the
// fake only.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "tests/windows/crowd/sleepers.h"
#include "tests/windows/crowd/spinner_times.h"
#include "tests/windows/dll_fixture.h"

namespace ludra::testing {
namespace {

using refhost::Cell;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetProcessUsage = 1008;
constexpr std::int32_t kIntervalMs = 500;
constexpr DWORD kChildMilliseconds = 60000;
enum Column { kPid, kName, kCpu, kKernel, kUser, kCpuTime };

std::int32_t integerIn(const Row& row, Column column) {
    const auto* value = std::get_if<std::int32_t>(&row[column]);
    return value != nullptr ? *value : -1;
}

class ProcessUsageTest : public LudraDllTest {
protected:
    // The rows of one call with these arguments after the list, which must answer 0.
    std::vector<Row> usage(const std::vector<std::int32_t>& arguments) {
        const HostValue list = host.makeList();
        std::vector<HostValue> params = {list};
        for (const std::int32_t argument : arguments) params.push_back(host.makeInteger(argument));
        const refhost::CallResult called = host.call(kGetProcessUsage, params);
        EXPECT_EQ(called.result, Cell{std::int32_t{0}}) << describe(called);
        return host.readListOf(list).rows;
    }
    static std::optional<Row> rowOf(const std::vector<Row>& rows, DWORD processId) {
        for (const Row& row : rows) {
            if (integerIn(row, kPid) == std::int32_t(processId)) return row;
        }
        return std::nullopt;
    }
};

TEST_F(ProcessUsageTest, ASpinningChildTakesOneProcessorsShareAndASleepingOneNone) {
    Sleepers children;
    const DWORD spinner = children.start(kChildMilliseconds, true);
    const DWORD sleeper = children.start(kChildMilliseconds);
    ASSERT_NE(spinner, 0u);
    ASSERT_NE(sleeper, 0u);
    ASSERT_TRUE(children.waitUp(2, 30000)) << children.whyNotUp();
    const auto processors =
        static_cast<std::int32_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    ASSERT_GT(processors, 0);
    const std::int32_t share = 10000 / processors;

    const std::int64_t spunBefore = spinnerCpuMilliseconds(spinner);
    const std::vector<Row> rows = usage({kIntervalMs});
    const std::int64_t spunAfter = spinnerCpuMilliseconds(spinner);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][kName], Cell{std::u32string(U"_Total")});
    const std::optional<Row> spun = rowOf(rows, spinner);
    const std::optional<Row> slept = rowOf(rows, sleeper);
    ASSERT_TRUE(spun && slept);
    std::printf(
        "spinner %d, sleeper %d, _Total %d of 10000 on %d processors; spinner %d ms, "
        "GetProcessTimes %lld ms\n",
        integerIn(*spun, kCpu), integerIn(*slept, kCpu), integerIn(rows[0], kCpu), processors,
        integerIn(*spun, kCpuTime), static_cast<long long>(spunAfter - spunBefore));

    // The margin: the spinner may lose its processor to other programs of
    // the machine part of the time (seen here: 58 % of it kept, with the
    // machine 93 % busy, and 22 % with the tests pinned to two processors
    // beside a benchmark; the test takes down to 10 %), and Windows (Wine:
    // Linux) adds CPU time at clock ticks, up to 16 ms over the 500.
    EXPECT_GE(integerIn(*spun, kCpu), share / 10);
    EXPECT_LE(integerIn(*spun, kCpu), share * 516 / 500 + 1);
    EXPECT_LE(integerIn(*slept, kCpu), share / 50);  // 2 % of one processor
    // Kernel and user shares are rounded apart.
    EXPECT_NEAR(integerIn(*spun, kCpu), integerIn(*spun, kKernel) + integerIn(*spun, kUser), 1);
    // The machine's times and the processes' are counted apart: a tick's worth.
    EXPECT_GE(integerIn(rows[0], kCpu), integerIn(*spun, kCpu) - share * 16 / 500);
    // The spinner's own reading was taken just outside the call, which
    // spends a few ms on its two answers beside the interval.
    EXPECT_LE(integerIn(*spun, kCpuTime), spunAfter - spunBefore + 16);
    EXPECT_GE(integerIn(*spun, kCpuTime), spunAfter - spunBefore - 100);
}

// A call without an interval measures from the previous call: once the
// shortest span (250 ms) has passed since it, at once, so that a script
// polling from a timer never blocks its host; made back to back, after
// waiting out the rest of the span, so that its figures span 16 clock ticks
// rather than the tick or none of the few ms between the calls. Either way
// the spinner's CPU time is what it read of itself.
TEST_F(ProcessUsageTest, ACallWithoutAnIntervalMeasuresSinceThePreviousOneOverTheShortestSpan) {
    Sleepers children;
    const DWORD spinner = children.start(kChildMilliseconds, true);
    ASSERT_NE(spinner, 0u);
    ASSERT_TRUE(children.waitUp(1, 30000)) << children.whyNotUp();
    for (const DWORD pause : {300u, 0u}) {
        SCOPED_TRACE(pause);
        usage({10});
        const std::int64_t spunBefore = spinnerCpuMilliseconds(spinner);
        Sleep(pause);
        const ULONGLONG started = GetTickCount64();
        const std::vector<Row> rows = usage({});
        const ULONGLONG took = GetTickCount64() - started;
        const std::int64_t spunAfter = spinnerCpuMilliseconds(spinner);
        const std::optional<Row> spun = rowOf(rows, spinner);
        ASSERT_TRUE(spun);
        std::printf(
            "after %lu ms the call took %llu ms; spinner %d of 10000, %d ms "
            "(GetProcessTimes %lld ms)\n",
            static_cast<unsigned long>(pause), static_cast<unsigned long long>(took),
            integerIn(*spun, kCpu), integerIn(*spun, kCpuTime),
            static_cast<long long>(spunAfter - spunBefore));
        if (pause != 0) {
            EXPECT_LT(took, 500u) << "the call waited";
        } else {
            // The span began as the first call ended, a moment before
            // `started`; GetTickCount64 moves by its own ticks.
            EXPECT_GE(took, 200u) << "the call did not wait out the span";
        }
        EXPECT_LE(integerIn(*spun, kCpuTime), spunAfter - spunBefore + 16);
        EXPECT_GE(integerIn(*spun, kCpuTime), spunAfter - spunBefore - 100);
    }
}

}  // namespace
}  // namespace ludra::testing
