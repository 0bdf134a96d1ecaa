// Native tests only: the scriptable machine behind the fake Windows calls.
//
// A test describes the Windows objects it wants (processes with their
// modules, the system's threads, the system messages here; the service
// manager and the workstation in fake_services.h, the services'
// configurations in fake_service_config.h, the machine's facts in
// fake_system.h, its TCP and UDP endpoints in fake_network.h, each
// processor's times in fake_processors.h, its memory and page files in
// fake_memory.h), then runs the library.
// Each fake_*.cpp answers one family of calls from that description the way
// Windows does: a snapshot copies the state of the moment it is taken, a
// handle keeps what its object answered when it was opened, entries and
// handles are checked, handles are counted (handle_registry.h). Every fake
// call asks fault_points.h first, where the kinds of call are listed once, so
// any call can also be made to fail with a chosen last error.
//
// Each kind of object is a small struct of its own, and a process is split by
// the calls that read it: a new call adds its answer to the struct of the
// calls it belongs with (a query through a process handle to ProcessAnswers),
// or a struct of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fakewin/processes/fake_process_details.h"
#include "fakewin/processes/fake_process_control.h"
#include "fakewin/processes/fake_process_end.h"
#include "fakewin/services/fake_service_config.h"
#include "fakewin/machine/fake_memory.h"
#include "fakewin/machine/fake_processors.h"
#include "fakewin/network/fake_interfaces.h"
#include "fakewin/network/fake_network.h"
#include "fakewin/machine/fake_system.h"
#include "fakewin/machine/fake_volumes.h"
#include "fakewin/fault_points.h"
#include "fakewin/handle_registry.h"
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
    // What OpenThread and NtQueryInformationThread(ThreadBreakOnTermination)
    // answer (fake_threads.cpp): a critical thread, whose end stops Windows;
    // openError, when not 0, fails every OpenThread; queryStatus, when not
    // 0, is answered instead of the flag.
    bool critical = false;
    DWORD openError = 0;
    NTSTATUS queryStatus = 0;
};

// How module snapshots of a process fail: with `error` when not 0 (a process
// started suspended gives ERROR_NOACCESS / ERROR_PARTIAL_COPY); before that,
// the next `badLengthFailures` snapshots with ERROR_BAD_LENGTH, as while the
// target's loader data is changing.
struct ModuleSnapshotRule {
    DWORD error = 0;
    int badLengthFailures = 0;
};

// OpenProcess on a process: grants an access within `grantable` (else
// ERROR_ACCESS_DENIED); `openError`, when not 0, fails every open.
struct ProcessAccess {
    DWORD grantable = 0x1FFFFF;  // PROCESS_ALL_ACCESS
    DWORD openError = 0;
};

// What a handle to the process answers, as the process was when the handle
// was opened (fake_processes.h).
struct ProcessAnswers {
    // GetPriorityClass; 0 fails with priorityClassError.
    DWORD priorityClass = 0x20;  // NORMAL_PRIORITY_CLASS
    DWORD priorityClassError = ERROR_ACCESS_DENIED;
};

struct FakeProcess {
    // What a process snapshot lists of it.
    DWORD id = 0;
    DWORD parentId = 0;
    std::u16string exeFile;  // szExeFile (cut to 259 units by the snapshot)
    LONG priClassBase = 8;
    // cntThreads of the entry; negative: the number of the machine's threads
    // this process owns when the snapshot is taken.
    int threadCount = -1;

    // What a module snapshot of it lists, and how one fails.
    std::vector<FakeModule> modules;
    ModuleSnapshotRule moduleSnapshot;

    ProcessAccess access;
    ProcessAnswers answers;
};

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
    ProcessEndState ending;                    // how processes meet TerminateProcess
    ProcessControlState control;               // suspends and priority classes set

    // What the library asked for, in order.
    std::vector<OpenProcessCall> openProcessCalls;
    std::vector<SnapshotCall> snapshotCalls;
    std::vector<FormatMessageCall> formatMessageCalls;

    // Hooks a test may set to act at a given moment, e.g. to make
    // allocations fail only while a snapshot is open.
    std::function<void(const SnapshotCall&, HANDLE)> snapshotTaken;
    std::function<void(HANDLE)> handleClosed;

    ServiceConfigs serviceConfigs;  // fake_service_config.h
    SystemFacts system;             // fake_system.h
    VolumesState volumes;           // fake_volumes.h
    NetworkTables network;          // fake_network.h
    ProcessorFacts processors;      // fake_processors.h
    MemoryFacts memory;             // fake_memory.h
    NetworkInterfaces interfaces;   // fake_interfaces.h
};

Machine& machine();

// Back to the whole fake Windows as a test finds it, every part at once: no
// processes or threads, Windows' own texts for the usual error codes
// (fake_machine.cpp), each other part as its header describes its defaults
// (the service manager and workstation, the strings of strings.rc), no
// injected fault, zero counts and no open handle.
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

// ---------------------------------------------------------------------------
// For the fakes' entry points.

// Runs `call`, and when the fake itself runs out of memory (tests make
// allocations fail on purpose) fails the call with ERROR_NOT_ENOUGH_MEMORY,
// as Windows would, instead of throwing into the library through a C
// interface.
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

}  // namespace fakewin
