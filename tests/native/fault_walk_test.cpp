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
//
// The messages are the shared cases (tests/shared/message_cases.h); this
// walk attaches its expectations to them by kind and by function name
// (scenarioFor). A function it has no expectations for is still walked: it
// must make no Windows call and give what it gives with nothing failing.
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

#include "bridge/module_handle.h"
#include "fakewin/fake_machine.h"
#include "fakewin/fake_module.h"
#include "fakewin/fake_services.h"
#include "fault_walk_model.h"
#include "host_fixture.h"
#include "bridge/script_functions.h"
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

// A shared case with this walk's expectations attached.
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

// $getprocesslist given a list: the model tells what it must give with the
// flags the case passes (parameters after the third are not looked at).
void expectProcessListingOf(Scenario& s, const MessageCase& c) {
    const bool modules = c.flag(2);
    const bool threads = c.flag(3);
    s.describeMachine = describeProcessMachine;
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
}

// --- Service listing -------------------------------------------------------

const std::vector<fakewin::FakeService> kServices = {
    {u"Event Log", u"eventlog", fakewin::kServiceRunning},
    {u"Print Spooler", u"spooler", fakewin::kServiceStopped},
    {u"Remote Registry", u"RemoteRegistry", fakewin::kServicePaused},
};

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
void expectServiceListingOf(Scenario& s) {
    s.describeMachine = describeServiceMachine;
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
}

Cell text(const char32_t* characters) {
    return Cell{std::u32string(characters)};
}

Cell integer(std::int32_t value) {
    return Cell{value};
}

// --- Process details ---------------------------------------------------------
//
// $getprocessdetails over a machine with the idle process, a host and a
// worker run by one user (one account lookup for both) and a process the
// user may not open, its command lines read through the PEB as under Wine.
// The model below replays the listing's calls in order, counting them the
// way the fake does, so that an injected failure hits the same call.

constexpr DWORD kDetailsHostPid = 4000;
constexpr DWORD kDetailsWorkerPid = 5000;
constexpr DWORD kDetailsGuardedPid = 6000;
const std::vector<unsigned char> kDetailsUserSid = {1,  2, 0, 0, 0, 0, 0, 5,
                                                    21, 0, 0, 0, 7, 0, 0, 0};

void describeDetailsMachine() {
    resetFakes();
    fakewin::machine().currentProcessId = kDetailsHostPid;
    fakewin::addProcess(0, u"").threadCount = 1;
    fakewin::addProcess(kDetailsHostPid, u"host.exe", 1200).threadCount = 3;
    fakewin::addProcess(kDetailsWorkerPid, u"worker.exe", kDetailsHostPid).threadCount = 2;
    fakewin::FakeProcess& guarded = fakewin::addProcess(kDetailsGuardedPid, u"guarded.exe", 4);
    guarded.openError = ERROR_ACCESS_DENIED;
    guarded.threadCount = 1;
    for (const DWORD pid : {kDetailsHostPid, kDetailsWorkerPid}) {
        fakewin::FakeProcessDetails& details = fakewin::detailsOf(pid);
        details.imagePath =
            pid == kDetailsHostPid ? u"C:\\Apps\\host.exe" : u"C:\\Apps\\worker.exe";
        details.commandLine = pid == kDetailsHostPid ? u"host.exe -s" : u"";  // empty: two reads
        details.userSid = kDetailsUserSid;
        details.sessionId = 1;
        details.workingSetBytes = 4096 * pid;
        details.creationTime = 134421022141234567;
    }
    fakewin::machine().details.accounts.push_back({kDetailsUserSid, u"VM", u"root"});
}

// The Win32 error reported for a failure injected with `error`: for the
// calls that answer an NTSTATUS, what the status it became maps back to.
DWORD reportedCode(Call call, DWORD error) {
    const bool ntCall =
        call == Call::NtQuerySystemInformation || call == Call::NtQueryInformationProcess;
    return ntCall ? RtlNtStatusToDosError(fakewin::statusForError(error)) : error;
}

class DetailsModel {
public:
    DetailsModel(std::optional<Injection> injection, DWORD onlyPid)
        : injection_(injection), onlyPid_(onlyPid) {}

