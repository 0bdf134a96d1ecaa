// Fake thread handles: OpenThread on a thread of the described machine
// (fake_machine.h) and NtQueryInformationThread's break-on-termination flag
// through it, as a check of whether a thread's end stops Windows asks them.
#include <cstring>
#include <memory>

#include "fakewin/fake_machine.h"
#include "platform/win_api.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Either bit is enough: queryThread refuses only a handle that has neither.
constexpr DWORD kThreadQueryRights = 0x0040 | THREAD_QUERY_LIMITED_INFORMATION;
constexpr auto kStatusInvalidHandle = static_cast<NTSTATUS>(0xC0000008);

// What a thread handle holds.
struct OpenedThread {
    DWORD access = 0;
    // Only the id is kept, not a pointer to the thread, so queryThread looks the thread up again
    // and notices when it has left the machine since the handle was opened.
    DWORD threadId = 0;
};

FakeThread* findThread(DWORD id) {
    for (FakeThread& thread : machine().threads) {
        if (thread.id == id) return &thread;
    }
    return nullptr;
}

// Unlike openProcess, this compares the access asked for with no grantable set. It is stored as it
// came, and missing rights show only when queryThread uses the handle.
HANDLE openThread(DWORD access, DWORD threadId) {
    if (failsWithLastError(Call::OpenThread)) return nullptr;
    const FakeThread* thread = findThread(threadId);
    // A thread whose process has ended has ended too.
    if (thread == nullptr || findProcess(thread->owner) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (thread->openError != 0) {
        SetLastError(thread->openError);
        return nullptr;
    }
    return openHandle(HandleKind::Thread,
                      std::make_shared<OpenedThread>(OpenedThread{access, threadId}));
}

// Every outcome here is a returned status, so an injected error code goes through statusForError
// first. Handle and rights are checked before the information class: a bad handle with an unknown
// class gives the invalid handle status.
NTSTATUS queryThread(HANDLE handle, THREADINFOCLASS informationClass, void* information,
                     ULONG length, ULONG* returnLength) {
    std::uint32_t error = 0;
    if (shouldFail(Call::NtQueryInformationThread, error)) return statusForError(error);
    const auto* opened = handlePayload<OpenedThread>(handle, HandleKind::Thread);
    if (opened == nullptr) return kStatusInvalidHandle;
    if ((opened->access & kThreadQueryRights) == 0) return ludra::win::kStatusAccessDenied;
    if (static_cast<int>(informationClass) != ludra::win::kThreadBreakOnTermination)
        return ludra::win::kStatusInvalidInfoClass;
    const ProcessDetailsState& state = machine().details;
    // A machine set not to know the class answers with threadClassStatus before the thread is
    // looked up, so the thread's own queryStatus has no effect then.
    if (!state.knowsThreadBreakOnTerminationClass) return state.threadClassStatus;
    const FakeThread* thread = findThread(opened->threadId);
    if (thread == nullptr) return kStatusInvalidHandle;
    if (thread->queryStatus != 0) return thread->queryStatus;
    // The length is written before the size check, so a caller that passed a wrong length still
    // learns the right one.
    if (returnLength != nullptr) *returnLength = sizeof(ULONG);
    // The length must match exactly: with a four-byte ULONG, 8 is refused just as 2 is.
    if (information == nullptr || length != sizeof(ULONG))
        return ludra::win::kStatusInfoLengthMismatch;
    const ULONG flag = thread->critical ? 1 : 0;
    std::memcpy(information, &flag, sizeof flag);
    return 0;
}

}  // namespace
}  // namespace fakewin

extern "C" {

HANDLE OpenThread(DWORD desiredAccess, BOOL, DWORD threadId) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::failingOnNoMemory(HANDLE{nullptr},
                                      [&] { return fakewin::openThread(desiredAccess, threadId); });
}

NTSTATUS NtQueryInformationThread(HANDLE thread, THREADINFOCLASS informationClass,
                                  PVOID information, ULONG informationLength, PULONG returnLength) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::queryThread(thread, informationClass, information, informationLength,
                                returnLength);
}

}  // extern "C"
