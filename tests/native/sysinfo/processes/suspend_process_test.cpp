// $suspendprocess and $resumeprocess through the reference host over the
// fake Windows, on $endprocess's tree machine: one process and a whole tree
// held, parents first, and released, children first, through the least
// access; the creation time that must match; the refusals they share with
// $endprocess; a process of the tree that refuses after others were held,
// and every other way Windows can fail them, leaving nothing held; and that
// the calls the walks and the soak make of them touch nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fakewin/fake_clock.h"
#include "fakewin/fake_machine.h"
#include "fakewin/processes/fake_process_control.h"
#include "fakewin/processes/fake_process_details.h"
#include "fakewin/processes/fake_process_end.h"
#include "platform/win_api.h"
#include "tests/native/host_fixture.h"
#include "tests/native/sysinfo/processes/end_process_model.h"
#include "tests/native/sysinfo/processes/hold_model.h"
#include "tests/native/walks/fault_walk_scenario.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using fakewin::ControlCall;
using fakewin::detailsOf;
using fakewin::suspendCount;
using refhost::Cell;
using Kind = ControlCall::Kind;

constexpr std::int32_t kParamError = -1;
constexpr std::int32_t kOutOfRange = -6;
constexpr std::int32_t kNoSuchProcess = -7;
constexpr std::int32_t kAccessDenied = -9;
constexpr std::int32_t kRefused = -10;
constexpr std::int32_t kWindowsError = -12;

const std::vector<DWORD> kChildrenFirst = {kGrandchildPid, kSecondChildPid, kChildPid, kRootPid};

// The suspends and resumes asked, in order, as "s5000" and "r5000".
std::vector<std::string> acts() {
    std::vector<std::string> asked;
    for (const ControlCall& call : fakewin::machine().control.calls) {
        if (call.kind == Kind::SetPriority) continue;
        asked.push_back((call.kind == Kind::Suspend ? "s" : "r") + std::to_string(call.processId));
    }
    return asked;
}
std::vector<std::string> actsOn(const char* kind, const std::vector<DWORD>& ids) {
    std::vector<std::string> asked;
    for (const DWORD id : ids) asked.push_back(kind + std::to_string(id));
    return asked;
}

// Nothing of the tree or beside it is held.
void expectNothingHeld() {
    for (const auto& [id, count] : fakewin::machine().control.suspendCounts) {
        EXPECT_EQ(count, 0) << id;
    }
}

class HoldTest : public HostTest {
protected:
    HoldTest() { describeTreeMachine(); }
    void TearDown() override {
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        EXPECT_EQ(fakewin::invalidCloseCount(), 0);
        // Nothing waits.
        EXPECT_EQ(fakewin::clockMilliseconds(), 0u);
        HostTest::TearDown();
    }

    std::int32_t call(std::int32_t functionId, const std::vector<Cell>& arguments) {
        std::vector<HostValue> params;
        for (const Cell& argument : arguments) params.push_back(host.makeValue(argument));
        bool changed = false;
        return callForStatus(functionId, params, changed);
    }
    std::int32_t suspend(DWORD processId, bool wholeTree = false) {
        return call(kSuspendProcess, {Cell{std::int32_t(processId)}, Cell{wholeTree}});
    }
    std::int32_t resume(DWORD processId, bool wholeTree = false) {
        return call(kResumeProcess, {Cell{std::int32_t(processId)}, Cell{wholeTree}});
    }
};

// --- Holding and releasing -----------------------------------------------------

TEST_F(HoldTest, HoldsOneProcessAndLetsItGoThroughTheLeastAccess) {
    EXPECT_EQ(suspend(kChildPid), 1);
    EXPECT_EQ(suspendCount(kChildPid), 1);
    // Its descendants are left alone.
    EXPECT_EQ(suspendCount(kGrandchildPid), 0);
    EXPECT_EQ(resume(kChildPid), 1);
    EXPECT_EQ(suspendCount(kChildPid), 0);
    EXPECT_EQ(acts(), (std::vector<std::string>{"s5100", "r5100"}));
    for (const auto& open : fakewin::machine().openProcessCalls) {
        EXPECT_EQ(open.access, kHoldAccess);
        EXPECT_EQ(open.inherit, FALSE);
    }
    EXPECT_TRUE(takeReports().empty());
    // One process needs no system answer, nor its times without a creation time.
    EXPECT_EQ(fakewin::callCount(Call::NtQuerySystemInformation), 0);
    EXPECT_EQ(fakewin::callCount(Call::GetProcessTimes), 0);
}

TEST_F(HoldTest, HoldsATreeParentsFirstAndReleasesItChildrenFirst) {
    EXPECT_EQ(suspend(kRootPid, true), 4);
    EXPECT_EQ(acts(), actsOn("s", kTreeOrder));
    for (const DWORD id : kTreeOrder) EXPECT_EQ(suspendCount(id), 1) << id;
    // Older than the process that now has its parent's id: not its child.
    EXPECT_EQ(suspendCount(kStaleChildPid), 0);
    EXPECT_EQ(suspendCount(kStaleGrandchildPid), 0);
    fakewin::machine().control.calls.clear();
    EXPECT_EQ(resume(kRootPid, true), 4);
    EXPECT_EQ(acts(), actsOn("r", kChildrenFirst));
    expectNothingHeld();
    EXPECT_TRUE(takeReports().empty());
}

