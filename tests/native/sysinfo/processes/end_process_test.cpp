// $endprocess through the reference host over the fake Windows: one process
// and a whole tree ended, leaves first, with a bounded wait on the simulated
// clock; the creation time that must match; the refusals; Windows failing
// each call; and that the calls the walks and the soak make of it can end
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fakewin/fake_clock.h"
#include "fakewin/fake_machine.h"
#include "fakewin/processes/fake_process_details.h"
#include "fakewin/processes/fake_process_end.h"
#include "fakewin/services/fake_service_config.h"
#include "fakewin/services/fake_services.h"
#include "platform/win_api.h"
#include "tests/native/failing_allocator.h"
#include "tests/native/host_fixture.h"
#include "tests/native/sysinfo/processes/end_process_model.h"
#include "tests/native/walks/fault_walk_scenario.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using fakewin::detailsOf;
using refhost::Cell;

constexpr std::int32_t kEndProcess = 1009;
// The negative statuses. A positive one is the number of processes ended. -1 stands for a wrong
// number of arguments, -6 for an argument whose value is not accepted.
constexpr std::int32_t kParamError = -1;
constexpr std::int32_t kOutOfRange = -6;
constexpr std::int32_t kNoSuchProcess = -7;
constexpr std::int32_t kAccessDenied = -9;
constexpr std::int32_t kRefused = -10;
// A failed Windows call gives this status, unless its error is access denied, which gives -9.
constexpr std::int32_t kWindowsError = -12;
// What the function's work on the handle needs: waiting takes SYNCHRONIZE, ending takes
// PROCESS_TERMINATE, and the times and the critical flag take the limited query right. The tests
// compare for equality, so asking for more fails as well.
constexpr DWORD kEndAccess = SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;
// Bounds the waits of a whole call taken together, not the wait for each process.
constexpr ULONGLONG kMostWaitMs = 5000;

// The tree ended leaves first: every process after all its descendants.
const std::vector<DWORD> kLeavesFirst = {kGrandchildPid, kSecondChildPid, kChildPid, kRootPid};

// The ids in the order their end was asked for. Reading them also checks that each end passed exit
// code 1, so every test that uses this covers the exit code.
std::vector<DWORD> terminated() {
    std::vector<DWORD> ids;
    for (const auto& call : fakewin::machine().ending.terminateCalls) {
        EXPECT_EQ(call.exitCode, 1u) << call.processId;
        ids.push_back(call.processId);
    }
    return ids;
}

bool runs(DWORD processId) {
    return fakewin::findProcess(processId) != nullptr;
}

// The one thread describeTreeMachine gives the process.
fakewin::FakeThread& threadOf(DWORD processId) {
    for (fakewin::FakeThread& thread : fakewin::machine().threads) {
        if (thread.owner == processId) return thread;
    }
    // A reference must be returned even when the search fails, so the test is marked as failed and
    // the first thread stands in. The machine must have at least one thread.
    ADD_FAILURE() << "no thread of " << processId;
    return fakewin::machine().threads.front();
}

// The failure actions of the service the tree's child runs.
std::vector<SC_ACTION>& treeServiceActions() {
    return fakewin::serviceConfig(kTreeServiceName).failureActions;
}
// The restart of the machine is the second action, after a harmless first one, so a check that
// looked at the first action alone would miss it. The numbers are delays in milliseconds.
const std::vector<SC_ACTION> kRestartsTheMachine = {{SC_ACTION_RESTART, 1000},
                                                    {SC_ACTION_REBOOT, 60000}};

// Starts each test on a fresh tree machine and afterwards demands that every handle was closed,
// and closed only once. Tests that loop over cases describe the machine again in each round, so
// that one case's changes do not reach the next.
class EndProcessTest : public HostTest {
protected:
    EndProcessTest() { describeTreeMachine(); }
    void TearDown() override {
        // Holds for each test of the fixture, so the paths that give up early, by a refusal or a
        // failed call, are checked for leaked handles too.
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        EXPECT_EQ(fakewin::invalidCloseCount(), 0);
        HostTest::TearDown();
    }

