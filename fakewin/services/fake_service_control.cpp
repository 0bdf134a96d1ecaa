// The fake service requests: StartServiceW, ControlService and
// QueryServiceStatusEx over the services of the fake service manager
// (fake_services.h), each answering as its ServiceBehaviour says. A request
// Windows takes puts the service in its pending state at once and schedules
// the state it leads to on the simulated clock (fake_clock.h); the checks
// come in the order Windows makes them: the handle, its rights, the
// service's state, what the service accepts.
#include <cstring>
#include <utility>

#include "fakewin/fake_clock.h"
#include "fakewin/fake_machine.h"
#include "fakewin/services/fake_service_config.h"
#include "fakewin/services/fake_services.h"
#include "fakewin/fault_points.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

BOOL failWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool pending(DWORD state) {
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
           state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
}

// Lets the program scheduled to get there first make its request.
void letAnotherProgramFirst(FakeService& service) {
    const auto first = std::move(service.behaviour.beforeNextRequest);
    service.behaviour.beforeNextRequest = nullptr;
    if (first) first(service);
}

// The service an open handle names, or null (with the error to fail with).
FakeService* serviceOf(SC_HANDLE handle, DWORD neededAccess, DWORD& error) {
    const ServiceHandleState* state = serviceHandle(handle);
    if (state == nullptr) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if ((state->access & neededAccess) != neededAccess) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    FakeService* service = findService(state->name);
    if (service == nullptr) error = ERROR_SERVICE_MARKED_FOR_DELETE;
    return service;
}

// Puts the service in `pendingState` and schedules `reached` for `delay`
// from now (at once for 0, never for kNever). The service is looked up by
// name when the moment comes, and a later request cancels the change.
void request(FakeService& service, DWORD pendingState, DWORD reached, ULONGLONG delay,
             DWORD exitCode, DWORD specificExitCode = 0) {
    ServiceBehaviour& behaviour = service.behaviour;
    const int number = ++behaviour.requests;
    const auto arrive = [name = service.name, reached, exitCode, specificExitCode, number] {
        FakeService* now = findService(name);
        if (now == nullptr || now->behaviour.requests != number) return;
        now->state = reached;
        now->behaviour.exitCode = exitCode;
        now->behaviour.lastSpecificExitCode = specificExitCode;
    };
    service.state = pendingState;
    if (delay == 0) {
        arrive();
    } else if (delay != kNever) {
        atClock(clockMilliseconds() + delay, arrive);
    }
}

SERVICE_STATUS_PROCESS statusOf(const FakeService& service) {
    SERVICE_STATUS_PROCESS status{};
    status.dwServiceType = service.type;
    status.dwCurrentState = service.state;
    const bool settled = !pending(service.state) && service.state != SERVICE_STOPPED;
    status.dwControlsAccepted = settled ? service.behaviour.controlsAccepted : 0;
    status.dwWin32ExitCode = service.state == SERVICE_STOPPED ? service.behaviour.exitCode : 0;
    status.dwServiceSpecificExitCode =
        service.state == SERVICE_STOPPED ? service.behaviour.lastSpecificExitCode : 0;
    status.dwWaitHint = pending(service.state) ? service.behaviour.waitHint : 0;
    status.dwProcessId = service.state == SERVICE_STOPPED ? 0 : processIdOf(service);
    return status;
}

void writeStatus(const FakeService& service, SERVICE_STATUS* status) {
    const SERVICE_STATUS_PROCESS full = statusOf(service);
    std::memcpy(status, &full, sizeof(SERVICE_STATUS));  // its first fields
}

// The right a control needs and whether the service takes it now.
DWORD rightFor(DWORD control) {
    return control == SERVICE_CONTROL_STOP ? SERVICE_STOP : SERVICE_PAUSE_CONTINUE;
}
DWORD acceptanceFor(DWORD control) {
    return control == SERVICE_CONTROL_STOP ? SERVICE_ACCEPT_STOP : SERVICE_ACCEPT_PAUSE_CONTINUE;
}

}  // namespace
}  // namespace fakewin

using namespace fakewin;

