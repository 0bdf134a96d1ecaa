#include "sysinfo/processes/process_hold.h"

#include <cstdint>

#include "platform/win_api.h"
#include "sysinfo/processes/acted_processes.h"

namespace ludra {
namespace {

// The act itself; the checks add the access they need.
constexpr DWORD kHoldAccess = PROCESS_SUSPEND_RESUME;
// What Windows answers for a process that has ended or is ending.
constexpr NTSTATUS kStatusProcessIsTerminating = static_cast<NTSTATUS>(0xC000010A);

enum class Taken { Done, Gone, Failed };

// Suspends or resumes one process; a failure is reported, with the status it
// gives left in `status`. A process that ended since it was checked is gone.
Taken take(HANDLE process, HoldAct act, std::int32_t& status) {
    const NTSTATUS answered =
        act == HoldAct::Suspend ? NtSuspendProcess(process) : NtResumeProcess(process);
    if (win::ntSucceeded(answered)) return Taken::Done;
    if (answered == kStatusProcessIsTerminating) return Taken::Gone;
    SetLastError(RtlNtStatusToDosError(answered));
    status = reportedStatus(act == HoldAct::Suspend ? u"NtSuspendProcess" : u"NtResumeProcess");
    return Taken::Failed;
}

// Resumes the processes before `failed` that this call suspended, the last
// first (children before their parents), so that the call leaves none of
// the tree held. A resume that fails here is reported too.
void undoSuspends(const ActedProcesses& processes, std::size_t failed, const bool* suspended) {
    for (std::size_t i = failed; i-- > 0;) {
        std::int32_t ignored = kSuccess;
        if (suspended[i]) take(processes.handle(i), HoldAct::Resume, ignored);
    }
}

// Parents first, so that none starts a new child while its children are
// being held; the number suspended, or the status of the first failure with
// every suspend before it undone.
std::int32_t suspendParentsFirst(const ActedProcesses& processes, bool* suspended) {
    std::int32_t count = 0;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        suspended[i] = false;
        if (processes.handle(i) == nullptr) continue;
        std::int32_t status = kSuccess;
        switch (take(processes.handle(i), HoldAct::Suspend, status)) {
            case Taken::Done:
                suspended[i] = true;
                ++count;
                break;
            case Taken::Gone: break;
            case Taken::Failed: undoSuspends(processes, i, suspended); return status;
        }
    }
    return count > 0 ? count : kNoSuchProcess;
}

// Children first, so that no parent runs on while its children are still
// held; a failure is reported and the others are resumed all the same, so
// that as little as possible stays held. The number resumed, or the status
// of the first failure.
std::int32_t resumeChildrenFirst(const ActedProcesses& processes) {
    std::int32_t count = 0;
    std::int32_t failure = kSuccess;
    for (std::size_t i = processes.size(); i-- > 0;) {
        if (processes.handle(i) == nullptr) continue;
        std::int32_t status = kSuccess;
        switch (take(processes.handle(i), HoldAct::Resume, status)) {
            case Taken::Done: ++count; break;
            case Taken::Gone: break;
            case Taken::Failed:
                if (failure == kSuccess) failure = status;
                break;
        }
    }
    if (failure != kSuccess) return failure;
    return count > 0 ? count : kNoSuchProcess;
}

}  // namespace

void holdOrRelease(const ScriptCall& call, ScriptResult& result, HoldAct act) {
    ActRequest request;
    if (!readTreeCall(call, request, result)) return;
    ActedProcesses processes;
    if (!processes.prepare(request, kHoldAccess, result)) return;
    if (act == HoldAct::Resume) {
        result.integer = resumeChildrenFirst(processes);
        return;
    }
    HeapArray<bool> suspended(processes.size());
    if (!suspended) return answerWith(kOutOfMemory, result);
    result.integer = suspendParentsFirst(processes, suspended.get());
}

}  // namespace ludra
