// Fake SetPriorityClass, NtSuspendProcess and NtResumeProcess over the
// described machine (fake_process_control.h).
#include "fakewin/processes/fake_process_control.h"

#include <cstdint>

#include "fakewin/fake_machine.h"
#include "fakewin/processes/fake_processes.h"
#include "platform/win_api.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Answers the calls that hold, release and reprioritise a process by changing the described
// machine, never a real process. Each exported function enters an OutsideLibraryScope and runs its
// body through failingOnNoMemory, handing in the value that means failure. The bodies ask first
// whether the call is meant to fail, then resolve the handle, log the request, check the right,
// and only then change state. Suspend and resume share one body; their counts live in
// machine().control, where suspendCount reads them.
constexpr NTSTATUS kStatusInvalidHandle = static_cast<NTSTATUS>(0xC0000008);
constexpr NTSTATUS kStatusProcessIsTerminating = static_cast<NTSTATUS>(0xC000010A);

bool isPriorityClass(DWORD priorityClass) {
    switch (priorityClass) {
        case IDLE_PRIORITY_CLASS:
        case BELOW_NORMAL_PRIORITY_CLASS:
        case NORMAL_PRIORITY_CLASS:
        case ABOVE_NORMAL_PRIORITY_CLASS:
        case HIGH_PRIORITY_CLASS:
        case REALTIME_PRIORITY_CLASS: return true;
        default: return false;
    }
}

BOOL setPriority(HANDLE handle, DWORD priorityClass) {
    if (failsWithLastError(Call::SetPriorityClass)) return FALSE;
    auto* opened = handlePayload<OpenedProcess>(handle, HandleKind::Process);
    if (opened == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Logged before the right and the class are checked, so a refused request is recorded too. A
    // bad handle is not, as it gives no process id to record.
    logCall(machine().control.calls,
            ControlCall{ControlCall::Kind::SetPriority, opened->processId, priorityClass});
    if ((opened->access & PROCESS_SET_INFORMATION) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!isPriorityClass(priorityClass)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Every handle reads the class now in force, this one and those opened later.
    opened->answers.priorityClass = priorityClass;
    // A handle can outlive its process's place in the machine's list, so a missing process is no
    // error here: the handle's own copy has already been updated.
    if (FakeProcess* process = findProcess(opened->processId)) {
        process->answers.priorityClass = priorityClass;
    }
    return TRUE;
}

NTSTATUS holdOrRelease(Call call, HANDLE handle, ControlCall::Kind kind) {
    std::uint32_t error = 0;
    if (shouldFail(call, error)) return statusForError(error);
    const auto* opened = handlePayload<OpenedProcess>(handle, HandleKind::Process);
    if (opened == nullptr) return kStatusInvalidHandle;
    const DWORD id = opened->processId;
    ProcessControlState& state = machine().control;
    const ControlCall asked{kind, id, 0};
    logCall(state.calls, asked);
    // The hook runs before the checks below, so a process it ends makes this same call answer
    // kStatusProcessIsTerminating.
    if (state.beforeAnswer) state.beforeAnswer(asked);
    if ((opened->access & PROCESS_SUSPEND_RESUME) == 0 || state.refusing.count(id) != 0) {
        return ludra::win::kStatusAccessDenied;
    }
    if (detailsOf(id).ended) return kStatusProcessIsTerminating;
    // The lookup creates a count of 0 for a process not held before, so a resume that comes first
    // finds 0 and leaves it. Two suspends and one resume leave 1.
    int& count = state.suspendCounts[id];
    if (kind == ControlCall::Kind::Suspend) {
        ++count;
    } else if (count > 0) {
        --count;
    }
    return ludra::win::kStatusSuccess;
}

}  // namespace

int suspendCount(DWORD id) {
    const auto& counts = machine().control.suspendCounts;
    // Uses find, not the index operator, so that asking about a process adds no entry.
    const auto found = counts.find(id);
    return found != counts.end() ? found->second : 0;
}

}  // namespace fakewin

extern "C" {

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::failingOnNoMemory(FALSE,
                                      [&] { return fakewin::setPriority(process, priorityClass); });
}

NTSTATUS NtSuspendProcess(HANDLE process) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    using fakewin::ControlCall;
    return fakewin::failingOnNoMemory(ludra::win::kStatusNoMemory, [&] {
        return fakewin::holdOrRelease(fakewin::Call::NtSuspendProcess, process,
                                      ControlCall::Kind::Suspend);
    });
}

NTSTATUS NtResumeProcess(HANDLE process) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    using fakewin::ControlCall;
    return fakewin::failingOnNoMemory(ludra::win::kStatusNoMemory, [&] {
        return fakewin::holdOrRelease(fakewin::Call::NtResumeProcess, process,
                                      ControlCall::Kind::Resume);
    });
}

}  // extern "C"
