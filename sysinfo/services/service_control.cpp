// $controlservice(string serviceName, string action, [integer waitMs]) ->
// integer: asks Windows to start, stop, pause, continue or restart the Win32
// service of that name (its service name, not its display name; names match
// without regard to case) and waits until it reaches the state the action
// leads to:
//
//   action     state waited for
//   start      4 running
//   stop       1 stopped
//   pause      7 paused
//   continue   4 running
//   restart    1 stopped, then, started again, 4 running
//
// The action may be written in any case. waitMs is the longest the call
// waits, in milliseconds: 20000 when absent, at most 120000; 0 asks and does
// not wait, and the call then answers the state the service is in right
// after the request (a pending one included). While it waits the call asks
// the state again at the pace the service's wait hint suggests: a tenth of
// it, within 100 ms and 1 s. A service already in the state asked for is
// asked nothing; one on its way there by itself (start or continue pending,
// for a start) is only waited for. A restart's stop and start share the one
// wait, but once the stop is taken the start always follows: the stop is
// waited for at least kRestartStopMs. A service that turns back on its way
// (a pause given up) is answered at once.
//
//   $controlservice("Spooler", "restart")    -> 4
//   $controlservice("spooler", "STOP", 0)    -> 3 (stop pending), or 1
//   $controlservice("Spooler", "pause")      -> -12, reported: it takes no pause
//   $controlservice("nosuch", "start")       -> -8
//
// Results: the state reached, as $getservicelist gives states (1 stopped,
// 2 start pending, 3 stop pending, 4 running, 5 continue pending, 6 pause
// pending, 7 paused); else a status:
//   -1  not two or three parameters;
//   -6  an action that is none of the five, a wait below 0 or above 120000,
//       a restart with a wait of 0 (its start must wait for its stop), an
//       empty name, a name holding a character 0, or a name of 255
//       characters: all the host's text holds, so it may have been cut, and
//       the cut one may be another service's name; nothing is done;
//   -8  no service of that name is installed;
//   -9  Windows refused the access the action needs (reported);
//   -10 any action on a driver (a storage or file-system driver stopped
//       can take Windows down), and a stop, pause or restart of the service
//       the host itself runs in; nothing is done;
//   -11 the request was taken but the state was not reached in time (a
//       restart's start asked, the service on its way up; or its stop not
//       ended within kRestartStopMs, the service left stopping);
//   -12 any other failure, reported with the system's message: a stop
//       refused while dependent services run, a pause the service does not
//       take, a request while the service is on its way elsewhere (the
//       report says where), a disabled service, one whose program did not
//       answer (1053), one that stopped again while starting (the state it
//       stopped in, its exit code, a service-specific one named), a request
//       the service gave up.
//
// The manager is opened only to connect, the service with only the rights
// the action needs (its request's, and reading its state); no privilege is
// enabled. Outside the wait, Windows itself may block a request that the
// service's program does not answer, and then fail it: a control up to 30 s,
// a start as long as the machine's start timeout; a restart may block twice.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/decimal_format.h"
#include "sysinfo/functions.h"
#include "sysinfo/services/service_steps.h"
#include "sysinfo/services/wait_budget.h"
#include "sysinfo/system_error.h"
#include "sysinfo/text_parameter.h"
#include "sysinfo/win_handles.h"