    // $endprocess with these arguments; its status.
    std::int32_t end(const std::vector<Cell>& arguments) {
        std::vector<HostValue> params;
        for (const Cell& argument : arguments) params.push_back(host.makeValue(argument));
        bool changed = false;
        return callForStatus(kEndProcess, params, changed);
    }
    // The cast picks the integer a Cell can hold; ids on this machine are far below the point
    // where it would turn negative.
    std::int32_t end(DWORD processId) { return end({Cell{std::int32_t(processId)}}); }
    std::int32_t endTree(DWORD processId) {
        return end({Cell{std::int32_t(processId)}, Cell{true}});
    }
};

// --- Ending -----------------------------------------------------------------

TEST_F(EndProcessTest, EndsOneProcessWithExitCode1ThroughTheLeastAccess) {
    // The child is chosen because it has a parent and a child of its own: ending it must touch
    // neither direction of the tree.
    EXPECT_EQ(end(kChildPid), 1);
    EXPECT_EQ(terminated(), std::vector<DWORD>{kChildPid});
    EXPECT_FALSE(runs(kChildPid));
    EXPECT_EQ(detailsOf(kChildPid).exitCode, 1u);
    // Its descendants are left alone.
    EXPECT_TRUE(runs(kGrandchildPid));
    // Exactly one open also shows that the process is not opened a second time with other rights
    // for the checks.
    ASSERT_EQ(fakewin::machine().openProcessCalls.size(), 1u);
    EXPECT_EQ(fakewin::machine().openProcessCalls[0].access, kEndAccess);
    EXPECT_EQ(fakewin::machine().openProcessCalls[0].inherit, FALSE);
    EXPECT_TRUE(takeReports().empty());
    // Ended at once: the wait returns without the clock moving. No system
    // answer is needed for one process, nor its times without a creation time.
    EXPECT_EQ(fakewin::clockMilliseconds(), 0u);
    EXPECT_EQ(fakewin::callCount(Call::NtQuerySystemInformation), 0);
    EXPECT_EQ(fakewin::callCount(Call::GetProcessTimes), 0);
}

TEST_F(EndProcessTest, EndsTheWholeTreeLeavesFirstPassingOverAStaleParentId) {
    // Four are counted: 5000, 5100, 5300 and 5200. 5400 names 5100 as its parent but was created
    // before it, and 5500 hangs on 5400, so following parent ids alone would end six.
    EXPECT_EQ(endTree(kRootPid), 4);
    EXPECT_EQ(terminated(), kLeavesFirst);
    for (const DWORD id : kLeavesFirst) EXPECT_FALSE(runs(id)) << id;
    // Older than the process that now has its parent's id: not its child.
    EXPECT_TRUE(runs(kStaleChildPid));
    EXPECT_TRUE(runs(kStaleGrandchildPid));
    EXPECT_TRUE(runs(kEndHostPid));
    // One answer serves the whole tree; asking again for each generation could mix different
    // states of the machine.
    EXPECT_EQ(fakewin::callCount(Call::NtQuerySystemInformation), 1);
    EXPECT_TRUE(takeReports().empty());
}

TEST_F(EndProcessTest, ATreeOfOneIsTheProcessAlone) {
    // 5200 has no children. Its parent 5100 must not be drawn in: the tree goes down from the
    // given id, never up.
    EXPECT_EQ(endTree(kGrandchildPid), 1);
    EXPECT_EQ(terminated(), std::vector<DWORD>{kGrandchildPid});
}

// Only a boolean that is true asks for the tree.
TEST_F(EndProcessTest, AWholeTreeFlagThatIsNoTrueBooleanEndsOneProcess) {
    // The integer 1 and the text "true" are not errors either: the call goes ahead for the one
    // process and answers 1.
    for (const Cell& flag : {Cell{false}, Cell{std::int32_t{1}}, refhost::textCell("true")}) {
        SCOPED_TRACE(refhost::printCell(flag));
        describeTreeMachine();
        EXPECT_EQ(end({Cell{std::int32_t(kRootPid)}, flag}), 1);
        EXPECT_EQ(terminated(), std::vector<DWORD>{kRootPid});
    }
}

