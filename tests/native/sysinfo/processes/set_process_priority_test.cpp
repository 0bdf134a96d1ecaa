// $setprocesspriority through the reference host over the fake Windows, on
// $endprocess's tree machine: each class set through the least access and
// read back; the words; realtime and $endprocess's refusals; the creation
// time that must match; Windows failing each call; and that the calls the
// walks and the soak make of it change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
using refhost::Cell;

// Every refusal is negative and every priority class positive, so one integer result carries both.
// Setting "idle" answers 64, the value of IDLE_PRIORITY_CLASS, while a denied open answers -9.
constexpr std::int32_t kParamError = -1;
constexpr std::int32_t kOutOfRange = -6;
constexpr std::int32_t kNoSuchProcess = -7;
constexpr std::int32_t kAccessDenied = -9;
constexpr std::int32_t kRefused = -10;
constexpr std::int32_t kWindowsError = -12;

// Reads the class the fake holds now, not what the library answered. The found process is used
// unchecked, so the id must be one the fake still finds.
DWORD classOf(DWORD processId) {
    return fakewin::findProcess(processId)->answers.priorityClass;
}

// The classes the library asked Windows to set, in order.
std::vector<DWORD> classesSet() {
    // Filters the control calls by kind, so an empty result means that no set was attempted. A
    // class compared before and after would miss a set to the class already in force.
    std::vector<DWORD> set;
    for (const ControlCall& call : fakewin::machine().control.calls) {
        if (call.kind == ControlCall::Kind::SetPriority) set.push_back(call.priorityClass);
    }
    return set;
}

// Each test starts on the tree machine and ends by proving that the handles opened were all
// closed, and none closed wrongly. This holds for the failure cases too, where an early return
// could leak one.
class SetPriorityTest : public HostTest {
protected:
    SetPriorityTest() { describeTreeMachine(); }
    void TearDown() override {
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        EXPECT_EQ(fakewin::invalidCloseCount(), 0);
        HostTest::TearDown();
    }

    std::int32_t set(const std::vector<Cell>& arguments) {
        std::vector<HostValue> params;
        for (const Cell& argument : arguments) params.push_back(host.makeValue(argument));
        // The call helper needs somewhere to put this flag; these tests judge by status alone.
        bool changed = false;
        return callForStatus(kSetProcessPriority, params, changed);
    }
    std::int32_t set(DWORD processId, const char* word) {
        return set({Cell{std::int32_t(processId)}, refhost::textCell(word)});
    }
};