namespace ludra {
namespace {

constexpr DWORD kDefaultWaitMs = 20000;
// The least a restart waits for its stop.
constexpr DWORD kRestartStopMs = 20000;
constexpr std::int32_t kLongestWaitMs = 120000;
// Longer than any action word, so that no longer text cut here matches one.
constexpr std::uint8_t kActionCharacters = 15;

struct ControlRequest {
    char16_t name[2 * std::size_t{kHostTextCharacters} + 1];
    ServiceAction action = ServiceAction::Start;
    DWORD waitMs = kDefaultWaitMs;
};

// Reads the arguments; false when one is out of range. A text with a
// character 0 inside, where Windows would end it, is out of range; so is a
// name that fills the host's text, which may be a longer name cut.
bool readRequest(const ScriptCall& call, ControlRequest& request) {
    const TextArgument<kActionCharacters> word(*call.params[1]);
    if (word.holdsNul() || !readServiceAction(word.units(), request.action)) return false;
    if (call.paramCount == 3) {
        const std::int32_t wait = ValueHandle(call.params[2]->value).GetLong();
        if (wait < 0 || wait > kLongestWaitMs) return false;
        request.waitMs = static_cast<DWORD>(wait);
    }
    if (request.action == ServiceAction::Restart && request.waitMs == 0) return false;
    const TextArgument<> name(*call.params[0]);
    if (name.holdsNul() || name.characters() == 0 || name.mayBeCut()) return false;
    std::memcpy(request.name, name.units(),
                sizeof(char16_t) * (static_cast<std::size_t>(name.unitCount()) + 1));
    return true;
}

// Reports the Windows call that just failed: AccessDenied for a refusal of
// access, WindowsError for anything else.
std::int32_t reportedFailure(const char16_t* apiName) {
    const bool denied = GetLastError() == ERROR_ACCESS_DENIED;
    reportSystemError(apiName);
    return denied ? kAccessDenied : kWindowsError;
}

bool queryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
    DWORD needed = 0;
    return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                sizeof status, &needed) != FALSE;
}

// The parts joined in `text`, cut to its room.
template <std::size_t Units>
const char16_t* joined(char16_t (&text)[Units], std::initializer_list<const char16_t*> parts) {
    std::size_t at = 0;
    for (const char16_t* part : parts) {
        for (; *part != 0 && at + 1 < Units; ++part) text[at++] = *part;
    }
    text[at] = 0;
    return text;
}

// Reports `code` (with its system message) as the failure `what` names.
void reportAs(const char16_t* what, DWORD code) {
    SetLastError(code);
    reportSystemError(what);
}

