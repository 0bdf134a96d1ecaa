// $getprocessorusage through the reference host over the fake Windows: each
// processor's times moving while the library waits (the fake clock's
// scheduled changes), machines of one and of three processor groups, a
// processor that goes or comes between the answers, the sample kept between
// calls, the failures of each call, and its scenario for the Windows-fault
// walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakewin/fake_clock.h"
#include "fakewin/fake_machine.h"
#include "fakewin/processes/fake_process_details.h"
#include "sysinfo/machine/kept_processor_sample.h"
#include "sysinfo/measuring_span.h"
#include "sysinfo/processes/kept_usage_sample.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/fault_walk_scenario.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using fakewin::processorTimes;
using refhost::Cell;
using refhost::ColumnInfo;
using refhost::ListSnapshot;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetProcessorUsage = 1014;
constexpr std::int32_t kGetProcessUsage = 1008;
constexpr ULONGLONG kMs = 10'000;  // 100 ns units in a millisecond
constexpr DWORD kWorkerPid = 5000;

const std::vector<ColumnInfo> kColumns = {
    {kTypeCharacter, 255, U"Name"},         {kTypeInteger, 0, U"Group"},
    {kTypeInteger, 0, U"Number"},           {kTypeInteger, 0, U"BusyPercent"},
    {kTypeInteger, 0, U"UserPercent"},      {kTypeInteger, 0, U"KernelPercent"},
    {kTypeInteger, 0, U"InterruptPercent"}, {kTypeInteger, 0, U"DpcPercent"},
    {kTypeInteger, 0, U"IdlePercent"},      {kTypeInteger, 0, U"InterruptsPerSecond"},
};
enum Column { kName, kGroup, kNumber, kBusy, kUser, kKernel, kInterrupt, kDpc, kIdle, kPerSecond };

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

// `ms` of one processor's time: `busyShare` of it busy, three quarters of
// that in user mode, the rest in kernel mode with a tenth of it in
// interrupts and a tenth in DPCs. The machine's GetSystemTimes moves with
// it, and so do the processes' times (the idle process's kernel time is the
// idle time, a worker's the busy time), so that $getprocessusage's _Total
// reads the same share whichever of them it works from.
void spend(WORD group, WORD number, ULONGLONG ms, double busyShare, ULONG interrupts = 0) {
    fakewin::FakeProcessorTimes& times = processorTimes(group, number);
    const auto busy = static_cast<ULONGLONG>(static_cast<double>(ms * kMs) * busyShare);
    const ULONGLONG user = busy * 3 / 4;
    const ULONGLONG kernelBusy = busy - user;
    const ULONGLONG idle = ms * kMs - busy;
    times.user += user;
    times.kernel += kernelBusy + idle;
    times.idle += idle;
    times.interrupt += kernelBusy / 10;
    times.dpc += kernelBusy / 10;
    times.interrupts += interrupts;
    facts().userTime += user;
    facts().kernelTime += kernelBusy + idle;
    facts().idleTime += idle;
    fakewin::detailsOf(0).kernelTime += static_cast<std::int64_t>(idle);
    fakewin::detailsOf(kWorkerPid).userTime += static_cast<std::int64_t>(user);
    fakewin::detailsOf(kWorkerPid).kernelTime += static_cast<std::int64_t>(kernelBusy);
}

// Every processor of every group spends `ms`: processor 1 of group 0 (or
// `busyGroup`) busy, the others idle.
void runFor(ULONGLONG ms, WORD busyGroup = 0) {
    const std::vector<DWORD> groups = facts().groupProcessors;
    for (WORD group = 0; group < groups.size(); ++group) {
        for (WORD n = 0; n < groups[group]; ++n) {
            const bool busy = group == busyGroup && n == 1;
            spend(group, n, ms, busy ? 1.0 : 0.0, busy ? 400 : 100);
        }
    }
}

