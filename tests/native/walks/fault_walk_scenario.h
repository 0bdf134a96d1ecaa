// What the Windows-fault walk (fault_walk_test.cpp) expects of a message, and
// how a script function tells it: each function that makes Windows calls
// registers its scenario beside its own tests,
//
//     const bool kWalked = registerFaultWalkScenario("$getcpucount", [](Scenario& s,
//                                                    const MessageCase& c) { ... });
//
// filling in, for each shared case that calls it, the machine it runs on and
// what each injected failure must give. A function without a registration is
// still walked, as one that must make no Windows call; the walk's coverage
// check fails when a call the library makes is made by no case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakewin/fault_points.h"
#include "tests/native/walks/message_outcome.h"
#include "platform/native_windows.h"
#include "refhost/reference_host.h"
#include "tests/shared/message_cases.h"

namespace ludra::testing {

// One Windows call made to fail: the `occurrence`-th call of its kind (counted
// from 1 when the message starts), or every call when `occurrence` is 0.
struct Injection {
    fakewin::Call call;
    int occurrence;
    DWORD error;
};

std::string describe(const Injection& injection);

// Windows calls made, by kind, indexed by the kind's number.
struct CallCounts {
    std::array<int, fakewin::kCallKinds> byKind{};

    int& operator[](fakewin::Call call) { return byKind[static_cast<std::size_t>(call)]; }
    int operator[](fakewin::Call call) const { return byKind[static_cast<std::size_t>(call)]; }
    bool operator==(const CallCounts&) const = default;
};

// {{Call::OpenSCManager, 1}, {Call::FormatMessage, 1}}: the other kinds 0.
CallCounts countsOf(std::initializer_list<std::pair<fakewin::Call, int>> calls);

// The calls the fake counted since its reset.
CallCounts callsMade();

std::string describe(const CallCounts& counts);

// For a model of a function: counts the calls it would make, kind by kind,
// the way the fake counts them, so that one injection ("the 3rd OpenProcess
// fails with error 5") hits the same call in the model as in the library.
class WindowsCalls {
public:
    explicit WindowsCalls(const std::optional<Injection>& injection) : injection_(injection) {}

    // Counts one call of `call`; true, with the injected error, when it is the one that fails.
    bool fails(fakewin::Call call, DWORD& error);
    // The same, for a call whose error does not matter.
    bool fails(fakewin::Call call);

    const CallCounts& counts() const { return counts_; }

private:
    std::optional<Injection> injection_;
    CallCounts counts_{};
};

// The report the library makes for `apiName` failing with `code`, given
// whether FormatMessageW gives the system message of the fake machine.
Report expectedReport(std::u16string_view apiName, DWORD code, bool withMessage);

struct Expected {
    Outcome outcome;
    std::optional<CallCounts> calls;  // the Windows calls the message must make, when known
};

// Codes with a system message in the fake, the one that makes module
// snapshots be asked for again, and one Windows has no message for.
inline constexpr DWORD kWalkErrors[] = {ERROR_ACCESS_DENIED, ERROR_BAD_LENGTH, 0x20001234};

// A shared case with the walk's expectations attached.
struct Scenario {
    std::string name;
    std::function<void()> describeMachine;  // also resets every fake and fault
    // Builds the chain; returns the value whose list is read back, or null.
    std::function<HostValue(refhost::ReferenceHost&)> setUpChain;
    std::uint32_t message = MSG_CALL_FUNCTION;
    std::function<Expected(const std::optional<Injection>&)> expect;
    // The occurrences to walk for a kind the clean message calls `count`
    // times; all of them (and 0, every call) when not given.
    std::function<std::vector<int>(fakewin::Call, int count)> occurrences;
    // The last-error codes each failure is walked with.
    std::vector<DWORD> errors{std::begin(kWalkErrors), std::end(kWalkErrors)};
};

// Sends the scenario's message once on the machine as it is, and checks that
// the message left nothing behind.
Outcome send(const Scenario& scenario);

// The message answers 1 with the result `result` gives for each injection,
// and makes exactly `calls`.
void expectResult(Scenario& s, std::function<refhost::Cell(const std::optional<Injection>&)> result,
                  CallCounts calls = {});
// The message answers 1 with `result` whatever fails, and makes no Windows call.
void expectResult(Scenario& s, refhost::Cell result);

// For a listing: when `c` calls it wrongly (no parameters, one too many),
// expects -1, and with an integer for the list 0, Windows asked nothing
// either way; true when it was one of those.
bool expectListingRefusal(Scenario& s, const MessageCase& c);

// The process id a case passes after the list, as the listing reads it
// (the bits of a negative integer); 0 when it passes none.
DWORD processIdArgument(const MessageCase& c);

// Fills in `s` for case `c` of the function the scenario is registered for.
using FunctionScenario = std::function<void(Scenario& s, const MessageCase& c)>;

// Registers the scenario of the function the catalogue names `name`; returns
// true, to initialise a constant at namespace scope beside the function's tests.
bool registerFaultWalkScenario(std::string_view name, FunctionScenario scenario);

// The scenario registered for `name`, or null.
const FunctionScenario* registeredFaultWalkScenario(std::string_view name);

}  // namespace ludra::testing