// Makes the step's request: 0 when Windows took it, or when it turns out
// not to be needed (another program got the service there or on its way
// first); else the status, reported. A request refused because the
// service is on its way to another state says which.
std::int32_t ask(SC_HANDLE service, const ServiceStep& step) {
    SERVICE_STATUS answered{};
    const BOOL taken = step.control == 0 ? StartServiceW(service, 0, nullptr)
                                         : ControlService(service, step.control, &answered);
    if (taken) return 0;
    const DWORD error = GetLastError();
    if (error == step.alreadyThere || error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL) {
        SERVICE_STATUS_PROCESS status;
        if (!queryStatus(service, status)) return reportedFailure(u"QueryServiceStatusEx");
        const DWORD state = status.dwCurrentState;
        if (state == step.target || onTheWay(step, state)) return 0;
        if (const PendingStateTexts* pending = pendingStateTexts(state)) {
            char16_t what[64];
            reportAs(joined(what, {step.apiName, u": ", pending->busy}),
                     ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
            return kWindowsError;
        }
        SetLastError(error);
    }
    return reportedFailure(step.apiName);
}

// The service stopped, in state `before`, while it was to reach another
// state: its program failed to start, or ended. Reported as what failed,
// with its exit code; a code of the service's own, which
// ERROR_SERVICE_SPECIFIC_ERROR carries, is named in the report's text.
std::int32_t stoppedInstead(const SERVICE_STATUS_PROCESS& status, DWORD before) {
    const PendingStateTexts* pending = pendingStateTexts(before);
    const char16_t* what = pending != nullptr ? pending->stoppedWhile : u"Stopped";
    const DWORD exitCode = status.dwWin32ExitCode;
    if (exitCode == ERROR_SERVICE_SPECIFIC_ERROR) {
        char16_t number[kDecimal64Room];
        formatDecimalUnsigned(status.dwServiceSpecificExitCode, number);
        char16_t text[96];
        reportAs(joined(text, {what, u", its exit code ", number}), exitCode);
    } else {
        reportAs(what, exitCode != 0 ? exitCode : ERROR_SERVICE_NOT_ACTIVE);
    }
    return kWindowsError;
}

// Asks the state until it is the step's, within the budget: the state, or
// a status. `from` is the state the service was asked in: once on its way,
// a service back there has given the request up (a pause it would not
// make), which is answered at once.
std::int32_t waitFor(SC_HANDLE service, const ServiceStep& step, DWORD from,
                     const WaitBudget& budget) {
    DWORD before = step.onTheWay[0];
    bool wasOnTheWay = false;
    for (;;) {
        SERVICE_STATUS_PROCESS status;
        if (!queryStatus(service, status)) return reportedFailure(u"QueryServiceStatusEx");
        const DWORD state = status.dwCurrentState;
        if (state == step.target) return static_cast<std::int32_t>(state);
        if (state == SERVICE_STOPPED) return stoppedInstead(status, before);
        if (onTheWay(step, state)) {
            wasOnTheWay = true;
        } else if (wasOnTheWay && state == from) {
            reportAs(step.givenUp, ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
            return kWindowsError;
        }
        before = state;
        if (budget.total() == 0) return static_cast<std::int32_t>(state);
        const DWORD left = budget.left();
        if (left == 0) return kTimedOut;
        const DWORD pace = pollingPace(status.dwWaitHint);
        Sleep(pace < left ? pace : left);
    }
}

// Takes the service, now in `state`, through the step.
std::int32_t reach(SC_HANDLE service, const ServiceStep& step, DWORD state,
                   const WaitBudget& budget) {
    if (state == step.target) return static_cast<std::int32_t>(state);
    if (!onTheWay(step, state)) {
        const std::int32_t refused = ask(service, step);
        if (refused != 0) return refused;
    }
    return waitFor(service, step, state, budget);
}

// What the library will not do: act on a driver (a storage or file-system
// driver stopped under Windows can take it down; scripts restart services,
// not drivers), or stop or pause the service the host runs in, which would
// stop the host under the script.
bool refused(ServiceAction action, const SERVICE_STATUS_PROCESS& status) {
    if ((status.dwServiceType & SERVICE_WIN32) == 0) return true;
    return action != ServiceAction::Start && action != ServiceAction::Continue &&
           status.dwProcessId == GetCurrentProcessId();
}

std::int32_t carryOut(const ControlRequest& request) {
    const WaitBudget budget(request.waitMs);
    const ServiceManagerHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return reportedFailure(u"OpenSCManagerW");
    const ServiceHandle service(
        OpenServiceW(manager.get(), win::wide(request.name), serviceAccessFor(request.action)));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST || error == ERROR_INVALID_NAME) {
            return kNoSuchService;
        }
        return reportedFailure(u"OpenServiceW");
    }
    SERVICE_STATUS_PROCESS status;
    if (!queryStatus(service.get(), status)) return reportedFailure(u"QueryServiceStatusEx");
    if (refused(request.action, status)) return kRefusedByLibrary;
    if (request.action != ServiceAction::Restart)
        return reach(service.get(), firstStepOf(request.action), status.dwCurrentState, budget);
    // Once a restart's stop is taken, its start always follows: the stop is
    // waited for at least kRestartStopMs, however short the wait asked, so
    // that the service is not left down; the start then has what is left of
    // the wait (and answers -11 at once, on its way up, when nothing is).
    const WaitBudget stopBudget(request.waitMs > kRestartStopMs ? request.waitMs : kRestartStopMs);
    const std::int32_t stopped =
        reach(service.get(), firstStepOf(request.action), status.dwCurrentState, stopBudget);
    if (stopped != SERVICE_STOPPED) return stopped;
    return reach(service.get(), startStep(), SERVICE_STOPPED, budget);
}

}  // namespace

void controlService(const ScriptCall& call, ScriptResult& result) {
    if (call.paramCount != 2 && call.paramCount != 3) {
        result.integer = kParamError;
        return;
    }
    ControlRequest request;
    result.integer = readRequest(call, request) ? carryOut(request) : kArgumentOutOfRange;
}

}  // namespace ludra