TEST_F(HoldTest, AResumeOfAProcessThatRunsIsTakenAndChangesNothing) {
    EXPECT_EQ(resume(kChildPid), 1);
    EXPECT_EQ(suspendCount(kChildPid), 0);
    EXPECT_EQ(suspend(kChildPid), 1);
    EXPECT_EQ(suspendCount(kChildPid), 1);
}

// --- The process meant --------------------------------------------------------

TEST_F(HoldTest, ACreationTimeNamesOnlyTheProcessCreatedInThatMillisecond) {
    struct Case {
        const char* created;
        bool wholeTree;
        std::int32_t status;
    };
    const Case cases[] = {
        {kRootCreated, false, 1},
        {kRootCreated, true, 4},
        {"2026-12-18T21:16:54.124Z", false, kNoSuchProcess},
        {"2026-12-18T21:16:54.122Z", true, kNoSuchProcess},
    };
    for (const std::int32_t function : {kSuspendProcess, kResumeProcess}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(function) + " " + c.created +
                         (c.wholeTree ? ", tree" : ""));
            describeTreeMachine();
            EXPECT_EQ(call(function, {Cell{std::int32_t(kRootPid)}, Cell{c.wholeTree},
                                      refhost::textCell(c.created)}),
                      c.status);
            if (c.status < 0) {
                EXPECT_TRUE(acts().empty());
            }
            EXPECT_TRUE(takeReports().empty());
        }
    }
}

// A process of the tree that ends by itself before it is opened is passed
// over as $endprocess passes it over (end_process_test.cpp); one that ends
// between its check and its suspend, which Windows then refuses as
// terminating, is not counted either, and is no error.
TEST_F(HoldTest, AProcessEndingBetweenItsCheckAndItsSuspendIsNotCounted) {
    fakewin::machine().control.beforeAnswer = [](const ControlCall& asked) {
        if (asked.processId == kSecondChildPid) detailsOf(kSecondChildPid).ended = true;
    };
    EXPECT_EQ(suspend(kRootPid, true), 3);
    EXPECT_EQ(suspendCount(kSecondChildPid), 0);
    EXPECT_TRUE(takeReports().empty());
}

// --- Refusals ---------------------------------------------------------------

// The refusals are $endprocess's, tested for all of them there
// (end_process_test.cpp). The host's parent alone may be held, as it may be
// ended: the host runs on.
TEST_F(HoldTest, HoldsTheHostsParentAlone) {
    fakewin::addProcess(1200, u"shell.exe");
    EXPECT_EQ(suspend(1200), 1);
    EXPECT_EQ(suspendCount(1200), 1);
    EXPECT_EQ(suspendCount(kEndHostPid), 0);
    EXPECT_EQ(resume(1200), 1);
}

// --- Arguments ----------------------------------------------------------------

TEST_F(HoldTest, WrongArgumentsAskWindowsNothing) {
    struct Case {
        const char* name;
        std::vector<Cell> arguments;
        std::int32_t status;
    };
    const auto id = Cell{std::int32_t(kRootPid)};
    const auto no = Cell{false};
    const auto time = [](const char* text) { return refhost::textCell(text); };
    const Case cases[] = {
        {"none", {}, kParamError},
        {"one too many", {id, no, time(kRootCreated), Cell{std::int32_t{1}}}, kParamError},
        {"a negative id", {Cell{std::int32_t{-2}}}, kOutOfRange},
        {"an empty time", {id, no, time("")}, kOutOfRange},
        {"no milliseconds", {id, no, time("2026-12-18T21:16:54Z")}, kOutOfRange},
        {"the soak's text", {id, no, time("1F2e3D4c")}, kOutOfRange},
    };
    for (const std::int32_t function : {kSuspendProcess, kResumeProcess}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(function) + " " + c.name);
            describeTreeMachine();
            EXPECT_EQ(call(function, c.arguments), c.status);
            EXPECT_EQ(callsMade(), CallCounts{}) << describe(callsMade());
        }
    }
}

// --- Windows refusing or failing ------------------------------------------------

// A process that refuses its suspend after those before it were held (a
// protected one, opened all the same): the call lets them go again,
// children first, and answers the refusal, so that no tree is left half held.
TEST_F(HoldTest, AProcessRefusingItsSuspendAfterOthersWereHeldLetsThemGo) {
    fakewin::machine().control.refusing.insert(kSecondChildPid);
    EXPECT_EQ(suspend(kRootPid, true), kAccessDenied);
    EXPECT_EQ(acts(), (std::vector<std::string>{"s5000", "s5100", "s5300", "r5100", "r5000"}));
    expectNothingHeld();
    EXPECT_EQ(takeReports(), std::vector<std::string>{"5 NtSuspendProcess/ Access is denied.\r\n"});
}