extern "C" {

BOOL StartServiceW(SC_HANDLE handle, DWORD, LPCWSTR*) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::StartService)) return FALSE;
    DWORD error = 0;
    FakeService* service = serviceOf(handle, SERVICE_START, error);
    if (service == nullptr) return failWith(error);
    letAnotherProgramFirst(*service);
    if (service->state != SERVICE_STOPPED) return failWith(ERROR_SERVICE_ALREADY_RUNNING);
    const DWORD disabled = 4;  // SERVICE_DISABLED
    const FakeServiceConfig* config = configOf(*service);
    if (config != nullptr && config->startType == disabled) return failWith(ERROR_SERVICE_DISABLED);
    const ServiceBehaviour& behaviour = service->behaviour;
    if (behaviour.startError != 0) return failWith(behaviour.startError);
    const bool fails = behaviour.failsToStartWith != 0;
    request(*service, SERVICE_START_PENDING, fails ? SERVICE_STOPPED : SERVICE_RUNNING,
            behaviour.startMs, behaviour.failsToStartWith, behaviour.specificExitCode);
    return TRUE;
}

BOOL ControlService(SC_HANDLE handle, DWORD control, SERVICE_STATUS* status) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::ControlService)) return FALSE;
    if (control < SERVICE_CONTROL_STOP || control > SERVICE_CONTROL_CONTINUE) {
        return failWith(ERROR_INVALID_PARAMETER);  // the fake knows these three
    }
    DWORD error = 0;
    FakeService* service = serviceOf(handle, rightFor(control), error);
    if (service == nullptr) return failWith(error);
    letAnotherProgramFirst(*service);
    if (status == nullptr) return failWith(ERROR_INVALID_PARAMETER);
    writeStatus(*service, status);
    if (service->state == SERVICE_STOPPED) return failWith(ERROR_SERVICE_NOT_ACTIVE);
    if (pending(service->state)) return failWith(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    ServiceBehaviour& behaviour = service->behaviour;
    if ((behaviour.controlsAccepted & acceptanceFor(control)) == 0) {
        return failWith(ERROR_INVALID_SERVICE_CONTROL);
    }
    if (control == SERVICE_CONTROL_STOP && behaviour.dependentsRunning) {
        return failWith(ERROR_DEPENDENT_SERVICES_RUNNING);
    }
    if (control == SERVICE_CONTROL_STOP) {
        request(*service, SERVICE_STOP_PENDING, SERVICE_STOPPED, behaviour.stopMs, 0);
    } else if (control == SERVICE_CONTROL_PAUSE && behaviour.pauseGivenUpAfterMs != 0) {
        request(*service, SERVICE_PAUSE_PENDING, SERVICE_RUNNING, behaviour.pauseGivenUpAfterMs, 0);
    } else if (control == SERVICE_CONTROL_PAUSE) {
        request(*service, SERVICE_PAUSE_PENDING, SERVICE_PAUSED, behaviour.pauseMs, 0);
    } else {
        request(*service, SERVICE_CONTINUE_PENDING, SERVICE_RUNNING, behaviour.continueMs, 0);
    }
    writeStatus(*service, status);
    return TRUE;
}

BOOL QueryServiceStatusEx(SC_HANDLE handle, SC_STATUS_TYPE infoLevel, LPBYTE buffer,
                          DWORD bufferSize, LPDWORD bytesNeeded) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::QueryServiceStatusEx)) return FALSE;
    DWORD error = 0;
    const FakeService* service = serviceOf(handle, SERVICE_QUERY_STATUS, error);
    if (service == nullptr) return failWith(error);
    if (infoLevel != SC_STATUS_PROCESS_INFO) return failWith(ERROR_INVALID_LEVEL);
    if (bytesNeeded == nullptr) return failWith(ERROR_INVALID_PARAMETER);
    if (buffer == nullptr || bufferSize < sizeof(SERVICE_STATUS_PROCESS)) {
        *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    const SERVICE_STATUS_PROCESS status = statusOf(*service);
    std::memcpy(buffer, &status, sizeof status);
    return TRUE;
}

}  // extern "C"
