// Fake process handles: OpenProcess grants what each described process
// allows, GetPriorityClass answers through a handle with query rights, and
// CloseHandle validates every handle it is given.
#include "fakewin/processes/fake_processes.h"

#include <memory>

#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// The checks run in a fixed order and the first that fails sets the last error: injected fault,
// unknown id, the process's own openError, then the rights. A process with openError set therefore
// reports that error even when the rights asked for are grantable.
HANDLE openProcess(DWORD access, DWORD processId) {
    if (failsWithLastError(Call::OpenProcess)) return nullptr;
    // The idle process (id 0) cannot be opened, nor can an id nobody has.
    const FakeProcess* process = processId == 0 ? nullptr : findProcess(processId);
    if (process == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (process->access.openError != 0) {
        SetLastError(process->access.openError);
        return nullptr;
    }
    // One bit outside the grantable set refuses the whole request. With grantable 0x1400 and
    // access 0x0410, the bit 0x0010 is left over and the open is denied.
    if ((access & ~process->access.grantable) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return openHandle(HandleKind::Process, std::make_shared<OpenedProcess>(
                                               OpenedProcess{access, processId, process->answers}));
}

}  // namespace

const OpenedProcess* queryableProcess(HANDLE handle, DWORD alsoNeeded) {
    const auto* process = handlePayload<OpenedProcess>(handle, HandleKind::Process);
    if (process == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Either query right will do, but alsoNeeded must be there in full; with alsoNeeded 0 the
    // second test passes. A handle with access 0x1000 asked for 0x0010 passes the first test and
    // fails the second.
    if ((process->access & kQueryRights) == 0 || (process->access & alsoNeeded) != alsoNeeded) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return process;
}

}  // namespace fakewin

extern "C" {

HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    fakewin::logCall(fakewin::machine().openProcessCalls,
                     {desiredAccess, inheritHandle, processId});
    return fakewin::failingOnNoMemory(
        HANDLE{nullptr}, [&] { return fakewin::openProcess(desiredAccess, processId); });
}

DWORD GetPriorityClass(HANDLE process) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (fakewin::failsWithLastError(fakewin::Call::GetPriorityClass)) return 0;
    const fakewin::OpenedProcess* opened = fakewin::queryableProcess(process);
    if (opened == nullptr) return 0;
    // A priority class of 0 is the failure answer, so only then is the last error set; a success
    // leaves it alone.
    if (opened->answers.priorityClass == 0) SetLastError(opened->answers.priorityClassError);
    return opened->answers.priorityClass;
}

BOOL CloseHandle(HANDLE object) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    using fakewin::HandleKind;
    // The value alone does not tell the kind, so each is tried in turn. Service handles are not in
    // this list and end as invalid below.
    for (HandleKind kind :
         {HandleKind::Snapshot, HandleKind::Process, HandleKind::Thread, HandleKind::Other}) {
        if (!fakewin::isOpenHandle(object, kind)) continue;
        fakewin::closeHandle(object, kind);
        // The hook runs after the close, so it already finds the handle closed.
        if (fakewin::machine().handleClosed) fakewin::machine().handleClosed(object);
        return TRUE;
    }
    fakewin::closeHandle(object, HandleKind::Snapshot);  // counts the invalid close
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

}  // extern "C"
