// Fake TerminateProcess and WaitForSingleObject over the described machine
// and its simulated clock (fake_process_end.h).
#include "fakewin/processes/fake_process_end.h"

#include <algorithm>
#include <cstdint>

#include "fakewin/fake_clock.h"
#include "fakewin/fake_machine.h"
#include "fakewin/processes/fake_processes.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// The process behind an open process handle granted `access`; null with
// Windows' last error otherwise.
const OpenedProcess* processGranted(HANDLE handle, DWORD access) {
    const auto* process = handlePayload<OpenedProcess>(handle, HandleKind::Process);
    if (process == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // All the bits asked for must be granted; having some of them is not enough.
    if ((process->access & access) != access) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return process;
}

BOOL terminate(HANDLE handle, UINT exitCode) {
    if (failsWithLastError(Call::TerminateProcess)) return FALSE;
    const OpenedProcess* opened = processGranted(handle, PROCESS_TERMINATE);
    if (opened == nullptr) return FALSE;
    const DWORD id = opened->processId;
    ProcessEndState& state = machine().ending;
    // Logged once the handle and its right are accepted but before the process's state is looked
    // at, so attempts on a process that has already ended are recorded too.
    logCall(state.terminateCalls, TerminateCall{id, exitCode});
    // Windows refuses to end a process that has ended or is ending.
    if (detailsOf(id).ended && state.endedCanBeTerminated) return TRUE;
    // The ids in `ending` are those whose end was accepted but did not happen at once. A second
    // call for one of them is refused.
    if (detailsOf(id).ended || state.ending.count(id) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const auto rule = state.rules.find(id);
    // The delay chooses the outcome. With 0, or without a rule, the process ends at once; a
    // positive delay ends it later; a negative one answers TRUE, but this call never ends the
    // process.
    const int endsAfter = rule != state.rules.end() ? rule->second.endsAfterMs : 0;
    if (endsAfter == 0) {
        endProcess(id, exitCode);
        return TRUE;
    }
    state.ending.insert(id);
    if (endsAfter > 0) {
        // The callback captures copies, because it runs after this function has returned. With the
        // clock at 1000 and a delay of 250, the process ends at 1250.
        atClock(clockMilliseconds() + static_cast<ULONGLONG>(endsAfter),
                [id, exitCode] { endProcess(id, exitCode); });
    }
    return TRUE;
}

DWORD waitFor(HANDLE handle, DWORD milliseconds) {
    std::uint32_t error = 0;
    if (shouldFail(Call::WaitForSingleObject, error)) {
        SetLastError(error);
        return WAIT_FAILED;
    }
    // Logged before the handle is checked, so the timeouts of refused waits are in the list as
    // well.
    logCall(machine().ending.waitTimeouts, milliseconds);
    const OpenedProcess* opened = processGranted(handle, SYNCHRONIZE);
    if (opened == nullptr) return WAIT_FAILED;
    // The fake has no time without end to move the clock to; the library
    // never asks for one.
    if (milliseconds == INFINITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const DWORD id = opened->processId;
    // Moves the simulated clock instead of sleeping, so an end scheduled by terminate() can fall
    // within the wait. If it is 250 ms away, a wait of 1000 gives WAIT_OBJECT_0 and one of 100
    // gives WAIT_TIMEOUT.
    return advanceClockUntil(milliseconds, [id] { return detailsOf(id).ended; }) ? WAIT_OBJECT_0
                                                                                 : WAIT_TIMEOUT;
}

}  // namespace

void endProcess(DWORD id, DWORD exitCode) {
    FakeProcessDetails& details = detailsOf(id);
    // The first end counts. A scheduled end that comes after another one changes neither the exit
    // code nor the exit time.
    if (details.ended) return;
    details.ended = true;
    details.exitCode = exitCode;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    details.exitTime =
        static_cast<std::int64_t>((ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime);
    // The process leaves the list that the system answer is built from, but its details stay, so
    // handles still open can read its exit code and times.
    auto& processes = machine().processes;
    processes.erase(std::remove_if(processes.begin(), processes.end(),
                                   [id](const FakeProcess& process) { return process.id == id; }),
                    processes.end());
}

}  // namespace fakewin

extern "C" {

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::failingOnNoMemory(FALSE, [&] { return fakewin::terminate(process, exitCode); });
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::failingOnNoMemory(WAIT_FAILED,
                                      [&] { return fakewin::waitFor(object, milliseconds); });
}

}  // extern "C"