    ExpectedListing run() {
        expected_.list.columns = {
            {kTypeInteger, 0, U"ProcessID"},         {kTypeInteger, 0, U"ParentProcessID"},
            {kTypeCharacter, 260, U"Name"},          {kTypeCharacter, 32767, U"ImagePath"},
            {kTypeCharacter, 32767, U"CommandLine"}, {kTypeCharacter, 513, U"UserName"},
            {kTypeInteger, 0, U"SessionID"},         {kTypeInteger, 0, U"Threads"},
            {kTypeInteger, 0, U"Handles"},           {kTypeInteger, 0, U"WorkingSetKB"},
            {kTypeInteger, 0, U"PeakWorkingSetKB"},  {kTypeInteger, 0, U"PrivateKB"},
            {kTypeInteger, 0, U"KernelTimeMs"},      {kTypeInteger, 0, U"UserTimeMs"},
            {kTypeCharacter, 24, U"CreationTime"},
        };
        if (fails(Call::NtQuerySystemInformation)) {
            report(u"NtQuerySystemInformation", false);
            expected_.status = -2;
            return expected_;
        }
        bool probed = false;
        for (const fakewin::FakeProcess& process : fakewin::machine().processes) {
            if (onlyPid_ != 0 && process.id != onlyPid_) continue;
            std::vector<Cell> row = figures(process);
            if (process.id != 0) {
                if (!probed) fails(Call::NtQueryInformationProcess);
                probed = true;
                perProcess(process, row);
            }
            expected_.list.rows.push_back(std::move(row));
        }
        return expected_;
    }

private:
    bool fails(Call call) {
        const int n = ++expected_.calls[static_cast<int>(call)];
        if (!injection_ || injection_->call != call) return false;
        if (injection_->occurrence != 0 && injection_->occurrence != n) return false;
        failing_ = call;
        return true;
    }
    // The injected failure just met, reported unless it says only "you may not look".
    void report(std::u16string_view apiName, bool unlessUnreadable) {
        const DWORD code = reportedCode(failing_, injection_->error);
        if (unlessUnreadable && code == ERROR_ACCESS_DENIED) return;
        const bool withMessage = !fails(Call::FormatMessage);
        expected_.reports.push_back(expectedReport(apiName, code, withMessage));
    }

    static std::vector<Cell> figures(const fakewin::FakeProcess& process) {
        const fakewin::FakeProcessDetails& details = fakewin::detailsOf(process.id);
        const bool named = !process.exeFile.empty();
        const bool created = details.creationTime != 0;
        return {integer(std::int32_t(process.id)),
                integer(std::int32_t(process.parentId)),
                named ? Cell{widen(process.exeFile)} : Cell{},
                Cell{},
                Cell{},
                Cell{},
                integer(std::int32_t(details.sessionId)),
                integer(process.threadCount),
                integer(0),
                integer(std::int32_t(details.workingSetBytes / 1024)),
                integer(0),
                integer(0),
                integer(0),
                integer(0),
                created ? text(U"2026-12-18T21:16:54.123Z") : Cell{}};
    }

    // The error OpenProcess gives this time: the injected one, the
    // process's own refusal, or none.
    DWORD openError(const fakewin::FakeProcess& process) {
        if (fails(Call::OpenProcess)) return reportedCode(Call::OpenProcess, injection_->error);
        return process.openError;
    }

    void perProcess(const fakewin::FakeProcess& process, std::vector<Cell>& row) {
        // Refused the access to read its memory, a process is opened again
        // with query access alone, and shows no command line.
        DWORD error = openError(process);
        const bool reopened = error == ERROR_ACCESS_DENIED;
        if (reopened) error = openError(process);
        if (error != 0) {
            if (failing_ == Call::OpenProcess && error != process.openError) {
                report(u"OpenProcess", true);
            }
            return;
        }
        const fakewin::FakeProcessDetails& details = fakewin::detailsOf(process.id);
        if (fails(Call::QueryFullProcessImageName)) {
            report(u"QueryFullProcessImageNameW", true);
        } else {
            row[3] = Cell{widen(details.imagePath)};
        }
        if (!reopened) commandLine(details, row);
        user(details, row);
    }

    void commandLine(const fakewin::FakeProcessDetails& details, std::vector<Cell>& row) {
        if (fails(Call::NtQueryInformationProcess))
            return report(u"NtQueryInformationProcess", true);
        const int reads = details.commandLine.empty() ? 2 : 3;
        for (int i = 0; i < reads; ++i) {
            if (fails(Call::ReadProcessMemory)) return report(u"ReadProcessMemory", true);
        }
        row[4] = Cell{widen(details.commandLine)};
    }

    void user(const fakewin::FakeProcessDetails& details, std::vector<Cell>& row) {
        if (fails(Call::OpenProcessToken)) return report(u"OpenProcessToken", true);
        if (fails(Call::GetTokenInformation)) return report(u"GetTokenInformation", true);
        if (!lookedUp_) {
            lookedUp_ = true;
            named_ = !fails(Call::LookupAccountSid);
            if (!named_) report(u"LookupAccountSidW", true);
        }
        (void)details;
        if (named_) row[5] = text(U"VM\\root");
    }

    std::optional<Injection> injection_;
    DWORD onlyPid_;
    ExpectedListing expected_;
    Call failing_ = Call::Count;
    bool lookedUp_ = false;  // the one user's SID, looked up once a listing
    bool named_ = false;
};