void describeMachine(std::vector<DWORD> groups) {
    fakewin::resetMachine();
    keptProcessorSample.release();  // as a fresh load of the library finds it
    keptUsageSample.release();
    facts().groupProcessors = std::move(groups);
    fakewin::addProcess(0, u"");
    fakewin::addProcess(kWorkerPid, u"worker.exe");
    fakewin::detailsOf(kWorkerPid).creationTime = 134421022141234567;
    // Some history, so that the answers are not zero.
    for (WORD group = 0; group < facts().groupProcessors.size(); ++group) {
        for (WORD n = 0; n < facts().groupProcessors[group]; ++n) spend(group, n, 90'000, 0.3);
    }
}

class ProcessorUsageTest : public HostTest {
protected:
    ProcessorUsageTest() { describeMachine({4}); }
    void TearDown() override {
        keptProcessorSample.release();
        keptUsageSample.release();
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        HostTest::TearDown();
    }

    std::int32_t run(const std::vector<HostValue>& params, std::int32_t id = kGetProcessorUsage) {
        host.clearReports();
        return callForStatus(id, params, changed_);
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
    bool changed_ = false;
};

TEST_F(ProcessorUsageTest, EveryColumnOfWhatEachProcessorDidDuringTheInterval) {
    fakewin::atNextSleep([] {
        spend(0, 0, 500, 0.5, 1000);
        spend(0, 1, 500, 1.0, 250);
        spend(0, 2, 500, 0.0);
        spend(0, 3, 500, 0.25);
    });
    const auto figures = [](const char32_t* name, Cell group, Cell processor,
                            std::vector<std::int32_t> percents, std::int32_t perSecond) {
        Row row = {text(name), group, processor};
        for (const std::int32_t percent : percents) row.push_back(number(percent));
        row.push_back(number(perSecond));
        return row;
    };
    const std::vector<Row> expected = {
        figures(U"0,0", number(0), number(0), {5000, 3750, 1250, 125, 125, 5000}, 2000),
        figures(U"0,1", number(0), number(1), {10000, 7500, 2500, 250, 250, 0}, 500),
        figures(U"0,2", number(0), number(2), {0, 0, 0, 0, 0, 10000}, 0),
        figures(U"0,3", number(0), number(3), {2500, 1875, 625, 63, 63, 7500}, 0),
        // 1.75 processors of 4 busy
        figures(U"_Total", kEmpty, kEmpty, {4375, 3281, 1094, 109, 109, 5625}, 2500),
    };
    EXPECT_EQ(rows({500}), expected);
    EXPECT_TRUE(changed_);
    EXPECT_EQ(fakewin::sleepsMade(), std::vector<DWORD>{500});
    EXPECT_EQ(fakewin::callCount(Call::NtQueryProcessorTimes), 2);
    EXPECT_EQ(fakewin::callCount(Call::NtQueryProcessorTimesEx), 0);
    EXPECT_TRUE(takeReports().empty());
}

// On a machine of more than one group each group is asked on its own, and
// _Total is the whole machine: the share $getprocessusage's _Total gives
// when the two measure the same interval.
TEST_F(ProcessorUsageTest, EveryGroupIsAskedAndTheTotalIsTheWholeMachine) {
    describeMachine({64, 64, 8});
    fakewin::atNextSleep([] { runFor(1000, 1); });
    const std::vector<Row> listed = rows({1000});
    ASSERT_EQ(listed.size(), 64u + 64u + 8u + 1u);
    EXPECT_EQ(fakewin::callCount(Call::NtQueryProcessorTimesEx), 6);
    EXPECT_EQ(fakewin::callCount(Call::NtQueryProcessorTimes), 0);
    EXPECT_EQ(listed[64 + 1][kName], text(U"1,1"));
    EXPECT_EQ(listed[64 + 1][kBusy], number(10000));
    EXPECT_EQ(listed[1][kBusy], number(0));
    EXPECT_EQ(listed[135][kName], text(U"2,7"));
    EXPECT_EQ(listed[135][kGroup], number(2));
    EXPECT_EQ(listed[135][kNumber], number(7));
    EXPECT_EQ(listed[136][kBusy], number(74));  // one of 136 processors
    EXPECT_EQ(listed[136][kPerSecond], number(135 * 100 + 400));

    fakewin::atNextSleep([] { runFor(1000, 1); });
    const HostValue usage = host.makeList();
    EXPECT_EQ(run({usage, host.makeInteger(1000)}, kGetProcessUsage), 0);
    EXPECT_EQ(host.readListOf(usage).rows[0][2], listed[136][kBusy]);
}

// A processor that went offline or came online between the two answers has
// its row with empty figures, and counts in no _Total figure.
TEST_F(ProcessorUsageTest, AProcessorThatWentOrCameMeanwhileHasEmptyFigures) {
    const struct {
        std::vector<DWORD> before;
        std::vector<DWORD> after;
        std::size_t emptyRow;
        std::int32_t totalBusy;  // one processor of those both answers have
    } cases[] = {{{4}, {3}, 3, 3333}, {{4}, {5}, 4, 2500}, {{2, 2}, {2, 1}, 3, 3333}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emptyRow);
        describeMachine(c.before);
        fakewin::atNextSleep([&c] {
            facts().groupProcessors = c.after;
            runFor(100);
        });
        const std::vector<Row> listed = rows({100});
        ASSERT_EQ(listed.size(), 5u + (c.emptyRow == 4 ? 1u : 0u));
        for (std::size_t i = 0; i + 1 < listed.size(); ++i) {
            EXPECT_EQ(listed[i][kBusy] == kEmpty, i == c.emptyRow) << i;
            EXPECT_NE(listed[i][kNumber], kEmpty) << i;
        }
        EXPECT_EQ(listed.back()[kBusy], number(c.totalBusy));
        EXPECT_EQ(listed.back()[kName], text(U"_Total"));
    }
}

// A call without an interval measures from the previous call, without
// waiting once the shortest span has passed, and waits out its rest when it
// comes sooner; only the first waits its second. The slot is this
// function's own: $getprocessusage's sample does not stand in for it.
TEST_F(ProcessorUsageTest, CallsWithoutAnIntervalMeasureSinceThePreviousCall) {
    fakewin::atNextSleep([] { runFor(1000); });
    EXPECT_EQ(rows({})[1][kBusy], number(10000));
    EXPECT_EQ(fakewin::sleepsMade(), std::vector<DWORD>{1000});

    fakewin::advanceClock(3000);
    spend(0, 1, 3000, 0.5);
    EXPECT_EQ(rows({0})[1][kBusy], number(5000));
    EXPECT_EQ(fakewin::sleepsMade().size(), 1u);

    fakewin::advanceClock(40);
    spend(0, 1, 40, 1.0);
    fakewin::atNextSleep([] { spend(0, 1, kShortestSpanMs - 40, 0.0); });
    EXPECT_EQ(rows({})[1][kBusy], number(1600));  // 40 of 250 ms
    EXPECT_EQ(fakewin::sleepsMade(), (std::vector<DWORD>{1000, kShortestSpanMs - 40}));

    fakewin::atNextSleep([] { runFor(1000); });
    EXPECT_EQ(run({host.makeList()}, kGetProcessUsage), 0);
    EXPECT_EQ(fakewin::sleepsMade().back(), 1000u);
}

// An interrupt count that wrapped past 2^32 counts what it took across the
// wrap; a time that went back counts nothing; a processor's share never
// passes 10000, even with a tick more than the interval held.
TEST_F(ProcessorUsageTest, WrappedCountsAndTimesThatWentBackGiveNoNonsense) {
    processorTimes(0, 0).interrupts = 0xFFFFFF00u;
    fakewin::atNextSleep([] {
        runFor(500);
        processorTimes(0, 0).interrupts += 0x200u;  // wraps
        processorTimes(0, 2).user -= 1;
        processorTimes(0, 3).idle += 500 * kMs;  // more idle than kernel time
    });
    const std::vector<Row> listed = rows({500});
    EXPECT_EQ(listed[0][kPerSecond], number((100 + 0x200) * 2));
    EXPECT_EQ(listed[2][kUser], number(0));
    EXPECT_EQ(listed[3][kIdle], number(10000));
    EXPECT_EQ(listed[3][kBusy], number(0));
}

TEST_F(ProcessorUsageTest, AnIntervalOutsideItsBoundsOrAWrongCallIsRefusedBeforeAnythingIsDone) {
    const struct {
        std::int32_t interval;
        std::int32_t status;
    } cases[] = {{-1, -6}, {9, -6}, {10, 0}, {10000, 0}, {10001, -6}};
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
    EXPECT_EQ(run({}), -1);
    EXPECT_EQ(run({host.makeList(), host.makeInteger(10), host.makeInteger(0)}), -1);
    EXPECT_EQ(run({host.makeInteger(3), host.makeInteger(10)}), 0);
    EXPECT_FALSE(changed_);
    EXPECT_EQ(fakewin::callCount(Call::NtQueryProcessorTimes), 4);
}

// Each call failing in turn: an answer gives -2 (the first one before any
// wait) and is reported; the count of groups is reported and the calling
// thread's group listed.
TEST_F(ProcessorUsageTest, EachCallFailingInTurn) {
    const struct {
        std::vector<DWORD> groups;
        Call call;
        int occurrence;
        std::int32_t status;
        std::vector<DWORD> slept;
        std::size_t rows;
        std::string reported;
    } cases[] = {
        {{4},
         Call::NtQueryProcessorTimes,
         1,
         -2,
         {},
         0,
         "NtQuerySystemInformation (processor times)"},
        {{4},
         Call::NtQueryProcessorTimes,
         2,
         -2,
         {50},
         0,
         "NtQuerySystemInformation (processor times)"},
        {{2, 2},
         Call::NtQueryProcessorTimesEx,
         2,
         -2,
         {},
         0,
         "NtQuerySystemInformationEx (processor times)"},
        {{2, 2},
         Call::NtQueryProcessorTimesEx,
         3,
         -2,
         {50},
         0,
         "NtQuerySystemInformationEx (processor times)"},
        {{2, 2}, Call::GetActiveProcessorGroupCount, 0, 0, {50}, 3, "GetActiveProcessorGroupCount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fakewin::callName(c.call)) + " #" + std::to_string(c.occurrence));
        describeMachine(c.groups);
        fakewin::atNextSleep([] { runFor(50); });
        fakewin::failCall(c.call, ERROR_ACCESS_DENIED, c.occurrence);
        const HostValue list = host.makeList(kOldList);
        EXPECT_EQ(run({list, host.makeInteger(50)}), c.status);
        EXPECT_EQ(fakewin::sleepsMade(), c.slept);
        const std::vector<std::string> reports = takeReports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports[0], "5 " + c.reported + "/ Access is denied.\r\n");
        const ListSnapshot listed = host.readListOf(list);
        EXPECT_EQ(listed.columns, kColumns);
        EXPECT_EQ(listed.rows.size(), c.rows);
    }
}

// A call without an interval whose own answer fails gives the sample it took
// back: the next call still measures from it, without waiting.
TEST_F(ProcessorUsageTest, AFailedCallLeavesTheKeptSampleForTheNext) {
    rows({10});
    fakewin::failCall(Call::NtQueryProcessorTimes, ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(run({host.makeList()}), -2);
    fakewin::advanceClock(400);
    runFor(400);
    EXPECT_EQ(rows({})[1][kBusy], number(10000));
    EXPECT_EQ(fakewin::sleepsMade(), (std::vector<DWORD>{10, kShortestSpanMs}));
}

// The host refusing a row ends the listing there with -2; the sample is
// still kept for the next call.
TEST_F(ProcessorUsageTest, ARefusedRowEndsTheListingWithMinusTwo) {
    for (const int refused : {1, 3, 5}) {
        SCOPED_TRACE(refused);
        host.setFault(refhost::Fault::AddRowRefused, 0, refhost::FaultWhen::onlyCall(refused));
        const HostValue list = host.makeList();
        EXPECT_EQ(run({list, host.makeInteger(10)}), -2);
        EXPECT_EQ(host.readListOf(list).rows.size(), static_cast<std::size_t>(refused - 1));
        host.clearFaults();
    }
    EXPECT_NE(keptProcessorSample.take(), nullptr);
}

// --- Windows-fault walk ----------------------------------------------------

// The walk's machine: nothing runs, so every figure is 0. The call as
// described (an interval of 10 ms) runs on three groups, so that each group
// is asked through the Ex form; the list alone (the first call without an
// interval, which waits 1000 ms) on one group, asked through the plain form.
// A failing answer gives -2 and the columns alone; a failing count of groups
// is reported and the group of the calling thread listed.
Expected expectProcessorUsage(const std::optional<Injection>& injection,
                              const std::vector<DWORD>& groups) {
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
    std::vector<DWORD> listed;
    const auto sample = [&] {
        listed = groups;
        if (calls.fails(Call::GetActiveProcessorGroupCount, error)) {
            reported(u"GetActiveProcessorGroupCount", error);
            listed = {groups[0]};
        }
        for (std::size_t group = 0; group < listed.size(); ++group) {
            const bool ex = listed.size() > 1;
            if (!calls.fails(ex ? Call::NtQueryProcessorTimesEx : Call::NtQueryProcessorTimes,
                             error)) {
                continue;
            }
            reported(ex ? u"NtQuerySystemInformationEx (processor times)"
                        : u"NtQuerySystemInformation (processor times)",
                     RtlNtStatusToDosError(fakewin::statusForError(error)));
            expected.outcome.result = Cell{std::int32_t{-2}};
            return false;
        }
        return true;
    };
    if (!sample()) return {expected.outcome, calls.counts()};
    const std::vector<DWORD> before = listed;
    if (!sample()) return {expected.outcome, calls.counts()};
    const std::size_t groupsBoth = std::max(before.size(), listed.size());
    for (std::size_t group = 0; group < groupsBoth; ++group) {
        const DWORD count = group < listed.size() ? listed[group] : before[group];
        for (DWORD n = 0; n < count; ++n) {
            const bool both = group < before.size() && group < listed.size();
            const std::u32string name = std::u32string(1, U'0' + static_cast<char32_t>(group)) +
                                        U"," + std::u32string(1, U'0' + static_cast<char32_t>(n));
            Row row = {text(name), number(static_cast<std::int64_t>(group)), number(n)};
            for (int column = kBusy; column <= kPerSecond; ++column) {
                row.push_back(both ? number(0) : kEmpty);
            }
            expected.outcome.list.rows.push_back(std::move(row));
        }
    }
    Row total = {text(U"_Total"), kEmpty, kEmpty};
    for (int column = kBusy; column <= kPerSecond; ++column) total.push_back(number(0));
    expected.outcome.list.rows.push_back(std::move(total));
    return {expected.outcome, calls.counts()};
}

[[maybe_unused]] const bool kFaultWalkScenario =
    registerFaultWalkScenario("$getprocessorusage", [](Scenario& s, const MessageCase& c) {
        if (expectListingRefusal(s, c)) return;
        const std::vector<DWORD> groups =
            c.shape == CallShape::FirstOnly ? std::vector<DWORD>{2} : std::vector<DWORD>{2, 1, 3};
        s.describeMachine = [groups] {
            resetFakes();
            keptProcessorSample.release();
            fakewin::machine().system.groupProcessors = groups;
        };
        s.expect = [groups,
                    describe = s.describeMachine](const std::optional<Injection>& injection) {
            describe();
            return expectProcessorUsage(injection, groups);
        };
    });

}  // namespace
}  // namespace ludra::testing
