// $getprocessusage through the reference host over the fake Windows: a
// machine whose times and processes change while the library waits (the
// fake clock's scheduled changes), the sample kept between calls, the
// failures of each call, and its scenario for the Windows-fault walk.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fakewin/fake_clock.h"
#include "fakewin/fake_machine.h"
#include "fakewin/processes/fake_process_details.h"
#include "glue/heap_block.h"
#include "sysinfo/measuring_span.h"
#include "sysinfo/processes/kept_usage_sample.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/shared/text_conversion.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using fakewin::detailsOf;
using refhost::Cell;
using refhost::ColumnInfo;
using refhost::ListSnapshot;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetProcessUsage = 1008;
constexpr DWORD kSystemPid = 4;
constexpr DWORD kHostPid = 4000;
constexpr DWORD kWorkerPid = 5000;
constexpr std::int64_t kMs = 10'000;  // 100 ns units in a millisecond
constexpr std::int64_t kCreated = 134421022141234567;

const std::vector<ColumnInfo> kColumns = {
    {kTypeInteger, 0, U"ProcessID"},    {kTypeCharacter, 255, U"Name"},
    {kTypeInteger, 0, U"CpuPercent"},   {kTypeInteger, 0, U"KernelPercent"},
    {kTypeInteger, 0, U"UserPercent"},  {kTypeInteger, 0, U"CpuTimeMs"},
    {kTypeInteger, 0, U"WorkingSetKB"}, {kTypeInteger, 0, U"IoReadKB"},
    {kTypeInteger, 0, U"IoWriteKB"},    {kTypeInteger, 0, U"IoOtherKB"},
};
enum Column { kPid, kName, kCpu, kKernel, kUser, kCpuTime, kWorkingSet, kRead, kWrite, kOther };

const Cell kEmpty{};
Cell number(std::int64_t n) {
    return Cell{static_cast<std::int32_t>(n)};
}
Cell text(std::u32string_view characters) {
    return Cell{std::u32string(characters)};
}

fakewin::SystemFacts& facts() {
    return fakewin::machine().system;
}

// Four processors; the idle process, the system, the host and a worker.
void describeMachine() {
    fakewin::resetMachine();
    keptUsageSample.release();  // as a fresh load of the library finds it
    facts().groupProcessors = {4};
    facts().idleTime = 900'000 * kMs;
    facts().kernelTime = 1'000'000 * kMs;
    facts().userTime = 200'000 * kMs;
    fakewin::addProcess(0, u"");
    fakewin::addProcess(kSystemPid, u"System");
    fakewin::addProcess(kHostPid, u"host.exe", 1200);
    fakewin::addProcess(kWorkerPid, u"worker.exe", kHostPid);
    detailsOf(0).kernelTime = 900'000 * kMs;
    detailsOf(kSystemPid).creationTime = 134421000000000000;
    for (const DWORD pid : {kHostPid, kWorkerPid}) {
        fakewin::FakeProcessDetails& details = detailsOf(pid);
        details.creationTime = kCreated + pid;
        details.kernelTime = 5'000 * kMs;
        details.userTime = 7'000 * kMs;
        details.workingSetBytes = std::uint64_t{pid} * 1024;
        details.readTransferBytes = 1 << 20;
        details.writeTransferBytes = 2 << 20;
        details.otherTransferBytes = 3 << 20;
    }
}

// What the machine and the worker do in `ms` ms: the worker keeps one of
// the four processors busy (a quarter in kernel mode), the system takes
// 1/8 of one in kernel mode, the rest of the machine is idle.
void runFor(std::int64_t ms) {
    fakewin::FakeProcessDetails& worker = detailsOf(kWorkerPid);
    worker.kernelTime += ms * kMs / 4;
    worker.userTime += ms * kMs * 3 / 4;
    detailsOf(kSystemPid).kernelTime += ms * kMs / 8;
    const auto idle = static_cast<ULONGLONG>(ms * kMs * 4 - ms * kMs - ms * kMs / 8);
    detailsOf(0).kernelTime += static_cast<std::int64_t>(idle);
    facts().idleTime += idle;
    facts().kernelTime += idle + static_cast<ULONGLONG>(ms * kMs / 4 + ms * kMs / 8);
    facts().userTime += static_cast<ULONGLONG>(ms * kMs * 3 / 4);
}