// $getprocessdetails given a list, and a process id when the case passes one.
void expectProcessDetailsOf(Scenario& s, const MessageCase& c) {
    DWORD onlyPid = 0;
    if (c.arguments.size() > 1) {
        if (const auto* id = std::get_if<std::int32_t>(&c.arguments[1])) onlyPid = DWORD(*id);
    }
    s.describeMachine = describeDetailsMachine;
    s.expect = [onlyPid](const std::optional<Injection>& injection) {
        describeDetailsMachine();
        ExpectedListing listing = DetailsModel(injection, onlyPid).run();
        Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.result = Cell{listing.status};
        expected.outcome.list = std::move(listing.list);
        expected.outcome.marked = true;
        expected.outcome.reports = std::move(listing.reports);
        expected.calls = listing.calls;
        return expected;
    };
}

// --- Functions without lists -----------------------------------------------

// A call whose result does not depend on Windows failing (or, for
// $getosversion, only on NetWkstaGetInfo) and that makes `calls`.
void expectResult(Scenario& s, std::function<Cell(const std::optional<Injection>&)> result,
                  CallCounts calls = {}) {
    s.expect = [=](const std::optional<Injection>& injection) {
        Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.result = result(injection);
        expected.calls = calls;
        return expected;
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
void expectLoadsOf(Scenario& s, std::vector<std::uint32_t> loads) {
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

// The walk's expectations, attached to a shared case.
Scenario scenarioFor(const MessageCase& c) {
    Scenario s;
    s.name = c.name;
    s.message = c.message;
    s.describeMachine = resetFakes;
    s.setUpChain = [c](ReferenceHost& host) { return c.setUp(host); };
    const std::string function = c.function ? c.function->name : "";
    const bool asDescribed = c.shape == CallShape::AsDescribed;
    switch (c.kind) {
        case MessageKind::LibraryName: expectLoadsOf(s, {1000}); return s;
        case MessageKind::ConstantPrefix: expectLoadsOf(s, {19999}); return s;
        case MessageKind::Constants: expectLoadsOf(s, numbersFrom(20000, 20004)); return s;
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
    // Parameter 1 not a list: nothing is done. Called wrongly: -1 (an empty
    // text), and Windows is asked nothing.
    const bool wrongCount = c.shape == CallShape::NoParameters ||
                            (c.shape == CallShape::OneTooMany && function != "$getprocesslist");
    if (function == "$getprocesslist") {
        if (c.shape == CallShape::NoParameters) {
            expectResult(s, [](const auto&) { return integer(-1); });
        } else if (c.shape == CallShape::IntegerForList) {
            expectResult(s, [](const auto&) { return integer(0); });
        } else {
            expectProcessListingOf(s, c);
        }
    } else if (function == "$getservicelist") {
        if (wrongCount) {
            expectResult(s, [](const auto&) { return integer(-1); });
        } else if (c.shape == CallShape::IntegerForList) {
            expectResult(s, [](const auto&) { return integer(0); });
        } else {
            expectServiceListingOf(s);
        }
    } else if (function == "$getprocessdetails") {
        const bool wrongDetailsCall =
            c.shape == CallShape::NoParameters || c.shape == CallShape::OneTooMany;
        if (wrongDetailsCall) {
            expectResult(s, [](const auto&) { return integer(-1); });
        } else if (c.shape == CallShape::IntegerForList) {
            expectResult(s, [](const auto&) { return integer(0); });
        } else {
            expectProcessDetailsOf(s, c);
        }
    } else if (function == "$getosversion") {
        if (asDescribed) {
            expectResult(
                s,
                [](const std::optional<Injection>& injection) {
                    return text(injection && injection->call == Call::NetWkstaGetInfo ? U"0.0"
                                                                                      : U"6.1");
                },
                countsOf({{Call::NetWkstaGetInfo, 1}}));
        } else {
            expectResult(s, [](const auto&) { return text(U""); });
        }
    } else if (function == "$dectohex") {
        // -2, the shared cases' integer, in all 16 digits.
        expectResult(s, [=](const auto&) { return text(asDescribed ? U"fffffffffffffffe" : U""); });
    } else if (function == "$hextodec") {
        expectResult(s, [=](const auto&) { return integer(asDescribed ? 0x1F2E3D4C : -1); });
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

INSTANTIATE_TEST_SUITE_P(AllMessages, FaultWalk, ::testing::ValuesIn(nativeMessageCases()),
                         [](const ::testing::TestParamInfo<MessageCase>& param) {
                             return testName(param.param.name);
                         });

// The walk above fails only the calls each message makes; together the
// messages must make every kind of Windows call the library uses, or a kind
// would never be walked.
TEST(FaultWalkCoverage, TheMessagesMakeEveryKindOfWindowsCall) {
    std::set<int> made;
    for (const MessageCase& c : nativeMessageCases()) {
        const Scenario scenario = scenarioFor(c);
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
