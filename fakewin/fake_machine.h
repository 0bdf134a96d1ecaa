// Native tests only: the scriptable machine behind the fake Windows calls.
//
// A test describes the processes it wants (with their modules), the threads
// of the system and the system messages, then runs the library. The fake
// answers Tool Help, OpenProcess, GetPriorityClass, CloseHandle and
// FormatMessageW from this description the way Windows does: a snapshot
// copies the state of the moment it is taken, entries are refused when their
// dwSize is too small, handles are validated and counted. Every fake call asks
// fakewin::shouldFail first (fault_points.h), so any call can also be made to
// fail with a chosen last error.
//
// The handle registry at the end is shared by every fake that hands out
// handles (the service manager's too), so that one count tells a test whether
// anything was left open.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakewin/fake_process_details.h"
#include "fakewin/fault_points.h"
#include "platform/native_windows.h"

namespace fakewin {

struct FakeModule {
    std::u16string name;  // szModule (cut to 255 units by the snapshot)
    std::u16string path;  // szExePath (cut to 259 units)
};

struct FakeThread {
    DWORD id = 0;
    DWORD owner = 0;  // th32OwnerProcessID
    LONG basePriority = 8;
};

struct FakeProcess {
    DWORD id = 0;
    DWORD parentId = 0;
    std::u16string exeFile;  // szExeFile (cut to 259 units by the snapshot)
    LONG priClassBase = 8;
    // cntThreads of the entry; negative: the number of the machine's threads
    // this process owns when the snapshot is taken.
    int threadCount = -1;
    std::vector<FakeModule> modules;

    // OpenProcess: granted when the access asked is within grantableAccess
    // (else ERROR_ACCESS_DENIED); openError, when not 0, fails every open.
    DWORD grantableAccess = 0x1FFFFF;
    DWORD openError = 0;
    // GetPriorityClass answer; 0 fails with priorityClassError.
    DWORD priorityClass = 0x20;  // NORMAL_PRIORITY_CLASS
    DWORD priorityClassError = ERROR_ACCESS_DENIED;

    // Module snapshot: fails with moduleSnapshotError when not 0 (a process
    // started suspended gives ERROR_NOACCESS / ERROR_PARTIAL_COPY); before
    // that, the next badLengthFailures snapshots fail with ERROR_BAD_LENGTH,
    // as while the target's loader data is changing.
    DWORD moduleSnapshotError = 0;
    int badLengthFailures = 0;
};

enum class HandleKind { Snapshot, Process, ServiceManager, Other };

struct OpenProcessCall {
    DWORD access;
    BOOL inherit;
    DWORD processId;
};

struct SnapshotCall {
    DWORD flags;
    DWORD processId;
    bool succeeded;
};

struct FormatMessageCall {
    DWORD flags;
    const void* source;
    DWORD messageId;
    DWORD languageId;
    DWORD size;
    bool arguments;  // an argument list was passed
};

// The whole described machine. Tests reach it through machine() and change
// it freely between calls of the library; a snapshot taken earlier keeps what
// it copied.
struct Machine {
    DWORD currentProcessId = 4000;             // what a module snapshot of pid 0 lists
    std::deque<FakeProcess> processes;         // in the order snapshots list them
    std::vector<FakeThread> threads;           // the system's threads, in snapshot order
    std::map<DWORD, std::u16string> messages;  // FormatMessageW's system messages
    ProcessDetailsState details;               // what $getprocessdetails asks beyond Tool Help

    // What the library asked for, in order.
    std::vector<OpenProcessCall> openProcessCalls;
    std::vector<SnapshotCall> snapshotCalls;
    std::vector<FormatMessageCall> formatMessageCalls;

    // Hooks a test may set to act at a given moment, e.g. to make
    // allocations fail only while a snapshot is open.
    std::function<void(const SnapshotCall&, HANDLE)> snapshotTaken;
    std::function<void(HANDLE)> handleClosed;
};

Machine& machine();

// Back to the whole fake Windows as a test finds it, every part at once: no
// processes, no threads, the default messages (5, 6, 8, 18, 24, 87, 122,
// 299, 998 with Windows' own texts), a service manager that opens and lists
// no service, a workstation reporting 6.1 with no buffer handed out, the
// strings of strings.rc, no injected faults, zero counts, and an empty
// handle registry.
void resetMachine();

// Conveniences for building the machine. References stay valid while
// processes are added (the processes live in a deque).
FakeProcess& addProcess(DWORD id, std::u16string exeFile, DWORD parentId = 0);
FakeModule& addModule(DWORD processId, std::u16string name, std::u16string path);
FakeThread& addThread(DWORD owner, DWORD threadId, LONG basePriority = 8);
FakeProcess* findProcess(DWORD id);

// Successful snapshots taken of each kind since the reset (the flags of
// CreateToolhelp32Snapshot, TH32CS_SNAPMODULE32 counting as modules).
int snapshotsTaken(DWORD kindFlag);
// The most snapshots that were open at the same time since the reset.
int peakOpenSnapshots();

// ---------------------------------------------------------------------------
// Handle registry shared by the fakes.

// Registers a new handle of `kind` carrying `payload` (any state the fake
// keeps for it) and returns it. Handles are distinct, never null and never
// INVALID_HANDLE_VALUE.
HANDLE openHandle(HandleKind kind, std::shared_ptr<void> payload = {});

// Unregisters `handle` if it is open and of `kind`; false otherwise (the
// caller then fails with ERROR_INVALID_HANDLE). A failed close is counted.
bool closeHandle(HANDLE handle, HandleKind kind);

// True when `handle` is open and of `kind`.
bool isOpenHandle(HANDLE handle, HandleKind kind);

// The payload `handle` was opened with, when it is open and of `kind`.
template <typename T>
T* handlePayload(HANDLE handle, HandleKind kind);

int openHandleCount();
int openHandleCount(HandleKind kind);
// Closes asked for handles that were not open (or of another kind).
int invalidCloseCount();

// ---------------------------------------------------------------------------

std::shared_ptr<void> payloadOf(HANDLE handle, HandleKind kind);

// For the fakes' entry points: runs `call`, and when the fake itself runs out
// of memory (tests make allocations fail on purpose) fails the call with
// ERROR_NOT_ENOUGH_MEMORY, as Windows would, instead of throwing into the
// library through a C interface.
template <typename Result, typename Call>
Result failingOnNoMemory(Result failed, Call&& call) noexcept {
    try {
        return call();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failed;
    }
}

// Appends to one of the machine's call logs; a log that cannot grow loses the entry.
template <typename Entry>
void logCall(std::vector<Entry>& log, const Entry& entry) noexcept {
    try {
        log.push_back(entry);
    } catch (...) {
    }
}

template <typename T>
T* handlePayload(HANDLE handle, HandleKind kind) {
    return static_cast<T*>(payloadOf(handle, kind).get());
}

}  // namespace fakewin