TEST_F(SetPriorityTest, SetsEachClassThroughTheLeastAccessAndAnswersTheClassReadBack) {
    struct Case {
        const char* word;
        DWORD priorityClass;
    };
    const Case cases[] = {
        {"idle", IDLE_PRIORITY_CLASS},     {"BelowNormal", BELOW_NORMAL_PRIORITY_CLASS},
        {"NORMAL", NORMAL_PRIORITY_CLASS}, {"abovenormal", ABOVE_NORMAL_PRIORITY_CLASS},
        {"High", HIGH_PRIORITY_CLASS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Describing the machine anew in each round puts the classes back and lets the counts
        // below be exact: one open and one read for this word alone.
        describeTreeMachine();
        EXPECT_EQ(set(kChildPid, c.word), std::int32_t(c.priorityClass));
        EXPECT_EQ(classOf(kChildPid), c.priorityClass);
        // Setting a class reaches the named process only; the other one in the tree keeps its own.
        EXPECT_EQ(classOf(kGrandchildPid), DWORD{NORMAL_PRIORITY_CLASS});
        ASSERT_EQ(fakewin::machine().openProcessCalls.size(), 1u);
        EXPECT_EQ(fakewin::machine().openProcessCalls[0].access, kPriorityAccess);
        EXPECT_EQ(fakewin::callCount(Call::GetPriorityClass), 1);
        EXPECT_TRUE(takeReports().empty());
    }
}

// Realtime is refused of every process, before Windows is asked anything;
// the refusals of the processes themselves are $endprocess's
// (end_process_test.cpp).
TEST_F(SetPriorityTest, RefusesRealtimeAskingWindowsNothing) {
    for (const char* word : {"realtime", "REALTIME", "RealTime"}) {
        SCOPED_TRACE(word);
        describeTreeMachine();
        EXPECT_EQ(set(kChildPid, word), kRefused);
        // Equal to empty counts means not even an open was made, so the word is judged before the
        // process is looked at.
        EXPECT_EQ(callsMade(), CallCounts{}) << describe(callsMade());
    }
}

TEST_F(SetPriorityTest, ACreationTimeNamesOnlyTheProcessCreatedInThatMillisecond) {
    const auto set3 = [this](const char* created) {
        return set(
            {Cell{std::int32_t(kRootPid)}, refhost::textCell("idle"), refhost::textCell(created)});
    };
    // The id exists but the time does not match, which answers the same as an id that is not
    // there. This keeps a reused id from naming a newer process. The mismatch comes first, while
    // the class is still normal, because the matching call below changes it on the same machine.
    EXPECT_EQ(set3("2026-12-18T21:16:54.124Z"), kNoSuchProcess);
    EXPECT_EQ(classOf(kRootPid), DWORD{NORMAL_PRIORITY_CLASS});
    EXPECT_TRUE(classesSet().empty());
    EXPECT_EQ(set3(kRootCreated), std::int32_t{IDLE_PRIORITY_CLASS});
    EXPECT_TRUE(takeReports().empty());
}

TEST_F(SetPriorityTest, WrongArgumentsAskWindowsNothing) {
    struct Case {
        const char* name;
        std::vector<Cell> arguments;
        std::int32_t status;
    };
    const auto id = Cell{std::int32_t(kRootPid)};
    const auto text = [](const char* value) { return refhost::textCell(value); };
    // A wrong number of arguments is kParamError; the right number with a bad value is
    // kOutOfRange. The U+0000 case gives its length, 5, because a plain literal would end at the
    // zero and pass as "idle". "64" is the number of the idle class, yet only words are taken. The
    // wrong time lacks its milliseconds, so it is refused as text and never compared with the
    // process.
    const Case cases[] = {
        {"none", {}, kParamError},
        {"no priority", {id}, kParamError},
        {"one too many",
         {id, text("idle"), text(kRootCreated), Cell{std::int32_t{1}}},
         kParamError},
        {"a negative id", {Cell{std::int32_t{-2}}, text("idle")}, kOutOfRange},
        {"no word", {id, text("")}, kOutOfRange},
        {"a blank after the word", {id, text("idle ")}, kOutOfRange},
        {"part of a word", {id, text("below")}, kOutOfRange},
        {"a U+0000 after the word", {id, refhost::textCell(std::string("idle\0", 5))}, kOutOfRange},
        {"a number", {id, text("64")}, kOutOfRange},
        {"the soak's text", {id, text("1F2e3D4c")}, kOutOfRange},
        {"a wrong time", {id, text("idle"), text("2026-12-18T21:16:54Z")}, kOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeTreeMachine();
        EXPECT_EQ(set(c.arguments), c.status);
        EXPECT_EQ(callsMade(), CallCounts{}) << describe(callsMade());
    }
}

TEST_F(SetPriorityTest, WindowsFailingACallIsReported) {
    struct Case {
        const char* name;
        std::function<void()> describe;
        std::int32_t status;
        // The class the process has after the call. A failure status does not mean nothing
        // changed: when only the reading back fails, the idle class is already set and stays.
        DWORD inForce;
        // Each report is the Windows error number, the failing call and the system's message.
        // Error 5 becomes kAccessDenied and 6 becomes kWindowsError, even from the same call. A
        // missing process is an ordinary answer and reports nothing.
        std::vector<std::string> reports;
    };
    const std::string denied = "Access is denied.\r\n";
    const Case cases[] = {
        {"no process of that id",
         [] { fakewin::endProcess(kRootPid); },
         kNoSuchProcess,
         NORMAL_PRIORITY_CLASS,
         {}},
        {"another user's process",
         [] {
             // The process still exists but grants only the limited query right, so an open that
             // also asks to set information is denied.
             fakewin::findProcess(kRootPid)->access.grantable = PROCESS_QUERY_LIMITED_INFORMATION;
         },
         kAccessDenied,
         NORMAL_PRIORITY_CLASS,
         {"5 OpenProcess/ " + denied}},
        {"the setting refused",
         [] { fakewin::failCall(Call::SetPriorityClass, ERROR_ACCESS_DENIED); },
         kAccessDenied,
         NORMAL_PRIORITY_CLASS,
         {"5 SetPriorityClass/ " + denied}},
        {"the setting failing",
         [] { fakewin::failCall(Call::SetPriorityClass, ERROR_INVALID_HANDLE); },
         kWindowsError,
         NORMAL_PRIORITY_CLASS,
         {"6 SetPriorityClass/ The handle is invalid.\r\n"}},
        {"the reading back, with the class set",
         [] { fakewin::failCall(Call::GetPriorityClass, ERROR_INVALID_HANDLE); },
         kWindowsError,
         IDLE_PRIORITY_CLASS,
         {"6 GetPriorityClass/ The handle is invalid.\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeTreeMachine();
        // The fault goes in after the machine is described, since it may act on a process that
        // must already be there.
        c.describe();
        EXPECT_EQ(set(kRootPid, "idle"), c.status);
        // An ended process has no class to compare, so its row's normal class is matched by the
        // same constant.
        EXPECT_EQ(detailsOf(kRootPid).ended ? DWORD{NORMAL_PRIORITY_CLASS} : classOf(kRootPid),
                  c.inForce);
        EXPECT_EQ(takeReports(), c.reports);
    }
}

// --- Windows-fault walk -------------------------------------------------------

[[maybe_unused]] const bool kFaultWalkScenario =
    registerFaultWalkScenario("$setprocesspriority", [](Scenario& s, const MessageCase& c) {
        // The priority is required: the first parameter alone is a wrong call.
        if (c.shape == CallShape::NoParameters || c.shape == CallShape::OneTooMany ||
            c.shape == CallShape::FirstOnly) {
            return expectResult(s, Cell{kParamError});
        }
        // The shapes with a wrong count have returned above, so what remains has the right count
        // and a bad value.
        if (c.shape != CallShape::AsDescribed) return expectResult(s, Cell{kOutOfRange});
        s.describeMachine = describeTreeMachine;
        s.setUpChain = [](refhost::ReferenceHost& host) -> HostValue {
            host.setUpCall(kSetProcessPriority,
                           {host.makeInteger(std::int32_t(kRootPid)), host.makeText("belownormal"),
                            host.makeText(kRootCreated)});
            return nullptr;
        };
        s.expect = [](const std::optional<Injection>& injection) {
            // The expectation is worked out on a fresh machine, so that a class set by the walked
            // call does not colour it.
            describeTreeMachine();
            return expectSetPriority(injection);
        };
    });

}  // namespace
}  // namespace ludra::testing
