#include "sysinfo/processes/process_refusals.h"

#include "sysinfo/system_error.h"

namespace ludra {
namespace {

constexpr DWORD kIdleProcessId = 0;
constexpr DWORD kSystemProcessId = 4;

// A Windows without the information class: nothing of that kind is marked.
bool classUnknown(NTSTATUS status) {
    return status == win::kStatusInvalidInfoClass || status == win::kStatusNotImplemented;
}

// The NT call's failure, reported with the Win32 error it maps to.
void reportStatus(NTSTATUS status, const char16_t* apiName) {
    SetLastError(RtlNtStatusToDosError(status));
    reportSystemError(apiName);
}

}  // namespace

bool isRefusedId(DWORD processId) {
    return processId == kIdleProcessId || processId == kSystemProcessId ||
           processId == GetCurrentProcessId();
}

ProcessRefusals::Verdict ProcessRefusals::check(HANDLE process, DWORD processId) {
    Answer answer = isCritical(process);
    if (answer == Answer::No) answer = hasCriticalThread(processId);
    if (answer == Answer::No) {
        switch (services_.hostedBy(processId)) {
            case RestartingServices::Answer::No: answer = Answer::No; break;
            case RestartingServices::Answer::OutOfMemory: answer = Answer::OutOfMemory; break;
            default: answer = Answer::Yes; break;  // Yes, or Unknown (reported)
        }
    }
    switch (answer) {
        case Answer::No: return Verdict::Allowed;
        case Answer::OutOfMemory: return Verdict::OutOfMemory;
        default: return Verdict::Refused;
    }
}

ProcessRefusals::Answer ProcessRefusals::isCritical(HANDLE process) {
    ULONG breakOnTermination = 0;
    const NTSTATUS status = NtQueryInformationProcess(
        process, static_cast<PROCESSINFOCLASS>(win::kProcessBreakOnTermination),
        &breakOnTermination, sizeof breakOnTermination, nullptr);
    if (classUnknown(status)) return Answer::No;
    if (!win::ntSucceeded(status)) {
        reportStatus(status, u"NtQueryInformationProcess");
        return Answer::Unknown;
    }
    return breakOnTermination != 0 ? Answer::Yes : Answer::No;
}

// The process's threads are found in one Tool Help snapshot of the system's
// threads, taken at the first process asked about and walked again for each.
ProcessRefusals::Answer ProcessRefusals::hasCriticalThread(DWORD processId) {
    if (!threadClassKnown_) return Answer::No;
    if (!threadsTaken_) {
        threadsTaken_ = true;
        threads_ = ToolhelpSnapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        if (!threads_) reportSystemError(u"CreateToolhelp32Snapshot");
    }
    if (!threads_) return Answer::Unknown;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // Not even the calling thread listed: the snapshot tells nothing.
    if (!Thread32First(threads_.get(), &entry)) {
        reportSystemError(u"Thread32First");
        return Answer::Unknown;
    }
    do {
        if (entry.th32OwnerProcessID != processId) continue;
        const Answer answer = isCriticalThread(entry.th32ThreadID);
        if (answer != Answer::No || !threadClassKnown_) return answer;
    } while (Thread32Next(threads_.get(), &entry));
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        reportSystemError(u"Thread32Next");
        return Answer::Unknown;
    }
    return Answer::No;
}

ProcessRefusals::Answer ProcessRefusals::isCriticalThread(DWORD threadId) {
    const ProcessHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId));
    if (!thread) {
        if (GetLastError() == ERROR_INVALID_PARAMETER) return Answer::No;  // it has ended
        reportSystemError(u"OpenThread");
        return Answer::Unknown;
    }
    ULONG breakOnTermination = 0;
    const NTSTATUS status = NtQueryInformationThread(
        thread.get(), static_cast<THREADINFOCLASS>(win::kThreadBreakOnTermination),
        &breakOnTermination, sizeof breakOnTermination, nullptr);
    if (classUnknown(status)) {
        threadClassKnown_ = false;  // no need to ask the other threads
        return Answer::No;
    }
    if (!win::ntSucceeded(status)) {
        reportStatus(status, u"NtQueryInformationThread");
        return Answer::Unknown;
    }
    return breakOnTermination != 0 ? Answer::Yes : Answer::No;
}

}  // namespace ludra