TEST_F(HoldTest, WindowsFailingACallHoldsNothingReported) {
    struct Case {
        const char* name;
        std::function<void()> describe;
        std::int32_t function;
        std::vector<Cell> arguments;
        std::int32_t status;
        std::vector<std::string> acts;  // but those Windows was made to fail
        std::vector<std::string> reports;
        std::vector<DWORD> held = {};  // what a failed undo leaves held
    };
    const auto root = Cell{std::int32_t(kRootPid)};
    const auto tree = Cell{true};
    const auto fail = [](Call call, DWORD error, int occurrence = 0) {
        return [=] { fakewin::failCall(call, error, occurrence); };
    };
    const std::string denied = "Access is denied.\r\n";
    const std::string invalid = "The handle is invalid.\r\n";
    const Case cases[] = {
        {"no process of that id",
         [] {},
         kSuspendProcess,
         {Cell{std::int32_t{6000}}},
         kNoSuchProcess,
         {},
         {}},
        {"no process of that id, for a tree",
         [] {},
         kResumeProcess,
         {Cell{std::int32_t{6000}}, tree},
         kNoSuchProcess,
         {},
         {}},
        {"another user's process",
         [] {
             fakewin::findProcess(kRootPid)->access.grantable = PROCESS_QUERY_LIMITED_INFORMATION;
         },
         kSuspendProcess,
         {root},
         kAccessDenied,
         {},
         {"5 OpenProcess/ " + denied}},
        {"another user's process in the tree",
         [] { fakewin::findProcess(kGrandchildPid)->access.openError = ERROR_ACCESS_DENIED; },
         kResumeProcess,
         {root, tree},
         kAccessDenied,
         {},
         {"5 OpenProcess/ " + denied}},
        {"the system answer",
         fail(Call::NtQuerySystemInformation, ERROR_INVALID_HANDLE),
         kSuspendProcess,
         {root, tree},
         kWindowsError,
         {},
         {"6 NtQuerySystemInformation/ " + invalid}},
        {"the first suspend",
         fail(Call::NtSuspendProcess, ERROR_INVALID_HANDLE, 1),
         kSuspendProcess,
         {root, tree},
         kWindowsError,
         {},
         {"6 NtSuspendProcess/ " + invalid}},
        {"the last suspend",
         fail(Call::NtSuspendProcess, ERROR_INVALID_HANDLE, 4),
         kSuspendProcess,
         {root, tree},
         kWindowsError,
         {"s5000", "s5100", "s5300", "r5300", "r5100", "r5000"},
         {"6 NtSuspendProcess/ " + invalid}},
        // The one way a call leaves a process held: Windows failing its undo
        // too, which is reported.
        {"the third suspend, and the undo of the first",
         [] {
             fakewin::failCall(Call::NtSuspendProcess, ERROR_INVALID_HANDLE, 3);
             fakewin::failCall(Call::NtResumeProcess, ERROR_INVALID_HANDLE, 2);
         },
         kSuspendProcess,
         {root, tree},
         kWindowsError,
         {"s5000", "s5100", "r5100"},
         {"6 NtSuspendProcess/ " + invalid, "6 NtResumeProcess/ " + invalid},
         {kRootPid}},
        {"the second resume: the others resumed all the same",
         fail(Call::NtResumeProcess, ERROR_ACCESS_DENIED, 2),
         kResumeProcess,
         {root, tree},
         kAccessDenied,
         {"r5200", "r5100", "r5000"},
         {"5 NtResumeProcess/ " + denied}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeTreeMachine();
        c.describe();
        EXPECT_EQ(call(c.function, c.arguments), c.status);
        EXPECT_EQ(acts(), c.acts);
        EXPECT_EQ(takeReports(), c.reports);
        for (const DWORD id : kTreeOrder) {
            const bool held = std::find(c.held.begin(), c.held.end(), id) != c.held.end();
            EXPECT_EQ(suspendCount(id), held ? 1 : 0) << id;
        }
    }
}

// --- Windows-fault walk -------------------------------------------------------

void registerHoldScenario(const char* name, std::int32_t functionId, bool suspending) {
    registerFaultWalkScenario(name, [=](Scenario& s, const MessageCase& c) {
        if (c.shape == CallShape::NoParameters || c.shape == CallShape::OneTooMany) {
            return expectResult(s, Cell{kParamError});
        }
        if (c.shape != CallShape::AsDescribed) return expectResult(s, Cell{kOutOfRange});
        const bool wholeTree = c.flag(2);
        s.describeMachine = describeTreeMachine;
        s.setUpChain = [=](refhost::ReferenceHost& host) -> HostValue {
            host.setUpCall(functionId, {host.makeInteger(std::int32_t(kRootPid)),
                                        host.makeBool(wholeTree), host.makeText(kRootCreated)});
            return nullptr;
        };
        s.expect = [=](const std::optional<Injection>& injection) {
            describeTreeMachine();
            return expectHold(injection, wholeTree, suspending);
        };
    });
}

[[maybe_unused]] const bool kFaultWalkScenarios = [] {
    registerHoldScenario("$suspendprocess", kSuspendProcess, true);
    registerHoldScenario("$resumeprocess", kResumeProcess, false);
    return true;
}();

}  // namespace
}  // namespace ludra::testing