// The wait runs on the fake's clock: it ends when the process has ended, and
// all the waits of one call together take at most the bound.
TEST_F(EndProcessTest, WaitsUntilEachProcessEndedWithinOneBoundForTheCall) {
    struct Case {
        const char* name;
        int endsAfterMs;  // each process of the tree; negative: never
        std::int32_t status;
        ULONGLONG clock;
    };
    // Processes are ended one after another, so their times add up: 4 x 300 ms gives 1200. At 2 s
    // each, two waits use 4000 ms, the third gets the last 1000 and the fourth none. When nothing
    // ever ends, the first wait uses up all 5000. The status is 4 throughout, because it counts
    // the ends that Windows accepted, not the processes seen to be gone.
    const Case cases[] = {
        {"ending at once", 0, 4, 0},
        {"each in 300 ms", 300, 4, 1200},
        {"each in 2 s: the third and fourth wait only what is left", 2000, 4, kMostWaitMs},
        {"none ever ending: ended as far as Windows will", -1, 4, kMostWaitMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeTreeMachine();
        for (const DWORD id : kTreeOrder) fakewin::machine().ending.rules[id] = {c.endsAfterMs};
        EXPECT_EQ(endTree(kRootPid), c.status);
        EXPECT_EQ(terminated(), kLeavesFirst);
        EXPECT_EQ(fakewin::clockMilliseconds(), c.clock);
        // An endless wait has the timeout 0xFFFFFFFF, which would fail here even if the process
        // ended in time.
        for (const DWORD timeout : fakewin::machine().ending.waitTimeouts) {
            EXPECT_LE(timeout, kMostWaitMs);
        }
        EXPECT_TRUE(takeReports().empty());
    }
}

// --- The process meant --------------------------------------------------------

TEST_F(EndProcessTest, ACreationTimeEndsOnlyTheProcessCreatedInThatMillisecond) {
    struct Case {
        const char* created;
        bool wholeTree;
        std::int32_t status;
    };
    // The root's creation time is 123.4567 ms past the second and is written as .123, so a match
    // means equal after cutting to milliseconds. One millisecond either way, or the same time a
    // year earlier, names another process.
    const Case cases[] = {
        {kRootCreated, false, 1},
        {kRootCreated, true, 4},
        {"2026-12-18T21:16:54.124Z", false, kNoSuchProcess},
        {"2026-12-18T21:16:54.122Z", true, kNoSuchProcess},
        {"2025-12-18T21:16:54.123Z", false, kNoSuchProcess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.created) + (c.wholeTree ? ", tree" : ""));
        describeTreeMachine();
        EXPECT_EQ(
            end({Cell{std::int32_t(kRootPid)}, Cell{c.wholeTree}, refhost::textCell(c.created)}),
            c.status);
        // A negative status must leave the root running; a positive one must not.
        EXPECT_EQ(runs(kRootPid), c.status < 0);
        if (c.status < 0) {
            EXPECT_TRUE(terminated().empty());
        }
        EXPECT_TRUE(takeReports().empty());
    }
}

TEST_F(EndProcessTest, AProcessWithoutACreationTimeMatchesNoTimeGiven) {
    // A creation time of 0 would be written as the very text passed below, the start of the file
    // time count. That text is well formed, so the answer is "no such process" and not "out of
    // range"; a plain comparison of texts would end the process.
    detailsOf(kChildPid).creationTime = 0;
    EXPECT_EQ(end({Cell{std::int32_t(kChildPid)}, Cell{false},
                   refhost::textCell("1601-01-01T00:00:00.000Z")}),
              kNoSuchProcess);
    EXPECT_TRUE(runs(kChildPid));
}

// An id that goes to a new process between the system answer and the open
// names another process: that member has ended by itself; a root, asked for
// with or without its time, is no longer there.
TEST_F(EndProcessTest, AnIdThatWentToAnotherProcessMeanwhileIsNotEnded) {
    struct Case {
        DWORD reused;
        std::int32_t status;
        std::vector<DWORD> terminated;
    };
    const Case cases[] = {
        {kSecondChildPid, 3, {kGrandchildPid, kChildPid, kRootPid}},
        {kGrandchildPid, 3, {kSecondChildPid, kChildPid, kRootPid}},
        {kRootPid, kNoSuchProcess, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reused);
        describeTreeMachine();
        // Changes the process after the system answer was taken, so the listed creation time and
        // the one read from the opened handle differ. Capturing c by reference is fine because the
        // hook runs inside the endTree call below, within the same round.
        fakewin::machine().details.tamper = [&c](unsigned char*, ULONG) {
            detailsOf(c.reused).creationTime += 10'000'000;  // a new process, a second later
        };
        // A reused member is passed over and the other three are still ended, in their usual
        // order. A reused root means the process asked for is gone, so nothing is ended at all.
        EXPECT_EQ(endTree(kRootPid), c.status);
        EXPECT_EQ(terminated(), c.terminated);
        EXPECT_TRUE(runs(c.reused));
        EXPECT_TRUE(takeReports().empty());
    }
}

