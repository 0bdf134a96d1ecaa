// Every Windows call the library makes is made to fail in turn: each kind of
// call, at each of its occurrences during a message (the 2nd Process32NextW,
// the 3rd OpenProcess, ...) and at all of them, with last-error codes that
// have a system message and one that has none. Each time the message must
// give what the library promises for that failure (status, rows, reports with
// their code and text, the parameter marked), close every handle it obtained,
// free every buffer, and keep the host's contract.
//
// The expected outcome of a process listing comes from a separate model of
// the listing (fault_walk_model.h). A catalogue string that Windows fails to
// load must give the same reply as a string the table does not have, so those
// replies are compared with the reply for the string missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/module_handle.h"
#include "fakewin/fake_machine.h"
#include "fakewin/fake_module.h"
#include "fakewin/fake_services.h"
#include "fault_walk_model.h"
#include "host_fixture.h"
#include "refhost/list_printer.h"
#include "resources/string_table.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using refhost::Cell;
using refhost::ListSnapshot;
using refhost::ReferenceHost;

// Codes with a system message in the fake, the one that makes module
// snapshots be asked for again, and one Windows has no message for.
constexpr DWORD kWalkErrors[] = {ERROR_ACCESS_DENIED, ERROR_BAD_LENGTH, 0x20001234};

struct Expected {
    Outcome outcome;
    std::optional<CallCounts> calls;  // the Windows calls the message must make, when known
};