class ProcessUsageTest : public HostTest {
protected:
    ProcessUsageTest() { describeMachine(); }
    void TearDown() override {
        keptUsageSample.release();
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        HostTest::TearDown();
    }

    std::int32_t run(const std::vector<HostValue>& params) {
        host.clearReports();
        return callForStatus(kGetProcessUsage, params, changed_);
    }
    // The rows of a call with these arguments after the list, which must answer 0.
    std::vector<Row> rows(const std::vector<std::int32_t>& arguments) {
        const HostValue list = host.makeList(kOldList);
        std::vector<HostValue> params = {list};
        for (const std::int32_t argument : arguments) params.push_back(host.makeInteger(argument));
        EXPECT_EQ(run(params), 0);
        const ListSnapshot listed = host.readListOf(list);
        EXPECT_EQ(listed.columns, kColumns);
        return listed.rows;
    }
    static std::vector<std::int32_t> pids(const std::vector<Row>& rows) {
        std::vector<std::int32_t> ids;
        for (const Row& row : rows) {
            const auto* id = std::get_if<std::int32_t>(&row[kPid]);
            ids.push_back(id != nullptr ? *id : -1);
        }
        return ids;
    }
    bool changed_ = false;
};

TEST_F(ProcessUsageTest, EveryColumnOfWhatHappenedDuringTheInterval) {
    fakewin::atNextSleep([] {
        runFor(500);
        fakewin::FakeProcessDetails& worker = detailsOf(kWorkerPid);
        worker.workingSetBytes = 8 << 20;
        worker.readTransferBytes += (2 << 20) + 1023;  // a part of a KB is dropped
        worker.writeTransferBytes += 1 << 20;
        worker.otherTransferBytes += 10 << 10;
    });
    const std::vector<Row> expected = {
        // busy: 1/4 + 1/8 of one processor in kernel mode, 3/4 in user mode
        {kEmpty, text(U"_Total"), number(2813), number(938), number(1875), number(562),
         number(4000 + 8192), number(2048), number(1024), number(10)},
        {number(0), kEmpty, number(7188), number(7188), number(0), number(1437), number(0),
         number(0), number(0), number(0)},
        {number(kSystemPid), text(U"System"), number(313), number(313), number(0), number(62),
         number(0), number(0), number(0), number(0)},
        {number(kHostPid), text(U"host.exe"), number(0), number(0), number(0), number(0),
         number(4000), number(0), number(0), number(0)},
        {number(kWorkerPid), text(U"worker.exe"), number(2500), number(625), number(1875),
         number(500), number(8192), number(2048), number(1024), number(10)},
    };
    EXPECT_EQ(rows({500}), expected);
    EXPECT_TRUE(changed_);
    EXPECT_EQ(fakewin::sleepsMade(), std::vector<DWORD>{500});
    // The machine's times come from the idle process of the same answers.
    EXPECT_EQ(fakewin::callCount(Call::NtQuerySystemInformation), 2);
    EXPECT_EQ(fakewin::callCount(Call::GetSystemTimes), 0);
    EXPECT_EQ(fakewin::callCount(Call::OpenProcess), 0);
    EXPECT_TRUE(takeReports().empty());
}

// A system that lists no idle process (Wine) gives the machine's times
// through GetSystemTimes, which there covers every processor: the same
// _Total.
TEST_F(ProcessUsageTest, WithoutAnIdleProcessTheMachinesTimesAreGetSystemTimes) {
    auto& processes = fakewin::machine().processes;
    processes.erase(processes.begin());
    fakewin::atNextSleep([] { runFor(500); });
    const std::vector<Row> listed = rows({500});
    EXPECT_EQ(listed[0], (Row{kEmpty, text(U"_Total"), number(2813), number(938), number(1875),
                              number(562), number(4000 + 5000), number(0), number(0), number(0)}));
    EXPECT_EQ(fakewin::callCount(Call::GetSystemTimes), 2);
}