TEST_F(EndProcessTest, AProcessOfTheTreeThatEndsByItselfMeanwhileIsNoError) {
    struct Case {
        const char* name;
        std::function<void()> describe;
        std::int32_t status;
    };
    // Only ends made by the call are counted, so one process gone by itself gives 3. When all four
    // are gone, the root is among them and the status is -7 instead of a count of 0.
    const Case cases[] = {
        {"gone before it is opened",
         [] {
             fakewin::machine().details.tamper = [](unsigned char*, ULONG) {
                 fakewin::endProcess(kSecondChildPid);
             };
         },
         3},
        {"ended, its handle still open elsewhere (listed, opened, refusing its end)",
         [] { detailsOf(kSecondChildPid).ended = true; }, 3},
        {"ending while the library waits for the leaf",
         [] {
             // The leaf takes 100 ms to end, and 5300 ends by itself at 50 ms. By then it has been
             // opened and checked, so its end comes as a surprise only when its turn arrives at
             // 100 ms.
             fakewin::machine().ending.rules[kGrandchildPid] = {100};
             fakewin::atClock(50, [] { fakewin::endProcess(kSecondChildPid); });
         },
         3},
        {"every process of it, before it is opened",
         [] {
             fakewin::machine().details.tamper = [](unsigned char*, ULONG) {
                 for (const DWORD id : kTreeOrder) fakewin::endProcess(id);
             };
         },
         kNoSuchProcess},
        {"every process of it ended, still listed",
         [] {
             for (const DWORD id : kTreeOrder) detailsOf(id).ended = true;
         },
         kNoSuchProcess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeTreeMachine();
        c.describe();
        EXPECT_EQ(endTree(kRootPid), c.status);
        // Asks the details, which still answer for a process that has gone, rather than whether it
        // is listed: some cases end a process and keep it in the list.
        for (const DWORD id : kTreeOrder) EXPECT_TRUE(detailsOf(id).ended) << id;
        EXPECT_TRUE(takeReports().empty());
    }
}

// --- Refusals ---------------------------------------------------------------

TEST_F(EndProcessTest, RefusesWhatWouldTakeWindowsOrTheHostDownAndEndsNothing) {
    struct Case {
        const char* name;
        std::function<void()> describe;
        DWORD processId;
        bool wholeTree;
        std::vector<std::string> reports;
    };
    // Cases without a report are refused because the answer is known to be bad. Those with one are
    // refused because Windows gave no answer, and the report names the call and its error, 5 for
    // access denied. Both give the same status, so only the report tells them apart.
    const Case cases[] = {
        {"the idle process", [] {}, 0, false, {}},
        {"System", [] {}, 4, false, {}},
        {"the host's own process", [] {}, kEndHostPid, false, {}},
        {"a critical process", [] { detailsOf(kRootPid).critical = true; }, kRootPid, false, {}},
        {"one whose criticality Windows will not tell",
         [] { detailsOf(kRootPid).queryStatus = win::kStatusAccessDenied; },
         kRootPid,
         false,
         {"5 NtQueryInformationProcess/ Access is denied.\r\n"}},
        {"a tree with a critical process in it",
         [] { detailsOf(kGrandchildPid).critical = true; },
         kRootPid,
         true,
         {}},
        {"a critical thread", [] { threadOf(kRootPid).critical = true; }, kRootPid, false, {}},
        {"a tree with a critical thread in it",
         [] { threadOf(kGrandchildPid).critical = true; },
         kRootPid,
         true,
         {}},
        {"one whose thread's criticality Windows will not tell",
         [] { threadOf(kRootPid).queryStatus = win::kStatusAccessDenied; },
         kRootPid,
         false,
         {"5 NtQueryInformationThread/ Access is denied.\r\n"}},
        {"one with a thread Windows will not open",
         [] { threadOf(kRootPid).openError = ERROR_ACCESS_DENIED; },
         kRootPid,
         false,
         {"5 OpenThread/ Access is denied.\r\n"}},
        {"one whose threads Windows will not list",
         [] { fakewin::failCall(Call::SnapshotThreads, ERROR_ACCESS_DENIED); },
         kRootPid,
         false,
         {"5 CreateToolhelp32Snapshot/ Access is denied.\r\n"}},
        {"the host of a running service whose failure restarts the machine",
         [] { treeServiceActions() = kRestartsTheMachine; },
         kServiceHostPid,
         false,
         {}},
        {"a tree with such a host in it",
         [] { treeServiceActions() = kRestartsTheMachine; },
         kRootPid,
         true,
         {}},
        {"a service host whose failure actions Windows will not tell",
         [] { fakewin::serviceConfig(kTreeServiceName).failureActionsError = ERROR_ACCESS_DENIED; },
         kServiceHostPid,
         false,
         {"5 QueryServiceConfig2W/ Access is denied.\r\n"}},
        {"one whose services Windows will not list",
         [] { fakewin::serviceManager().openError = ERROR_ACCESS_DENIED; },
         kRootPid,
         false,
         {"5 OpenSCManagerW/ Access is denied.\r\n"}},
        {"a tree the host belongs to",
         [] {
             // Parent and time have to change together. As described, the host is a minute older
             // than the root, so its new parent id would be passed over as stale. Created 3 s
             // after the root, it is younger than 5200 (2 s after) and truly belongs to the tree.
             fakewin::findProcess(kEndHostPid)->parentId = kGrandchildPid;
             detailsOf(kEndHostPid).creationTime = kRootCreation + 3 * 10'000'000;
         },
         kRootPid,
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeTreeMachine();
        c.describe();
        EXPECT_EQ(end({Cell{std::int32_t(c.processId)}, Cell{c.wholeTree}}), kRefused);
        // Also covers trees in which only the leaf or the child is the problem: all members are
        // checked before the first is ended.
        EXPECT_TRUE(terminated().empty());
        EXPECT_EQ(takeReports(), c.reports);
    }
}

// Wine 8 answers STATUS_INVALID_INFO_CLASS for every process: a Windows
// without critical processes.
TEST_F(EndProcessTest, AWindowsThatDoesNotKnowCriticalProcessesEndsThem) {
    // The flag below is set all the same, to show that it is the unknown query class that lets the
    // process be ended and not a missing flag.
    fakewin::machine().details.knowsBreakOnTerminationClass = false;
    detailsOf(kRootPid).critical = true;  // unseen there
    EXPECT_EQ(endTree(kRootPid), 4);
    EXPECT_TRUE(takeReports().empty());
}

// What the refusals must not take for a refusal: Wine 8 knows no critical
// threads (it answers "not implemented" for the class), a thread that ended
// since the snapshot, a service stopped or removed since the enumeration,
// a Windows that does not know the failure actions' level.
TEST_F(EndProcessTest, WhatCannotTakeWindowsDownIsEnded) {
    struct Case {
        const char* name;
        std::function<void()> describe;
    };
    const Case cases[] = {
        {"a Windows without critical threads",
         [] {
             fakewin::machine().details.knowsThreadBreakOnTerminationClass = false;
             // A status of its own is set for the class, so that "not implemented" counts as not
             // knowing it.
             fakewin::machine().details.threadClassStatus = win::kStatusNotImplemented;
             threadOf(kGrandchildPid).critical = true;  // unseen there
         }},
        {"a thread that ended meanwhile",
         [] { threadOf(kChildPid).openError = ERROR_INVALID_PARAMETER; }},
        {"a service that would restart the machine, stopped",
         [] {
             treeServiceActions() = kRestartsTheMachine;
             // The last service in the list is the one describeTreeMachine adds. Its actions would
             // restart the machine, but a stopped service has no running host whose end could set
             // them off.
             fakewin::serviceManager().services.back().state = fakewin::kServiceStopped;
         }},
        {"a service removed since it was listed",
         [] {
             treeServiceActions() = kRestartsTheMachine;
             // The service is still listed as running, so it is opening it that fails.
             fakewin::serviceConfig(kTreeServiceName).openError = ERROR_SERVICE_DOES_NOT_EXIST;
         }},
        {"a Windows without failure actions",
         [] {
             fakewin::serviceConfig(kTreeServiceName).failureActionsError = ERROR_INVALID_LEVEL;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeTreeMachine();
        c.describe();
        EXPECT_EQ(endTree(kRootPid), 4);
        EXPECT_TRUE(takeReports().empty());
    }
}

// The checks ask only what they need: one thread snapshot and one service
// enumeration for the whole tree, the failure actions of the service its
// child hosts only.
TEST_F(EndProcessTest, TheSystemsThreadsAndServicesAreReadOnceForATree) {
    EXPECT_EQ(endTree(kRootPid), 4);
    EXPECT_EQ(fakewin::callCount(Call::SnapshotThreads), 1);
    EXPECT_EQ(fakewin::callCount(Call::OpenSCManager), 1);
    // The machine has nine threads, but only the four owned by members of the tree are opened.
    EXPECT_EQ(fakewin::callCount(Call::OpenThread), 4);
    // One, although four processes are checked: only 5100 hosts a service.
    EXPECT_EQ(fakewin::callCount(Call::OpenService), 1);
    EXPECT_EQ(fakewin::callCount(Call::QueryServiceConfig2FailureActions), 1);
}

// --- Arguments ----------------------------------------------------------------

TEST_F(EndProcessTest, WrongArgumentsAskWindowsNothing) {
    struct Case {
        const char* name;
        std::vector<Cell> arguments;
        std::int32_t status;
    };
    const auto id = Cell{std::int32_t(kRootPid)};
    const auto no = Cell{false};
    const auto time = [](const char* text) { return refhost::textCell(text); };
    // The count is checked apart from the values: none or four arguments give -1, a bad value
    // gives -6. The time must have exactly the form $getprocessdetails writes, and name a real
    // moment: 2026 is no leap year, so February 29 is refused. All the time cases pass a valid,
    // running root, so the time alone is at fault.
    const Case cases[] = {
        {"none", {}, kParamError},
        {"one too many", {id, no, time(kRootCreated), Cell{std::int32_t{1}}}, kParamError},
        {"a negative id", {Cell{std::int32_t{-2}}}, kOutOfRange},
        {"the lowest integer", {Cell{std::int32_t{-2147483647 - 1}}}, kOutOfRange},
        {"an empty time", {id, no, time("")}, kOutOfRange},
        {"no Z", {id, no, time("2026-12-18T21:16:54.123")}, kOutOfRange},
        {"no milliseconds", {id, no, time("2026-12-18T21:16:54Z")}, kOutOfRange},
        {"a blank for the T", {id, no, time("2026-12-18 21:16:54.123Z")}, kOutOfRange},
        {"a blank before", {id, no, time(" 2026-12-18T21:16:54.123Z")}, kOutOfRange},
        {"a day no calendar has", {id, no, time("2026-02-29T21:16:54.123Z")}, kOutOfRange},
        {"hour 24", {id, no, time("2026-12-18T24:00:00.000Z")}, kOutOfRange},
        {"before 1601", {id, no, time("1600-12-31T23:59:59.999Z")}, kOutOfRange},
        {"wide digits", {id, no, time("２026-12-18T21:16:54.123Z")}, kOutOfRange},
        {"the soak's text", {id, no, time("1F2e3D4c")}, kOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeTreeMachine();
        EXPECT_EQ(end(c.arguments), c.status);
        // Equal to empty counts: not one counted Windows call was made, so the arguments are
        // judged before the process is opened.
        EXPECT_EQ(callsMade(), CallCounts{}) << describe(callsMade());
        EXPECT_TRUE(runs(kRootPid));
    }
}

// The shared cases the walks and the soak send (the soak to the real DLL
// under Wine) name no process: each is refused before Windows is asked.
TEST(EndProcessSharedCases, TheCallsTheSoakMakesCanEndNothing) {
    int sent = 0;
    for (const MessageCase& c : nativeMessageCases()) {
        if (!c.function || c.function->name != "$endprocess") continue;
        SCOPED_TRACE(c.name);
        ++sent;
        describeTreeMachine();
        refhost::ReferenceHost host(&LudraProc);
        host.primeLibrary();
        c.setUp(host);
        // The message itself succeeds; the refusal is in the function's result.
        EXPECT_EQ(host.send(c.message), 1);
        const Cell result = host.resultValue();
        const auto* status = std::get_if<std::int32_t>(&result);
        // Stops the test if the result is no integer, since the pointer is read next.
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(*status == kParamError || *status == kOutOfRange) << *status;
        EXPECT_EQ(callsMade(), CallCounts{}) << describe(callsMade());
        releaseAndExpectNothingLeft(host);
    }
    // Without this the test would pass when no shared case carries the function's name any more.
    EXPECT_GT(sent, 0);
    resetFakes();
}

// --- Windows failing ------------------------------------------------------------

TEST_F(EndProcessTest, WindowsFailingACallEndsNothingOrStopsThereReported) {
    // `terminated` lists the processes that must be gone afterwards; every other member of the
    // tree must still run.
    struct Case {
        const char* name;
        std::function<void()> describe;
        std::vector<Cell> arguments;
        std::int32_t status;
        std::vector<DWORD> terminated;
        std::vector<std::string> reports;
    };
    const auto root = Cell{std::int32_t(kRootPid)};
    const auto tree = Cell{true};
    const auto created = refhost::textCell(kRootCreated);
    // Returns the injection as a function, to be run after the machine has been described, since
    // describing it resets the fakes. The inner lambda copies its values because it outlives this
    // one.
    const auto fail = [](Call call, DWORD error, int occurrence = 0) {
        return [=] { fakewin::failCall(call, error, occurrence); };
    };
    const std::string denied = "Access is denied.\r\n";
    // Failures while checking end nothing, even when the member concerned is the last one opened,
    // as 5200 is. A failure while ending stops there: at the second end 5200 is already gone and
    // stays gone, and the status is the error, not the count of 1. Error 5 gives -9 and error 6
    // gives -12.
    const Case cases[] = {
        {"no process of that id", [] {}, {Cell{std::int32_t{6000}}}, kNoSuchProcess, {}, {}},
        {"no process of that id, for a tree",
         [] {},
         {Cell{std::int32_t{6000}}, tree},
         kNoSuchProcess,
         {},
         {}},
        {"another user's process",
         [] {
             // Only the limited query right can be granted, so the open fails as a whole: it asks
             // for the right to end the process as well.
             fakewin::findProcess(kRootPid)->access.grantable = PROCESS_QUERY_LIMITED_INFORMATION;
         },
         {root},
         kAccessDenied,
         {},
         {"5 OpenProcess/ " + denied}},
        {"another user's process in the tree",
         [] { fakewin::findProcess(kGrandchildPid)->access.openError = ERROR_ACCESS_DENIED; },
         {root, tree},
         kAccessDenied,
         {},
         {"5 OpenProcess/ " + denied}},
        {"the system answer",
         fail(Call::NtQuerySystemInformation, ERROR_INVALID_HANDLE),
         {root, tree},
         kWindowsError,
         {},
         {"6 NtQuerySystemInformation/ The handle is invalid.\r\n"}},
        {"its times",
         fail(Call::GetProcessTimes, ERROR_INVALID_HANDLE),
         {root, Cell{false}, created},
         kWindowsError,
         {},
         {"6 GetProcessTimes/ The handle is invalid.\r\n"}},
        {"its end, refused while it runs on",
         fail(Call::TerminateProcess, ERROR_ACCESS_DENIED),
         {root},
         kAccessDenied,
         {},
         {"5 TerminateProcess/ " + denied}},
        {"the second end of a tree",
         fail(Call::TerminateProcess, ERROR_INVALID_HANDLE, 2),
         {root, tree},
         kWindowsError,
         {kGrandchildPid},
         {"6 TerminateProcess/ The handle is invalid.\r\n"}},
        {"whether it still runs",
         fail(Call::WaitForSingleObject, ERROR_INVALID_HANDLE, 1),
         {root, tree},
         kWindowsError,
         {},
         {"6 WaitForSingleObject/ The handle is invalid.\r\n"}},
        // Four waits of no time tell that the four still run; the fifth waits
        // for the end of the leaf.
        {"a wait, after the end",
         fail(Call::WaitForSingleObject, ERROR_INVALID_HANDLE, 5),
         {root, tree},
         4,
         kLeavesFirst,
         {"6 WaitForSingleObject/ The handle is invalid.\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeTreeMachine();
        c.describe();
        EXPECT_EQ(end(c.arguments), c.status);
        for (const DWORD id : kTreeOrder) {
            const bool ended =
                std::find(c.terminated.begin(), c.terminated.end(), id) != c.terminated.end();
            EXPECT_EQ(runs(id), !ended) << id;
        }
        EXPECT_EQ(takeReports(), c.reports);
        // A bound and not 0, because an end refused with access denied is waited out before it is
        // given up.
        EXPECT_LE(fakewin::clockMilliseconds(), kMostWaitMs);
    }
}

// Every allocation is made before the first process is checked: running out
// of memory at any of them ends nothing and answers the message 0.
TEST_F(EndProcessTest, RunningOutOfMemoryEndsNothing) {
    // Fails the first allocation, then the second, and so on, each time on a fresh machine, until
    // a call gets through without meeting the failure. So no number of allocations is written down
    // here.
    for (std::int64_t n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        describeTreeMachine();
        // The records are built before the failure is armed, so that it hits the sending of the
        // message and not the test's own preparation.
        host.resetChain();
        host.setUpCall(kEndProcess,
                       {host.makeInteger(std::int32_t(kRootPid)), host.makeBool(true)});
        std::int64_t reply = 0;
        bool failed = false;
        {
            // The inner block ends the injection before the result is read; reading it may
            // allocate.
            const AllocationFailure failure(n);
            reply = host.send(MSG_CALL_FUNCTION);
            failed = failure.happened();
        }
        const Cell result = host.resultValue();
        host.send(MSG_RELEASE_RECORDS);
        // The failure was never reached, so this is an ordinary call: it must end all four, and
        // the loop is done.
        if (!failed) {
            EXPECT_EQ(result, Cell{std::int32_t{4}});
            break;
        }
        EXPECT_EQ(reply, 0);
        EXPECT_TRUE(terminated().empty());
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        // Ends the loop if the call keeps meeting the failure, which would otherwise go on for
        // ever.
        ASSERT_LT(n, 100);
    }
}

// --- Windows-fault walk -------------------------------------------------------

// The shared cases pass an id no process can have (-2): refused at once, as
// the soak must find them. The cases of the described form are sent here
// with the tree's root and its creation time instead, on the tree machine,
// so that each call the function makes fails in turn.
[[maybe_unused]] const bool kFaultWalkScenario =
    registerFaultWalkScenario("$endprocess", [](Scenario& s, const MessageCase& c) {
        // The number of arguments is judged first, so these two shapes give -1 although the id is
        // bad as well. The remaining shapes reach the id and give -6.
        if (c.shape == CallShape::NoParameters || c.shape == CallShape::OneTooMany) {
            return expectResult(s, Cell{kParamError});
        }
        if (c.shape != CallShape::AsDescribed) return expectResult(s, Cell{kOutOfRange});
        const bool wholeTree = c.flag(2);
        s.describeMachine = describeTreeMachine;
        // wholeTree is copied into both lambdas, since they are kept in the scenario and run after
        // this function has returned.
        s.setUpChain = [wholeTree](refhost::ReferenceHost& host) -> HostValue {
            host.setUpCall(kEndProcess, {host.makeInteger(std::int32_t(kRootPid)),
                                         host.makeBool(wholeTree), host.makeText(kRootCreated)});
            return nullptr;
        };
        s.expect = [wholeTree](const std::optional<Injection>& injection) {
            // The model reads the machine's threads, so it needs the tree machine in place,
            // untouched by an earlier call that ended processes.
            describeTreeMachine();
            return expectEndProcess(injection, wholeTree);
        };
    });

}  // namespace
}  // namespace ludra::testing
