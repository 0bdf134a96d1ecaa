// Every Windows call the library makes is made to fail in turn: each kind of
// call, at each of its occurrences during a message (the 2nd Process32NextW,
// the 3rd OpenProcess, ...) and at all of them, with last-error codes that
// have a system message and one that has none. Each time the message must
// give what the library promises for that failure (status, rows, reports with
// their code and text, the parameter marked), close every handle it obtained,
// free every buffer, and keep the host's contract.
//
// The messages are the shared cases (tests/shared/message_cases.h). The
// catalogue's expectations are here: a catalogue string that Windows fails to
// load must give the same reply as a string the table does not have. A
// function's expectations are registered beside its own tests
// (fault_walk_scenario.h); a function without any is still walked: it must
// make no Windows call and give what it gives with nothing failing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/script_functions.h"
#include "bridge/script_statuses.h"
#include "fakewin/fake_machine.h"
#include "fakewin/fake_module.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "resources/string_table.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using refhost::ReferenceHost;

// Runs the scenario with `injection` and checks it against what it must give.
// Returns the Windows calls the message made.
CallCounts check(const Scenario& scenario, const std::optional<Injection>& injection) {
    SCOPED_TRACE(scenario.name + (injection ? ", " + describe(*injection) : ", nothing failing"));
    const Expected expected = scenario.expect(injection);
    scenario.describeMachine();
    if (injection) fakewin::failCall(injection->call, injection->error, injection->occurrence);
    const Outcome outcome = send(scenario);
    const CallCounts calls = callsMade();
    EXPECT_TRUE(outcome == expected.outcome) << "got:\n"
                                             << describe(outcome) << "expected:\n"
                                             << describe(expected.outcome);
    if (expected.calls) {
        EXPECT_EQ(calls, *expected.calls)
            << "made: " << describe(calls) << "\nexpected: " << describe(*expected.calls);
    }
    return calls;
}

std::vector<int> everyOccurrence(Call, int count) {
    std::vector<int> all{0};
    for (int n = 1; n <= count; ++n) all.push_back(n);
    return all;
}

// --- Catalogue -------------------------------------------------------------

bool inStringTable(std::uint32_t number) {
    for (const auto& entry : resources::tableStrings()) {
        if (entry.number == number) return true;
    }
    return false;
}

// `loads` is the order in which the message loads its strings; the n-th load
// failing must look like that load finding no string (the same number loaded
// again finds it), every load failing like all of them missing.
void expectLoadsOf(Scenario& s, std::vector<std::uint32_t> loads) {
    s.expect = [s, loads](const std::optional<Injection>& injection) {
        resetFakes();
        if (injection && injection->call == Call::LoadString) {
            if (injection->occurrence != 0) fakewin::hideStringAtLoad(injection->occurrence);
            for (const std::uint32_t number : loads) {
                if (injection->occurrence == 0 && inStringTable(number))
                    fakewin::overrideString(std::uint16_t(number), u"");
            }
        }
        Expected expected;
        expected.outcome = send(s);
        expected.calls = countsOf({{Call::LoadString, int(loads.size())}});
        fakewin::restoreStrings();
        return expected;
    };
}

// MSG_CONSTANTS loads the string of each status row.
std::vector<std::uint32_t> constantLoads() {
    std::vector<std::uint32_t> loads;
    for (const StatusDescriptor& status : scriptStatuses()) loads.push_back(status.string);
    return loads;
}

// MSG_OFFER_STRINGS loads every number from 1 to 32767, each a failure point.
// Those of the table's strings, the first and the last are walked; the
// others change nothing when they fail. A failing load must leave out just
// that string, so the expectation is the clean offer less that string.
void expectOfferOf(Scenario& s) {
    std::vector<std::uint16_t> tableNumbers;
    for (const auto& entry : resources::tableStrings()) tableNumbers.push_back(entry.number);
    std::sort(tableNumbers.begin(), tableNumbers.end());

    s.occurrences = [tableNumbers](Call, int) {
        std::vector<int> chosen{0, 1, 32767};
        chosen.insert(chosen.end(), tableNumbers.begin(), tableNumbers.end());
        return chosen;
    };
    s.errors = {1814};  // ERROR_RESOURCE_NAME_NOT_FOUND; the code is never reported
    const Scenario clean = s;
    s.expect = [clean, tableNumbers](const std::optional<Injection>& injection) {
        static const Outcome cleanOffer = [&] {
            resetFakes();
            return send(clean);
        }();
        Expected expected;
        expected.outcome = cleanOffer;
        expected.calls = countsOf({{Call::LoadString, 32767}});
        if (injection && injection->call == Call::LoadString) {
            auto& offered = expected.outcome.offered;
            if (injection->occurrence == 0) offered.clear();
            const auto found =
                std::find(tableNumbers.begin(), tableNumbers.end(), injection->occurrence);
            if (found != tableNumbers.end())
                offered.erase(offered.begin() + (found - tableNumbers.begin()));
        }
        return expected;
    };
}

