/*
 * Holds the scenarios that say what a message must give when a Windows call fails, and the helpers
 * that build and check those expectations. Registrations fill one map keyed by function name; the
 * walk looks a scenario up there and lets it set the expectation for a shared case. A model of a
 * function counts its calls through the same kinds as the fake, so the two counts can be compared
 * directly. Sending a scenario uses a fresh host but the machine as it stands, so the machine and
 * any failure must be set up beforehand.
 */
#include "tests/native/walks/fault_walk_scenario.h"

#include <map>

#include <gtest/gtest.h>

#include "bridge/entry_procedure.h"
#include "fakewin/fake_machine.h"
#include "fakewin/machine/fake_workstation.h"
#include "fakewin/services/fake_services.h"
#include "tests/shared/text_conversion.h"

namespace ludra::testing {
namespace {

constexpr std::size_t kMostCharacters = 255;

// A local static is built on first use, so registrations run by namespace-scope initialisers
// elsewhere find the map ready whatever their order.
std::map<std::string, FunctionScenario, std::less<>>& scenarios() {
    static std::map<std::string, FunctionScenario, std::less<>> registered;
    return registered;
}

}  // namespace

std::string describe(const Injection& injection) {
    std::string text(fakewin::callName(injection.call));
    text +=
        injection.occurrence == 0 ? " (every call)" : " #" + std::to_string(injection.occurrence);
    return text + " fails with " + std::to_string(injection.error);
}

CallCounts countsOf(std::initializer_list<std::pair<fakewin::Call, int>> calls) {
    CallCounts counts{};
    for (const auto& [call, count] : calls) counts[call] = count;
    return counts;
}

CallCounts callsMade() {
    CallCounts counts{};
    for (const fakewin::Call call : fakewin::kEveryCall) counts[call] = fakewin::callCount(call);
    return counts;
}

std::string describe(const CallCounts& counts) {
    std::string text;
    for (const fakewin::Call call : fakewin::kEveryCall) {
        if (counts[call] != 0) {
            text +=
                std::string(fakewin::callName(call)) + " x" + std::to_string(counts[call]) + "; ";
        }
    }
    return text.empty() ? "no Windows call" : text;
}

bool WindowsCalls::fails(fakewin::Call call, DWORD& error) {
    // Counted before any test, so a failing call counts too. With occurrence 3, the first two
    // calls of the kind pass, the third fails and the fourth passes again.
    const int n = ++counts_[call];
    if (!injection_ || injection_->call != call) return false;
    if (injection_->occurrence != 0 && injection_->occurrence != n) return false;
    error = injection_->error;
    return true;
}

bool WindowsCalls::fails(fakewin::Call call) {
    DWORD ignored = 0;
    return fails(call, ignored);
}

Report expectedReport(std::u16string_view apiName, DWORD code, bool withMessage) {
    std::u16string text(apiName);
    text += u"/ ";
    if (withMessage) {
        const auto& messages = fakewin::machine().messages;
        // A message that does not fit the library's 256 units is no message.
        if (const auto found = messages.find(code);
            found != messages.end() && found->second.size() < 256) {
            text += found->second;
        }
    }
    // The limit counts whole characters, not UTF-16 units, so a surrogate pair is one and is never
    // cut in half. A 10-character name and the separator leave 243 for the message.
    std::u32string characters = toUtf32(text);
    if (characters.size() > kMostCharacters) characters.resize(kMostCharacters);
    return {code, std::move(characters)};
}

Outcome send(const Scenario& scenario) {
    refhost::ReferenceHost host(&LudraProc);
    host.primeLibrary();
    const HostValue list = scenario.setUpChain(host);
    // The outcome is read before the records are released, since the release may take the result
    // with it.
    const Outcome outcome = observe(host, host.send(scenario.message, 7, -9), list);
    releaseAndExpectNothingLeft(host);
    EXPECT_EQ(fakewin::invalidCloseCount(), 0) << "a handle was closed that was not open";
    EXPECT_LE(fakewin::peakOpenSnapshots(), 2);
    EXPECT_EQ(fakewin::workstation().invalidFrees, 0);
    return outcome;
}

void expectResult(Scenario& s, std::function<refhost::Cell(const std::optional<Injection>&)> result,
                  CallCounts calls) {
    s.expect = [=](const std::optional<Injection>& injection) {
        Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.result = result(injection);
        expected.calls = calls;
        return expected;
    };
}

void expectResult(Scenario& s, refhost::Cell result) {
    expectResult(s, [result](const std::optional<Injection>&) { return result; });
}

bool expectListingRefusal(Scenario& s, const MessageCase& c) {
    if (c.shape == CallShape::NoParameters || c.shape == CallShape::OneTooMany) {
        expectResult(s, refhost::Cell{-1});
        return true;
    }
    if (c.shape == CallShape::IntegerForList) {
        expectResult(s, refhost::Cell{0});
        return true;
    }
    return false;
}

DWORD processIdArgument(const MessageCase& c) {
    if (c.arguments.size() < 2) return 0;
    const auto* id = std::get_if<std::int32_t>(&c.arguments[1]);
    // The cast keeps the bits, so -1 becomes 0xFFFFFFFF.
    return id != nullptr ? static_cast<DWORD>(*id) : 0;
}

bool registerFaultWalkScenario(std::string_view name, FunctionScenario scenario) {
    // A name already present keeps its first scenario, and the call returns false.
    return scenarios().emplace(std::string(name), std::move(scenario)).second;
}

const FunctionScenario* registeredFaultWalkScenario(std::string_view name) {
    const auto found = scenarios().find(name);
    return found != scenarios().end() ? &found->second : nullptr;
}

}  // namespace ludra::testing