// Only a process present at both ends, with the same creation time, gets a
// row, in the order of the second answer.
TEST_F(ProcessUsageTest, AProcessThatStartsEndsOrTakesAReusedIdMeanwhileHasNoRow) {
    fakewin::atNextSleep([] {
        runFor(100);
        auto& processes = fakewin::machine().processes;
        std::erase_if(processes, [](const fakewin::FakeProcess& p) { return p.id == kHostPid; });
        fakewin::addProcess(6000, u"started.exe");
        // The worker ended and its id went to a new process.
        detailsOf(kWorkerPid).creationTime += 1;
        // The system now listed before the idle process.
        std::swap(processes[0], processes[1]);
    });
    EXPECT_EQ(pids(rows({100})), (std::vector<std::int32_t>{-1, kSystemPid, 0}));
}

TEST_F(ProcessUsageTest, WithAProcessIdTheTotalAndThatProcessOnly) {
    fakewin::atNextSleep([] { runFor(10); });
    EXPECT_EQ(pids(rows({10, kWorkerPid})), (std::vector<std::int32_t>{-1, kWorkerPid}));
    fakewin::atNextSleep([] { detailsOf(kWorkerPid).creationTime += 1; });
    EXPECT_EQ(pids(rows({10, kWorkerPid})), (std::vector<std::int32_t>{-1}));
    EXPECT_EQ(pids(rows({10, 4242})), (std::vector<std::int32_t>{-1}));
}

// A call without an interval measures from the previous call of any kind,
// without waiting once the shortest span has passed; only the first, with
// nothing to measure from, waits its second.
TEST_F(ProcessUsageTest, CallsWithoutAnIntervalMeasureSinceThePreviousCall) {
    fakewin::atNextSleep([] { runFor(1000); });
    EXPECT_EQ(rows({})[4][kCpu], number(2500));
    EXPECT_EQ(fakewin::sleepsMade(), std::vector<DWORD>{1000});

    fakewin::advanceClock(3000);
    runFor(3000);
    detailsOf(kWorkerPid).userTime += 1500 * kMs;  // and half a processor more
    const std::vector<Row> second = rows({});
    EXPECT_EQ(second[4][kCpu], number(3750));
    EXPECT_EQ(second[4][kCpuTime], number(4500));
    EXPECT_EQ(fakewin::callCount(Call::NtQuerySystemInformation), 3);

    fakewin::atNextSleep([] { runFor(20); });
    EXPECT_EQ(rows({20})[4][kCpuTime], number(20));
    fakewin::advanceClock(kShortestSpanMs);
    runFor(kShortestSpanMs);
    EXPECT_EQ(rows({0})[4][kCpuTime], number(kShortestSpanMs));  // 0 is the same as no interval
    EXPECT_EQ(fakewin::sleepsMade(), (std::vector<DWORD>{1000, 20}));
}

// Windows adds CPU time a clock tick at a time, so a measurement over the few
// ms between two calls made back to back would read a tick or none: a call
// that comes sooner than the shortest span after the kept answer waits out
// the rest of it, and measures over the whole span.
TEST_F(ProcessUsageTest, ACallSoonerThanTheShortestSpanWaitsOutItsRest) {
    fakewin::atNextSleep([] { runFor(1000); });
    rows({});
    fakewin::advanceClock(40);
    runFor(40);
    fakewin::atNextSleep([] { runFor(kShortestSpanMs - 40); });
    const std::vector<Row> soon = rows({});
    EXPECT_EQ(soon[4][kCpuTime], number(kShortestSpanMs));
    EXPECT_EQ(soon[4][kCpu], number(2500));
    EXPECT_EQ(fakewin::sleepsMade(), (std::vector<DWORD>{1000, kShortestSpanMs - 40}));
}

// While another thread's call holds the kept sample, a call measures over
// an interval of its own; the sample the other call then gives back goes,
// since a newer one is kept.
TEST_F(ProcessUsageTest, ACallThatFindsTheSampleHeldElsewhereWaitsForItsOwn) {
    rows({10});
    UsageSampleOwner held = keptUsageSample.take();
    ASSERT_NE(held, nullptr);
    fakewin::atNextSleep([] { runFor(1000); });
    EXPECT_EQ(rows({})[4][kCpu], number(2500));
    EXPECT_EQ(fakewin::sleepsMade(), (std::vector<DWORD>{10, 1000}));
    keptUsageSample.giveBack(std::move(held));
    fakewin::advanceClock(kShortestSpanMs);
    runFor(kShortestSpanMs);
    EXPECT_EQ(rows({})[4][kCpuTime], number(kShortestSpanMs));  // from the newer sample
    EXPECT_EQ(fakewin::sleepsMade().size(), 2u);
}