struct Scenario {
    std::string name;
    std::function<void()> describeMachine;  // also resets every fake and fault
    // Builds the chain; returns the value whose list is read back, or null.
    std::function<HostValue(ReferenceHost&)> setUpChain;
    std::uint32_t message = MSG_CALL_FUNCTION;
    std::function<Expected(const std::optional<Injection>&)> expect;
    // The occurrences to walk for a kind the clean message calls `count`
    // times; all of them (and 0, every call) when not given.
    std::function<std::vector<int>(Call, int count)> occurrences;
    // The last-error codes each failure is walked with.
    std::vector<DWORD> errors{std::begin(kWalkErrors), std::end(kWalkErrors)};
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

void resetFakes() {
    fakewin::resetMachine();
    recordModuleHandle(fakewin::kLibraryModule);
}

// --- Running one message ---------------------------------------------------

Outcome send(const Scenario& scenario) {
    ReferenceHost host(&LudraProc);
    host.primeLibrary();
    const HostValue list = scenario.setUpChain(host);
    const Outcome outcome = observe(host, host.send(scenario.message, 7, -9), list);
    releaseAndExpectNothingLeft(host);
    EXPECT_EQ(fakewin::invalidCloseCount(), 0) << "a handle was closed that was not open";
    EXPECT_LE(fakewin::peakOpenSnapshots(), 2);
    EXPECT_EQ(fakewin::workstation().invalidFrees, 0);
    return outcome;
}

CallCounts callsMade() {
    CallCounts counts{};
    for (int kind = 0; kind < fakewin::kCallKinds; ++kind) {
        counts[kind] = fakewin::callCount(static_cast<Call>(kind));
    }
    return counts;
}

std::string describe(const CallCounts& counts) {
    std::string text;
    for (int kind = 0; kind < fakewin::kCallKinds; ++kind) {
        if (counts[kind] != 0) {
            text += std::string(fakewin::callName(static_cast<Call>(kind))) + " x" +
                    std::to_string(counts[kind]) + "; ";
        }
    }
    return text.empty() ? "no Windows call" : text;
}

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

// --- Process listing -------------------------------------------------------

constexpr DWORD kHostPid = 4000;

// The idle process (never opened), the host with two modules, a worker with
// three, a process the user may not open, and one whose priority class cannot
// be read and whose module list is empty; threads listed interleaved.
void describeProcessMachine() {
    resetFakes();
    fakewin::machine().currentProcessId = kHostPid;
    fakewin::addProcess(0, u"[System Process]").priClassBase = 0;

    fakewin::FakeProcess& host = fakewin::addProcess(kHostPid, u"host.exe", 1200);
    host.modules = {{u"host.exe", u"C:\\Apps\\host.exe"}, {u"LUDRA.dll", u"C:\\Apps\\LUDRA.dll"}};

    fakewin::FakeProcess& worker = fakewin::addProcess(5000, u"worker.exe", kHostPid);
    worker.priClassBase = 13;
    worker.priorityClass = 0x80;
    worker.modules = {{u"worker.exe", u"C:\\Apps\\worker.exe"},
                      {u"ntdll.dll", u"C:\\Windows\\System32\\ntdll.dll"},
                      {u"KERNEL32.DLL", u"C:\\Windows\\System32\\KERNEL32.DLL"}};

    fakewin::FakeProcess& guarded = fakewin::addProcess(6000, u"guarded.exe", 4);
    guarded.openError = ERROR_ACCESS_DENIED;
    guarded.modules = {{u"guarded.exe", u"C:\\Secure\\guarded.exe"}};

    fakewin::FakeProcess& quiet = fakewin::addProcess(7000, u"quiet.exe", kHostPid);
    quiet.priorityClass = 0;
    quiet.priorityClassError = ERROR_INVALID_HANDLE;

    fakewin::addThread(kHostPid, 4001, 8);
    fakewin::addThread(0, 0, 0);
    fakewin::addThread(5000, 5001, 13);
    fakewin::addThread(kHostPid, 4002, 10);
    fakewin::addThread(6000, 6001, 9);
    fakewin::addThread(5000, 5002, 12);
}

Scenario processListing(bool modules, bool threads) {
    Scenario s;
    s.name = std::string("$getprocesslist") + (modules ? " with modules" : "") +
             (threads ? " with threads" : "");
    s.describeMachine = describeProcessMachine;
    s.setUpChain = [=](ReferenceHost& host) {
        const HostValue list = host.makeList();
        host.setUpCall(1002, {list, host.makeBool(modules), host.makeBool(threads)});
        return list;
    };
    s.expect = [=](const std::optional<Injection>& injection) {
        describeProcessMachine();
        ExpectedListing listing = expectProcessListing(modules, threads, injection);
        Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.result = Cell{listing.status};
        expected.outcome.list = std::move(listing.list);
        expected.outcome.marked = true;
        expected.outcome.reports = std::move(listing.reports);
        expected.calls = listing.calls;
        return expected;
    };
    return s;
}

// --- Service listing -------------------------------------------------------

const std::vector<fakewin::FakeService> kServices = {
    {u"Event Log", u"eventlog", fakewin::kServiceRunning},
    {u"Print Spooler", u"spooler", fakewin::kServiceStopped},
    {u"Remote Registry", u"RemoteRegistry", fakewin::kServicePaused},
};

// A list a script filled before: it must be cleared, whatever fails.
const ListSnapshot kOldList = {{{kTypeCharacter, 10, U"Old"}},
                               {{Cell{std::u32string(U"a")}}, {Cell{std::u32string(U"b")}}}};

void describeServiceMachine() {
    resetFakes();
    fakewin::serviceManager().services = kServices;
}

CallCounts countsOf(std::initializer_list<std::pair<Call, int>> calls) {
    CallCounts counts{};
    for (const auto& [call, count] : calls) counts[static_cast<int>(call)] = count;
    return counts;
}

// A failing Windows call of the service listing is reported and the status
// is -2; the list, cleared first, then holds its columns and no rows. A
// failing probe or fetch makes no further call.
Scenario serviceListing() {
    Scenario s;
    s.name = "$getservicelist";
    s.describeMachine = describeServiceMachine;
    s.setUpChain = [](ReferenceHost& host) {
        const HostValue list = host.makeList(kOldList);
        host.setUpCall(1003, {list});
        return list;
    };
    s.expect = [](const std::optional<Injection>& injection) {
        const Call failing = injection ? injection->call : Call::Count;
        Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.marked = true;
        expected.outcome.list.columns = {{kTypeCharacter, 255, U"Display Name"},
                                         {kTypeCharacter, 255, U"Name"},
                                         {kTypeInteger, 0, U"Status"}};
        const bool managerFails = failing == Call::OpenSCManager;
        const bool enumerationFails =
            failing == Call::EnumServicesProbe || failing == Call::EnumServicesFetch;
        if (managerFails || enumerationFails) {
            expected.outcome.result = Cell{std::int32_t{-2}};
            expected.outcome.reports = {expectedReport(
                managerFails ? u"OpenSCManagerW" : u"EnumServicesStatusW", injection->error, true)};
            expected.calls =
                countsOf({{Call::OpenSCManager, 1},
                          {Call::EnumServicesProbe, managerFails ? 0 : 1},
                          {Call::EnumServicesFetch, failing == Call::EnumServicesFetch},
                          {Call::FormatMessage, 1}});
            return expected;
        }
        expected.outcome.result = Cell{std::int32_t{0}};
        for (const auto& service : kServices) {
            expected.outcome.list.rows.push_back({Cell{widen(service.displayName)},
                                                  Cell{widen(service.name)},
                                                  Cell{static_cast<std::int32_t>(service.state)}});
        }
        expected.calls = countsOf(
            {{Call::OpenSCManager, 1}, {Call::EnumServicesProbe, 1}, {Call::EnumServicesFetch, 1}});
        return expected;
    };
    return s;
}

// --- Functions without lists -----------------------------------------------

Scenario simpleCall(std::string name, std::int32_t id,
                    std::function<std::vector<HostValue>(ReferenceHost&)> params,
                    std::function<Cell(const std::optional<Injection>&)> result,
                    CallCounts calls = {}) {
    Scenario s;
    s.name = std::move(name);
    s.describeMachine = resetFakes;
    s.setUpChain = [=](ReferenceHost& host) {
        host.setUpCall(id, params(host));
        return HostValue{nullptr};
    };
    s.expect = [=](const std::optional<Injection>& injection) {
        Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.result = result(injection);
        expected.calls = calls;
        return expected;
    };
    return s;
}

Cell text(const char32_t* characters) {
    return Cell{std::u32string(characters)};
}

std::vector<Scenario> functionScenarios() {
    auto none = [](ReferenceHost&) { return std::vector<HostValue>{}; };
    return {
        simpleCall(
            "$getosversion", 1004, none,
            [](const std::optional<Injection>& injection) {
                return text(injection && injection->call == Call::NetWkstaGetInfo ? U"0.0"
                                                                                  : U"6.1");
            },
            countsOf({{Call::NetWkstaGetInfo, 1}})),
        simpleCall(
            "$dectohex", 1000, [](ReferenceHost& h) { return std::vector{h.makeInteger(-2)}; },
            [](const auto&) { return text(U"fffffffffffffffe"); }),
        simpleCall(
            "$hextodec", 1001, [](ReferenceHost& h) { return std::vector{h.makeText("0x1f")}; },
            [](const auto&) { return Cell{std::int32_t{31}}; }),
        // Called wrongly, the listings ask Windows for nothing.
        simpleCall("$getprocesslist without parameters", 1002, none,
                   [](const auto&) { return Cell{std::int32_t{-1}}; }),
        simpleCall(
            "$getservicelist with two parameters", 1003,
            [](ReferenceHost& h) {
                return std::vector{h.makeList(), h.makeList()};
            },
            [](const auto&) { return Cell{std::int32_t{-1}}; }),
        simpleCall(
            "$getosversion with a parameter", 1004,
            [](ReferenceHost& h) { return std::vector{h.makeInteger(1)}; },
            [](const auto&) { return text(U""); }),
    };
}

// --- Catalogue -------------------------------------------------------------

bool inStringTable(std::uint32_t number) {
    for (const auto& entry : resources::tableStrings()) {
        if (entry.number == number) return true;
    }
    return false;
}

// `loads` is the order in which the message loads its strings; the n-th load
// failing must look like that string missing, every load failing like all of
// them missing.
Scenario catalogueReply(std::string name, std::uint32_t message, std::vector<std::uint32_t> loads,
                        bool offerList = false) {
    Scenario s;
    s.name = std::move(name);
    s.message = message;
    s.describeMachine = resetFakes;
    s.setUpChain = [=](ReferenceHost& host) {
        if (!offerList) return HostValue{nullptr};
        const HostValue list = host.makeList(kOldList);
        host.addParam(0, list);
        return list;
    };
    s.expect = [s, loads](const std::optional<Injection>& injection) {
        resetFakes();
        if (injection && injection->call == Call::LoadString) {
            for (std::size_t i = 0; i < loads.size(); ++i) {
                const bool hit =
                    injection->occurrence == 0 || std::size_t(injection->occurrence) == i + 1;
                if (hit && inStringTable(loads[i]))
                    fakewin::overrideString(std::uint16_t(loads[i]), u"");
            }
        }
        Expected expected;
        expected.outcome = send(s);
        expected.calls = countsOf({{Call::LoadString, int(loads.size())}});
        fakewin::restoreStrings();
        return expected;
    };
    return s;
}

std::vector<std::uint32_t> numbersFrom(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
}

// MSG_OFFER_STRINGS loads every number from 1 to 32767, each a failure point.
// Those of the table's strings, the first and the last are walked; the
// others change nothing when they fail. A failing load must leave out just
// that string, so the expectation is the clean offer less that string.
Scenario offerStrings() {
    Scenario s = catalogueReply("MSG_OFFER_STRINGS", MSG_OFFER_STRINGS, {});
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
    return s;
}

std::vector<Scenario> catalogueScenarios() {
    const std::vector<std::uint32_t> functionLoads = {8000, 7000, 8001, 7001, 8002, 7002,
                                                      7003, 7004, 8003, 7005, 8004, 7006};
    return {
        catalogueReply("MSG_LIBRARY_NAME", MSG_LIBRARY_NAME, {1000}),
        catalogueReply("MSG_CONSTANT_PREFIX", MSG_CONSTANT_PREFIX, {19999}),
        catalogueReply("MSG_CONSTANTS into a new list", MSG_CONSTANTS, numbersFrom(20000, 20004)),
        catalogueReply("MSG_CONSTANTS into the host's list", MSG_CONSTANTS,
                       numbersFrom(20000, 20004), true),
        catalogueReply("MSG_FUNCTIONS into a new list", MSG_FUNCTIONS, functionLoads),
        catalogueReply("MSG_FUNCTIONS into the host's list", MSG_FUNCTIONS, functionLoads, true),
        offerStrings(),
    };
}

std::vector<Scenario> allScenarios() {
    std::vector<Scenario> all;
    for (const bool modules : {false, true}) {
        for (const bool threads : {false, true}) all.push_back(processListing(modules, threads));
    }
    all.push_back(serviceListing());
    for (auto& s : functionScenarios()) all.push_back(std::move(s));
    for (auto& s : catalogueScenarios()) all.push_back(std::move(s));
    return all;
}

// --- The walk --------------------------------------------------------------

class FaultWalk : public ::testing::TestWithParam<Scenario> {
protected:
    ~FaultWalk() override { resetFakes(); }
};

TEST_P(FaultWalk, EveryFailingWindowsCallGivesItsOutcomeAndLeavesNothingOpen) {
    const Scenario& scenario = GetParam();
    const CallCounts clean = check(scenario, std::nullopt);
    ASSERT_FALSE(HasFailure()) << "the message does not give its outcome with nothing failing";

    int points = 0;
    int cases = 0;
    for (int kind = 0; kind < fakewin::kCallKinds; ++kind) {
        const Call call = static_cast<Call>(kind);
        if (clean[kind] == 0) continue;
        const std::vector<int> occurrences = scenario.occurrences
                                                 ? scenario.occurrences(call, clean[kind])
                                                 : everyOccurrence(call, clean[kind]);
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

INSTANTIATE_TEST_SUITE_P(AllMessages, FaultWalk, ::testing::ValuesIn(allScenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& param) {
                             std::string name;
                             for (const char c : param.param.name) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

// The walk above fails only the calls each message makes; together the
// messages must make every kind of Windows call the library uses, or a kind
// would never be walked.
TEST(FaultWalkCoverage, TheMessagesMakeEveryKindOfWindowsCall) {
    std::set<int> made;
    for (const Scenario& scenario : allScenarios()) {
        scenario.describeMachine();
        send(scenario);
        const CallCounts counts = callsMade();
        for (int kind = 0; kind < fakewin::kCallKinds; ++kind) {
            if (counts[kind] != 0) made.insert(kind);
        }
    }
    resetFakes();
    for (int kind = 0; kind < fakewin::kCallKinds; ++kind) {
        EXPECT_TRUE(made.count(kind))
            << fakewin::callName(static_cast<Call>(kind)) << " is never made";
    }
}

}  // namespace
}  // namespace ludra::testing