// The strings MSG_FUNCTIONS loads: each function's name string, then its
// parameters' strings, in the order of the library's table.
std::vector<std::uint32_t> functionLoads() {
    std::vector<std::uint32_t> loads;
    for (const FunctionDescriptor& row : scriptFunctions()) {
        loads.push_back(std::uint32_t(row.nameString));
        for (const ParamDescriptor& param : row.params)
            loads.push_back(std::uint32_t(param.textString));
    }
    return loads;
}

// A function this walk knows nothing of: whatever it gives with nothing
// failing, it must give while Windows fails, which holds only while it makes
// no Windows call; one that makes any needs its expectations attached here.
void expectNoWindowsCall(Scenario& s) {
    s.expect = [s](const std::optional<Injection>&) {
        static std::map<std::string, Outcome> clean;
        if (!clean.count(s.name)) {
            s.describeMachine();
            clean[s.name] = send(s);
        }
        Expected expected;
        expected.outcome = clean[s.name];
        expected.calls = CallCounts{};
        return expected;
    };
}

// The walk's expectations, attached to a shared case: the catalogue's here,
// a function's from its registration.
Scenario scenarioFor(const MessageCase& c) {
    Scenario s;
    s.name = c.name;
    s.message = c.message;
    s.describeMachine = resetFakes;
    s.setUpChain = [c](ReferenceHost& host) { return c.setUp(host); };
    switch (c.kind) {
        case MessageKind::LibraryName: expectLoadsOf(s, {1000}); return s;
        case MessageKind::ConstantPrefix: expectLoadsOf(s, {19999}); return s;
        case MessageKind::Constants: expectLoadsOf(s, constantLoads()); return s;
        case MessageKind::Functions: expectLoadsOf(s, functionLoads()); return s;
        case MessageKind::OfferStrings: expectOfferOf(s); return s;
        case MessageKind::Fixed:
        case MessageKind::Call: break;
    }
    if (c.kind == MessageKind::Fixed || c.shape == CallShape::UnknownId) {
        // Nothing runs: the reply alone, no result, no Windows call.
        s.expect = [c](const std::optional<Injection>&) {
            Expected expected;
            expected.outcome.reply = c.reply;
            expected.calls = CallCounts{};
            return expected;
        };
        return s;
    }
    if (const FunctionScenario* registered = registeredFaultWalkScenario(c.function->name)) {
        (*registered)(s, c);
    } else {
        expectNoWindowsCall(s);
    }
    if (c.givesList()) {
        // The list parameter comes back as it went in unless listed into.
        const auto expect = s.expect;
        s.expect = [expect, c](const std::optional<Injection>& injection) {
            Expected expected = expect(injection);
            if (!expected.outcome.marked) expected.outcome.list = c.original();
            return expected;
        };
    }
    return s;
}

// --- The walk --------------------------------------------------------------

class FaultWalk : public ::testing::TestWithParam<MessageCase> {
protected:
    ~FaultWalk() override { resetFakes(); }
};

TEST_P(FaultWalk, EveryFailingWindowsCallGivesItsOutcomeAndLeavesNothingOpen) {
    const Scenario scenario = scenarioFor(GetParam());
    const CallCounts clean = check(scenario, std::nullopt);
    ASSERT_FALSE(HasFailure()) << "the message does not give its outcome with nothing failing";

    int points = 0;
    int cases = 0;
    for (const Call call : fakewin::kEveryCall) {
        if (clean[call] == 0) continue;
        const std::vector<int> occurrences = scenario.occurrences
                                                 ? scenario.occurrences(call, clean[call])
                                                 : everyOccurrence(call, clean[call]);
        for (const int occurrence : occurrences) {
            if (occurrence != 0) ++points;
            for (const DWORD error : scenario.errors) {
                ++cases;
                check(scenario, Injection{call, occurrence, error});
                if (HasFailure()) return;  // the first failing case says enough
            }
        }
    }
    RecordProperty("failure_points", points);
    RecordProperty("cases", cases);
    std::printf("  %s: %d failure points, %d cases (%s)\n", scenario.name.c_str(), points, cases,
                describe(clean).c_str());
}

INSTANTIATE_TEST_SUITE_P(AllMessages, FaultWalk, ::testing::ValuesIn(nativeMessageCases()),
                         [](const ::testing::TestParamInfo<MessageCase>& param) {
                             return testName(param.param.name);
                         });

// The walk above fails only the calls each message makes; together the
// messages must make every kind of Windows call the library uses, or a kind
// would never be walked.
TEST(FaultWalkCoverage, TheMessagesMakeEveryKindOfWindowsCall) {
    std::set<Call> made;
    for (const MessageCase& c : nativeMessageCases()) {
        const Scenario scenario = scenarioFor(c);
        scenario.describeMachine();
        send(scenario);
        const CallCounts counts = callsMade();
        for (const Call call : fakewin::kEveryCall) {
            if (counts[call] != 0) made.insert(call);
        }
    }
    resetFakes();
    for (const Call call : fakewin::kEveryCall) {
        EXPECT_TRUE(made.count(call)) << fakewin::callName(call) << " is never made";
    }
}

}  // namespace
}  // namespace ludra::testing