// Host threads calling at once share the one slot without a lock: each
// sample has one owner at a time, so none is freed twice or lost (the
// sanitizers see either).
TEST(KeptUsageSample, ThreadsTakingAndKeepingAtOnceShareItSafely) {
    keptUsageSample.release();
    std::atomic<int> taken{0};
    const auto work = [&taken] {
        for (int i = 0; i < 20000; ++i) {
            if (UsageSampleOwner sample = keptUsageSample.take()) {
                ++taken;
                EXPECT_EQ(sample->count, 0u);
                if (i % 3 == 0) {
                    keptUsageSample.giveBack(std::move(sample));
                    continue;
                }
            }
            auto* block = allocateArray<unsigned char>(sizeof(UsageSample));
            ASSERT_NE(block, nullptr);
            keptUsageSample.keep(UsageSampleOwner(new (block) UsageSample{{}, 0, 0, 0}));
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    EXPECT_GT(taken.load(), 0);
    keptUsageSample.release();
    EXPECT_EQ(keptUsageSample.take(), nullptr);
}

// Unloading the library frees the kept sample: the next call starts afresh.
TEST_F(ProcessUsageTest, TheKeptSampleGoesWithTheLibrary) {
    rows({10});
    keptUsageSample.release();
    EXPECT_EQ(keptUsageSample.take(), nullptr);
    rows({});
    EXPECT_EQ(fakewin::sleepsMade(), (std::vector<DWORD>{10, 1000}));
}

// On a machine of more than 64 logical processors GetSystemTimes covers the
// calling thread's group only; the idle process covers every group, so
// _Total is of the same whole as the rows: here a worker keeps two
// processors of the second group busy, and GetSystemTimes (of the first,
// all idle) would read 0 for the machine.
TEST_F(ProcessUsageTest, TheWholeMachineIsEveryProcessorOfEveryGroup) {
    facts().groupProcessors = {64, 64};
    fakewin::atNextSleep([] {
        detailsOf(kWorkerPid).userTime += 2 * 1000 * kMs;  // two processors for a second
        detailsOf(0).kernelTime += 126 * 1000 * kMs;
        facts().kernelTime += 64 * 1000 * kMs;
        facts().idleTime += 64 * 1000 * kMs;
    });
    const std::vector<Row> listed = rows({1000});
    EXPECT_EQ(listed[0][kCpu], number(156));
    EXPECT_EQ(listed[0][kUser], number(156));
    EXPECT_EQ(listed[0][kCpuTime], number(2000));
    EXPECT_EQ(listed[4][kCpu], number(156));
    EXPECT_EQ(listed[4][kCpuTime], number(2000));
}

// The user time is what the processes were charged, the rest of the busy
// time kernel time (interrupts are charged to no process), so the two add
// up to the whole; an idle time a tick beyond the interval reads an idle
// machine.
TEST_F(ProcessUsageTest, TheMachinesBusyTimeIsSplitAsTheProcessesSplitTheirs) {
    const struct {
        const char* name;
        std::int64_t idleMs;  // of the 4000 ms of four processors for a second
        std::int64_t workerKernelMs;
        std::int64_t workerUserMs;
        std::vector<Cell> total;  // CPU, kernel, user, CPU time
    } cases[] = {
        {"a process in both modes",
         2000,
         500,
         1500,
         {number(5000), number(1250), number(3750), number(2000)}},
        {"interrupts beside it",
         1000,
         500,
         1500,
         {number(7500), number(3750), number(3750), number(3000)}},
        {"interrupts alone", 3000, 0, 0, {number(2500), number(2500), number(0), number(1000)}},
        {"idle a tick beyond", 4016, 0, 0, {number(0), number(0), number(0), number(0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        describeMachine();
        fakewin::atNextSleep([&c] {
            detailsOf(0).kernelTime += c.idleMs * kMs;
            detailsOf(kWorkerPid).kernelTime += c.workerKernelMs * kMs;
            detailsOf(kWorkerPid).userTime += c.workerUserMs * kMs;
        });
        const Row total = rows({1000})[0];
        EXPECT_EQ((std::vector<Cell>{total[kCpu], total[kKernel], total[kUser], total[kCpuTime]}),
                  c.total);
    }
}

// Counts beyond 32 bits are subtracted whole, and a figure too large for an
// integer cell reads the largest one instead of wrapping; a count that went
// back gave nothing.
TEST_F(ProcessUsageTest, FiguresBeyond32BitsAreNeitherCutNorWrapped) {
    facts().groupProcessors = {64};
    facts().idleTime = ULONGLONG{7} << 40;
    facts().kernelTime = ULONGLONG{9} << 40;
    facts().userTime = ULONGLONG{3} << 40;
    fakewin::FakeProcessDetails& worker = detailsOf(kWorkerPid);
    worker.userTime = std::int64_t{1} << 45;
    worker.readTransferBytes = std::uint64_t{5} << 40;
    fakewin::FakeProcessDetails& hostProcess = detailsOf(kHostPid);
    hostProcess.kernelTime = std::int64_t{1} << 45;
    detailsOf(0).kernelTime = std::int64_t{7} << 40;
    rows({10});

    const std::int64_t month = std::int64_t{30} * 24 * 3600 * 1000;
    fakewin::advanceClock(static_cast<ULONGLONG>(month));
    // One of the 64 processors busy in user mode all month, the others idle.
    facts().kernelTime += static_cast<ULONGLONG>(month * kMs) * 63;
    facts().idleTime += static_cast<ULONGLONG>(month * kMs) * 63;
    facts().userTime += static_cast<ULONGLONG>(month * kMs);
    detailsOf(0).kernelTime += month * kMs * 63;
    worker.userTime += month * kMs;
    worker.readTransferBytes += std::uint64_t{3} << 40;  // 3 TB
    worker.workingSetBytes = std::uint64_t{4} << 40;     // 4 TB
    hostProcess.kernelTime -= 1;                         // went back
    const std::vector<Row> listed = rows({});
    EXPECT_EQ(listed[0][kCpu], number(156));
    EXPECT_EQ(listed[0][kCpuTime], number(2147483647));
    EXPECT_EQ(listed[0][kWorkingSet], number(2147483647));
    EXPECT_EQ(listed[4][kCpu], number(156));
    EXPECT_EQ(listed[4][kUser], number(156));
    EXPECT_EQ(listed[4][kCpuTime], number(2147483647));
    EXPECT_EQ(listed[4][kRead], number(2147483647));
    EXPECT_EQ(listed[3][kCpuTime], number(0));
}

// A process's share never passes the whole machine, even when Windows
// credits it a clock tick more than the interval held.
TEST_F(ProcessUsageTest, APercentReadsAtMostTheWholeMachine) {
    facts().groupProcessors = {1};
    fakewin::atNextSleep([] { detailsOf(kWorkerPid).userTime += 16 * kMs; });
    EXPECT_EQ(rows({10})[4][kCpu], number(10000));
}

TEST_F(ProcessUsageTest, AnIntervalOutsideItsBoundsIsRefusedBeforeAnythingIsDone) {
    const struct {
        std::int32_t interval;
        std::int32_t status;
    } cases[] = {{-1, -6}, {1, -6}, {9, -6}, {10, 0}, {10000, 0}, {10001, -6}, {2147483647, -6}};
    std::vector<DWORD> slept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        const HostValue list = host.makeList(kOldList);
        EXPECT_EQ(run({list, host.makeInteger(c.interval)}), c.status);
        EXPECT_EQ(changed_, c.status == 0);
        if (c.status == 0) slept.push_back(DWORD(c.interval));
        if (c.status != 0) {
            EXPECT_EQ(host.readListOf(list), kOldList);
        }
    }
    EXPECT_EQ(fakewin::sleepsMade(), slept);
    EXPECT_EQ(fakewin::callCount(Call::NtQuerySystemInformation), 4);
}

TEST_F(ProcessUsageTest, AWrongCallGivesMinusOneAndNoListZero) {
    EXPECT_EQ(run({}), -1);
    const HostValue list = host.makeList();
    EXPECT_EQ(run({list, host.makeInteger(10), host.makeInteger(0), host.makeInteger(0)}), -1);
    EXPECT_EQ(run({host.makeInteger(3), host.makeInteger(10)}), 0);
    EXPECT_FALSE(changed_);
    EXPECT_EQ(fakewin::callCount(Call::NtQuerySystemInformation), 0);
    EXPECT_TRUE(fakewin::sleepsMade().empty());
}

// Each call failing in turn: a process answer gives -2 (the first one
// before any wait), GetSystemTimes (on a system that lists no idle process)
// empties _Total's CPU cells, the count of processors the processes'
// percents and _Total's CPU cells; each is reported.
TEST_F(ProcessUsageTest, EachCallFailingInTurn) {
    const struct {
        Call call;
        int occurrence;
        std::int32_t status;
        std::vector<DWORD> slept;
        std::vector<Column> emptyInTotal;
        std::vector<Column> emptyInRows;
        std::string reported;
    } cases[] = {
        {Call::NtQuerySystemInformation, 1, -2, {}, {}, {}, "NtQuerySystemInformation"},
        {Call::NtQuerySystemInformation, 2, -2, {50}, {}, {}, "NtQuerySystemInformation"},
        {Call::GetSystemTimes, 1, 0, {50}, {kCpu, kKernel, kUser, kCpuTime}, {}, "GetSystemTimes"},
        {Call::GetSystemTimes, 2, 0, {50}, {kCpu, kKernel, kUser, kCpuTime}, {}, "GetSystemTimes"},
        {Call::GetActiveProcessorCount,
         1,
         0,
         {50},
         {kCpu, kKernel, kUser, kCpuTime},
         {kCpu, kKernel, kUser},
         "GetActiveProcessorCount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fakewin::callName(c.call)) + " #" + std::to_string(c.occurrence));
        describeMachine();
        const bool idleProcess = c.call != Call::GetSystemTimes;
        if (!idleProcess) {
            auto& processes = fakewin::machine().processes;
            processes.erase(processes.begin());
        }
        fakewin::atNextSleep([] { runFor(50); });
        fakewin::failCall(c.call, ERROR_ACCESS_DENIED, c.occurrence);
        const HostValue list = host.makeList(kOldList);
        EXPECT_EQ(run({list, host.makeInteger(50)}), c.status);
        EXPECT_EQ(fakewin::sleepsMade(), c.slept);
        EXPECT_EQ(takeReports(),
                  std::vector<std::string>{"5 " + c.reported + "/ Access is denied.\r\n"});
        const ListSnapshot listed = host.readListOf(list);
        EXPECT_EQ(listed.columns, kColumns);
        if (c.status != 0) {
            EXPECT_TRUE(listed.rows.empty());
            continue;
        }
        ASSERT_EQ(listed.rows.size(), idleProcess ? 5u : 4u);
        const Row& worker = listed.rows.back();
        for (const Column column : {kCpu, kKernel, kUser, kCpuTime}) {
            const bool empty = std::find(c.emptyInTotal.begin(), c.emptyInTotal.end(), column) !=
                               c.emptyInTotal.end();
            EXPECT_EQ(listed.rows[0][column] == kEmpty, empty) << column;
        }
        for (const Column column : {kCpu, kKernel, kUser}) {
            const bool empty = std::find(c.emptyInRows.begin(), c.emptyInRows.end(), column) !=
                               c.emptyInRows.end();
            EXPECT_EQ(worker[column] == kEmpty, empty) << column;
        }
        EXPECT_EQ(worker[kCpuTime], number(50));
    }
}

// A call without an interval whose own answer fails gives the sample it took
// back: the next call still measures from it, without waiting (the failed
// call had waited out the shortest span before its answer failed).
TEST_F(ProcessUsageTest, AFailedCallLeavesTheKeptSampleForTheNext) {
    rows({10});
    fakewin::failCall(Call::NtQuerySystemInformation, ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(run({host.makeList()}), -2);
    fakewin::advanceClock(400);
    runFor(400);
    EXPECT_EQ(rows({})[4][kCpuTime], number(400));
    EXPECT_EQ(fakewin::sleepsMade(), (std::vector<DWORD>{10, kShortestSpanMs}));
}

// --- Windows-fault walk ----------------------------------------------------

// The model's machine: nothing runs, so every figure but the working sets
// is 0. It lists no idle process, as Wine does, so that the machine's times
// are GetSystemTimes', whose failure the walk makes too.
void describeUsageWalkMachine() {
    resetFakes();
    keptUsageSample.release();
    fakewin::addProcess(kSystemPid, u"System");
    fakewin::addProcess(kHostPid, u"host.exe");
    detailsOf(kHostPid).workingSetBytes = 3 << 20;
}

// A failing process answer gives -2 and the columns alone (the first, before
// any wait); a failing GetSystemTimes empties _Total's CPU cells, a failing
// processor count the processes' percents; each failure is reported. The
// walk's integer argument after the interval is a process id no process
// has: _Total alone. Called wrongly -1, with an integer for the list 0, and
// Windows is asked nothing.
Expected expectUsage(const std::optional<Injection>& injection, bool everyProcess) {
    WindowsCalls calls(injection);
    Expected expected;
    expected.outcome.reply = 1;
    expected.outcome.marked = true;
    expected.outcome.result = Cell{std::int32_t{0}};
    expected.outcome.list.columns = kColumns;
    DWORD error = 0;
    const auto reported = [&](const char16_t* api, DWORD code) {
        expected.outcome.reports.push_back(
            expectedReport(api, code, !calls.fails(Call::FormatMessage)));
    };
    const auto listingFails = [&] {
        if (!calls.fails(Call::NtQuerySystemInformation, error)) return false;
        reported(u"NtQuerySystemInformation",
                 RtlNtStatusToDosError(fakewin::statusForError(error)));
        expected.outcome.result = Cell{std::int32_t{-2}};
        return true;
    };
    const auto timesRead = [&] {
        if (!calls.fails(Call::GetSystemTimes, error)) return true;
        reported(u"GetSystemTimes", error);
        return false;
    };
    if (listingFails()) return {expected.outcome, calls.counts()};
    bool times = timesRead();
    if (listingFails()) return {expected.outcome, calls.counts()};
    times = timesRead() && times;
    const bool processors = !calls.fails(Call::GetActiveProcessorCount, error);
    if (!processors) reported(u"GetActiveProcessorCount", error);

    const Cell zero = times ? number(0) : kEmpty;
    expected.outcome.list.rows.push_back({kEmpty, text(U"_Total"), zero, zero, zero, zero,
                                          number(3072), number(0), number(0), number(0)});
    if (everyProcess) {
        const Cell percent = processors ? number(0) : kEmpty;
        for (const auto& [pid, name, kb] :
             {std::tuple{4, U"System", 0}, {4000, U"host.exe", 3072}}) {
            expected.outcome.list.rows.push_back({number(pid), *name ? text(name) : kEmpty, percent,
                                                  percent, percent, number(0), number(kb),
                                                  number(0), number(0), number(0)});
        }
    }
    return {expected.outcome, calls.counts()};
}

[[maybe_unused]] const bool kFaultWalkScenario =
    registerFaultWalkScenario("$getprocessusage", [](Scenario& s, const MessageCase& c) {
        if (c.shape == CallShape::NoParameters || c.shape == CallShape::OneTooMany) {
            return expectResult(s, Cell{-1});
        }
        if (c.shape == CallShape::IntegerForList) return expectResult(s, Cell{0});
        // As described: an interval of 10 ms and a process id; the list
        // alone: the first call without an interval, which waits 1000 ms.
        const bool everyProcess = c.shape == CallShape::FirstOnly;
        s.describeMachine = describeUsageWalkMachine;
        s.expect = [everyProcess](const std::optional<Injection>& injection) {
            describeUsageWalkMachine();
            return expectUsage(injection, everyProcess);
        };
    });

}  // namespace
}  // namespace ludra::testing
