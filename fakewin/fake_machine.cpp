// The fake machine's state, the reset of every part, the thread's last error
// and the current process's id.
#include "fakewin/fake_machine.h"

#include "fakewin/fake_module.h"
#include "fakewin/machine/fake_library_loading.h"
#include "fakewin/part_resets.h"

namespace fakewin {
namespace {

// Holds the one described machine and the last error, and offers the helpers with which tests fill
// the machine. machine() hands out a single shared instance that starts from freshMachine(), and
// resetMachine() assigns a new one from the same function, so a first use and a reset begin alike.
// The last error is kept per thread, and a reset clears it only for the thread that calls it.
thread_local DWORD lastError = 0;

std::map<DWORD, std::u16string> defaultMessages() {
    return {
        {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
        {ERROR_INVALID_HANDLE, u"The handle is invalid.\r\n"},
        {ERROR_NOT_ENOUGH_MEMORY,
         u"Not enough memory resources are available to process this command.\r\n"},
        {ERROR_NO_MORE_FILES, u"There are no more files.\r\n"},
        {ERROR_BAD_LENGTH,
         u"The program issued a command but the command length is incorrect.\r\n"},
        {ERROR_INVALID_PARAMETER, u"The parameter is incorrect.\r\n"},
        {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small.\r\n"},
        {ERROR_PARTIAL_COPY,
         u"Only part of a ReadProcessMemory or WriteProcessMemory request was completed.\r\n"},
        {ERROR_NOACCESS, u"Invalid access to memory location.\r\n"},
        {ERROR_MORE_DATA, u"More data is available.\r\n"},
    };
}

Machine freshMachine() {
    Machine fresh;
    fresh.messages = defaultMessages();
    return fresh;
}

}  // namespace

Machine& machine() {
    static Machine instance = freshMachine();
    return instance;
}

void resetMachine() {
    machine() = freshMachine();
    resetHandles();
    resetFaults();
    resetServiceManager();
    resetWorkstation();
    resetClock();
    resetLibraryLoading();
    restoreStrings();
    lastError = 0;
}

FakeProcess& addProcess(DWORD id, std::u16string exeFile, DWORD parentId) {
    FakeProcess& process = machine().processes.emplace_back();
    process.id = id;
    process.exeFile = std::move(exeFile);
    process.parentId = parentId;
    return process;
}

FakeProcess* findProcess(DWORD id) {
    for (FakeProcess& process : machine().processes) {
        if (process.id == id) return &process;
    }
    return nullptr;
}

FakeModule& addModule(DWORD processId, std::u16string name, std::u16string path) {
    FakeProcess* process = findProcess(processId);
    // An unknown id gets a new process with an empty exe name. The returned reference lasts only
    // until the next module is added to that process, since modules live in a vector.
    if (process == nullptr) process = &addProcess(processId, u"");
    return process->modules.emplace_back(FakeModule{std::move(name), std::move(path)});
}

FakeThread& addThread(DWORD owner, DWORD threadId, LONG basePriority) {
    return machine().threads.emplace_back(FakeThread{threadId, owner, basePriority});
}

int snapshotsTaken(DWORD kindFlag) {
    int count = 0;
    for (const SnapshotCall& call : machine().snapshotCalls) {
        if (call.succeeded && (call.flags & kindFlag) != 0) ++count;
    }
    return count;
}

}  // namespace fakewin

extern "C" {
DWORD GetLastError() {
    return fakewin::lastError;
}
void SetLastError(DWORD code) {
    fakewin::lastError = code;
}
DWORD GetCurrentProcessId() {
    return fakewin::machine().currentProcessId;
}
}
