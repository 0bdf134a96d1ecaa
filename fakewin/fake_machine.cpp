// The fake machine's state, the handle registry every fake shares, and the
// thread's last error.
#include "fakewin/fake_machine.h"

#include "fakewin/fake_module.h"
#include "fakewin/part_resets.h"

#include <unordered_map>

namespace fakewin {
namespace {

struct OpenHandle {
    HandleKind kind;
    std::shared_ptr<void> payload;
};

struct Registry {
    std::unordered_map<HANDLE, OpenHandle> open;
    std::uintptr_t nextHandle = 0x1000;
    int invalidCloses = 0;
    int openSnapshots = 0;
    int peakSnapshots = 0;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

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
    registry() = Registry{};
    resetFaults();
    resetServicesAndWorkstation();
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
    if (process == nullptr) process = &addProcess(processId, u"");
    return process->modules.emplace_back(FakeModule{std::move(name), std::move(path)});
}

FakeThread& addThread(DWORD owner, DWORD threadId, LONG basePriority) {
    return machine().threads.emplace_back(FakeThread{threadId, owner, basePriority});
}

// --- Handle registry -------------------------------------------------------

HANDLE openHandle(HandleKind kind, std::shared_ptr<void> payload) {
    Registry& r = registry();
    const HANDLE handle = reinterpret_cast<HANDLE>(r.nextHandle);
    r.nextHandle += 4;
    r.open.emplace(handle, OpenHandle{kind, std::move(payload)});
    if (kind == HandleKind::Snapshot && ++r.openSnapshots > r.peakSnapshots) {
        r.peakSnapshots = r.openSnapshots;
    }
    return handle;
}

bool closeHandle(HANDLE handle, HandleKind kind) {
    Registry& r = registry();
    const auto found = r.open.find(handle);
    if (found == r.open.end() || found->second.kind != kind) {
        ++r.invalidCloses;
        return false;
    }
    r.open.erase(found);
    if (kind == HandleKind::Snapshot) --r.openSnapshots;
    return true;
}

bool isOpenHandle(HANDLE handle, HandleKind kind) {
    const auto found = registry().open.find(handle);
    return found != registry().open.end() && found->second.kind == kind;
}

std::shared_ptr<void> payloadOf(HANDLE handle, HandleKind kind) {
    const auto found = registry().open.find(handle);
    if (found == registry().open.end() || found->second.kind != kind) return {};
    return found->second.payload;
}

int openHandleCount() {
    return static_cast<int>(registry().open.size());
}

int openHandleCount(HandleKind kind) {
    int count = 0;
    for (const auto& entry : registry().open) {
        if (entry.second.kind == kind) ++count;
    }
    return count;
}

int invalidCloseCount() {
    return registry().invalidCloses;
}

int peakOpenSnapshots() {
    return registry().peakSnapshots;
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
}
