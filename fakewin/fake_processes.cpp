// Fake process handles: OpenProcess grants what each described process
// allows, GetPriorityClass answers through a handle with query rights, and
// CloseHandle validates every handle it is given.
#include <memory>

#include "fakewin/fake_machine.h"
#include "fakewin/fake_process_object.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Either right is enough, since GetPriorityClass tests for a non-zero overlap with this mask.
constexpr DWORD kQueryRights = PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;

// The checks run in a fixed order, and the first that applies decides the last error: injected
// fault, unknown id, the process's own openError, then missing rights.
HANDLE openProcess(DWORD access, DWORD processId) {
    std::uint32_t error = 0;
    if (shouldFail(Call::OpenProcess, error)) {
        SetLastError(error);
        return nullptr;
    }
    // The idle process (id 0) cannot be opened, nor can an id nobody has.
    const FakeProcess* process = processId == 0 ? nullptr : findProcess(processId);
    if (process == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (process->openError != 0) {
        SetLastError(process->openError);
        return nullptr;
    }
    // Rights are granted all or none. A request for 0x1400 where only 0x1000 is grantable leaves
    // 0x400 over, so the open fails instead of returning a weaker handle.
    if ((access & ~process->grantableAccess) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The payload copies the priority class and its error, so a later change to the described
    // process doesn't show through a handle already open.
    return openHandle(HandleKind::Process,
                      std::make_shared<ProcessObject>(ProcessObject{
                          access, process->priorityClass, process->priorityClassError, processId}));
}

}  // namespace
}  // namespace fakewin

extern "C" {

HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    // Logged before any check, so refused opens are in the log too.
    fakewin::logCall(fakewin::machine().openProcessCalls,
                     {desiredAccess, inheritHandle, processId});
    return fakewin::failingOnNoMemory(
        HANDLE{nullptr}, [&] { return fakewin::openProcess(desiredAccess, processId); });
}

DWORD GetPriorityClass(HANDLE process) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    std::uint32_t error = 0;
    if (fakewin::shouldFail(fakewin::Call::GetPriorityClass, error)) {
        SetLastError(error);
        return 0;
    }
    const auto* object =
        fakewin::handlePayload<fakewin::ProcessObject>(process, fakewin::HandleKind::Process);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if ((object->access & fakewin::kQueryRights) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // 0 is the call's failure value, so the last error is set only then; a successful answer
    // leaves it untouched.
    if (object->priorityClass == 0) SetLastError(object->priorityClassError);
    return object->priorityClass;
}

BOOL CloseHandle(HANDLE object) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    using fakewin::HandleKind;
    for (HandleKind kind : {HandleKind::Snapshot, HandleKind::Process, HandleKind::Other}) {
        // Asking first matters because a failed closeHandle is counted: trying each kind blindly
        // would count an invalid close for a good process handle.
        if (!fakewin::isOpenHandle(object, kind)) continue;
        fakewin::closeHandle(object, kind);
        // Runs after the handle has left the registry, so the callback already sees it as closed.
        if (fakewin::machine().handleClosed) fakewin::machine().handleClosed(object);
        return TRUE;
    }
    // A service manager, service, volume search or thread handle ends here as well and stays open.
    fakewin::closeHandle(object, HandleKind::Snapshot);  // counts the invalid close
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

}  // extern "C"
