// Fake Tool Help: snapshots of the described machine. A snapshot copies the
// processes, modules or threads at the moment it is taken; First and Next
// walk that copy, refusing an entry whose dwSize is too small and ending with
// ERROR_NO_MORE_FILES, as Windows does.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakewin/fake_machine.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

constexpr DWORD kModuleFlags = TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32;
// takeSnapshot refuses flags that contain none of these bits. Other bits given along with a known
// one are ignored.
constexpr DWORD kKnownFlags = TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | kModuleFlags;

// One list and the position of its walk. The entries are filled once, when the snapshot is taken;
// after that only the position changes.
template <typename Entry>
struct EntryWalk {
    std::vector<Entry> entries;
    // Index of the entry handed out next, from 0 to entries.size(); the latter means the walk is
    // at its end.
    std::size_t next = 0;
};

// Each list has its own position, so walking the threads does not disturb a walk of the processes.
// A list that was not asked for stays empty, and its First call then answers ERROR_NO_MORE_FILES,
// not an invalid handle.
struct Snapshot {
    EntryWalk<PROCESSENTRY32W> processes;
    EntryWalk<MODULEENTRY32W> modules;
    EntryWalk<THREADENTRY32> threads;
};

// Copies at most `room` - 1 units and a terminating zero, as Windows' fixed
// arrays hold their texts.
template <std::size_t Room>
void copyCut(WCHAR (&destination)[Room], const std::u16string& text) {
    // With Room 260, a text of 300 units is cut to 259 and the zero goes to index 259; a text of
    // 10 units is copied whole, with the zero at index 10.
    const std::size_t units = std::min(text.size(), Room - 1);
    std::copy_n(text.data(), units, destination);
    destination[units] = 0;
}

int ownedThreads(DWORD processId) {
    return static_cast<int>(
        std::count_if(machine().threads.begin(), machine().threads.end(),
                      [processId](const FakeThread& thread) { return thread.owner == processId; }));
}

std::vector<PROCESSENTRY32W> processEntries() {
    std::vector<PROCESSENTRY32W> entries;
    entries.reserve(machine().processes.size());
    for (const FakeProcess& process : machine().processes) {
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        entry.th32ProcessID = process.id;
        // A negative threadCount means the threads described for this process are counted. Zero or
        // more is reported as it stands, so a test can state a count that differs from the thread
        // list.
        entry.cntThreads = static_cast<DWORD>(process.threadCount < 0 ? ownedThreads(process.id)
                                                                      : process.threadCount);
        entry.th32ParentProcessID = process.parentId;
        entry.pcPriClassBase = process.priClassBase;
        copyCut(entry.szExeFile, process.exeFile);
        entries.push_back(entry);
    }
    return entries;
}

std::vector<MODULEENTRY32W> moduleEntries(const FakeProcess& process) {
    std::vector<MODULEENTRY32W> entries;
    entries.reserve(process.modules.size());
    // The modules lie back to back, 0x10000 bytes each: the first at 0x140000000, the second at
    // 0x140010000. Bases are distinct within one process but start again at the same value for the
    // next. They are plain numbers, with no memory behind them to read.
    std::uintptr_t base = 0x140000000;
    for (const FakeModule& module : process.modules) {
        MODULEENTRY32W entry{};
        entry.dwSize = sizeof entry;
        entry.th32ModuleID = 1;
        entry.th32ProcessID = process.id;
        entry.modBaseAddr = reinterpret_cast<BYTE*>(base);
        entry.modBaseSize = 0x10000;
        entry.hModule = reinterpret_cast<HMODULE>(base);
        base += 0x10000;
        copyCut(entry.szModule, module.name);
        copyCut(entry.szExePath, module.path);
        entries.push_back(entry);
    }
    return entries;
}

// Takes the threads of the whole machine, whatever process id the snapshot was asked for. Callers
// pick out one process by th32OwnerProcessID.
std::vector<THREADENTRY32> threadEntries() {
    std::vector<THREADENTRY32> entries;
    entries.reserve(machine().threads.size());
    for (const FakeThread& thread : machine().threads) {
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        entry.th32ThreadID = thread.id;
        entry.th32OwnerProcessID = thread.owner;
        entry.tpBasePri = thread.basePriority;
        entries.push_back(entry);
    }
    return entries;
}

// A failed snapshot is INVALID_HANDLE_VALUE, not null as for OpenProcess, so callers must compare
// with that value.
HANDLE failWith(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Each kind of snapshot asked for is a fault point of its own.
bool injectedFailure(DWORD flags, std::uint32_t& error) {
    // When several kinds are asked for, they are consulted in this order and the first failure
    // ends the search; the fault points after it are not consulted for that call.
    if ((flags & TH32CS_SNAPPROCESS) != 0 && shouldFail(Call::SnapshotProcesses, error))
        return true;
    if ((flags & kModuleFlags) != 0 && shouldFail(Call::SnapshotModules, error)) return true;
    if ((flags & TH32CS_SNAPTHREAD) != 0 && shouldFail(Call::SnapshotThreads, error)) return true;
    return false;
}

HANDLE takeSnapshot(DWORD flags, DWORD processId) {
    std::uint32_t error = 0;
    if (injectedFailure(flags, error)) return failWith(error);
    if ((flags & kKnownFlags) == 0) return failWith(ERROR_INVALID_PARAMETER);

    // The handle is opened only at the very end, so a refusal on the way just drops this object
    // and leaves no handle behind.
    auto snapshot = std::make_shared<Snapshot>();
    if ((flags & kModuleFlags) != 0) {
        // Process id 0 means the calling process.
        const DWORD target = processId == 0 ? machine().currentProcessId : processId;
        FakeProcess* process = findProcess(target);
        if (process == nullptr) return failWith(ERROR_INVALID_PARAMETER);
        // This has to be a reference: the countdown below must reach the process itself, or each
        // retry would meet the same failure again.
        ModuleSnapshotRule& rule = process->moduleSnapshot;
        if (rule.error != 0) return failWith(rule.error);
        // With badLengthFailures at 2, two module snapshots of this process fail and the third
        // succeeds, which lets a test follow a caller's retry loop. A set rule.error comes first
        // and uses up none of the count.
        if (rule.badLengthFailures > 0) {
            --rule.badLengthFailures;
            return failWith(ERROR_BAD_LENGTH);
        }
        snapshot->modules.entries = moduleEntries(*process);
    }
    if ((flags & TH32CS_SNAPPROCESS) != 0) snapshot->processes.entries = processEntries();
    if ((flags & TH32CS_SNAPTHREAD) != 0) snapshot->threads.entries = threadEntries();
    return openHandle(HandleKind::Snapshot, std::move(snapshot));
}

// The member pointer picks the list that fits Entry, so one body serves all six calls. First and
// Next differ only in that First rewinds.
template <typename Entry>
BOOL walk(Call call, HANDLE handle, Entry* entry, EntryWalk<Entry> Snapshot::*part, bool first) {
    if (failsWithLastError(call)) return FALSE;
    Snapshot* snapshot = handlePayload<Snapshot>(handle, HandleKind::Snapshot);
    if (snapshot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // This is checked before the position moves, so a refused call loses no entry: the caller can
    // correct dwSize and ask again for the same one.
    if (entry == nullptr || entry->dwSize < sizeof(Entry)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    EntryWalk<Entry>& entries = snapshot->*part;
    // The position starts at 0, so a Next without a First before it also begins with the first
    // entry.
    if (first) entries.next = 0;
    // At the end neither the position nor the caller's entry changes, and further Next calls fail
    // the same way until a First rewinds.
    if (entries.next >= entries.entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    // The copy overwrites dwSize with the stored one, so the caller's value is kept and put back.
    // A caller that gave a larger size finds it unchanged.
    const DWORD size = entry->dwSize;
    *entry = entries.entries[entries.next++];
    entry->dwSize = size;
    return TRUE;
}

}  // namespace
}  // namespace fakewin

using fakewin::Call;
using fakewin::Snapshot;

extern "C" {

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    const HANDLE snapshot = fakewin::failingOnNoMemory(
        INVALID_HANDLE_VALUE, [&] { return fakewin::takeSnapshot(flags, processId); });
    const fakewin::SnapshotCall call{flags, processId, snapshot != INVALID_HANDLE_VALUE};
    // Logged only now because the record holds the outcome; refused calls are logged too.
    fakewin::logCall(fakewin::machine().snapshotCalls, call);
    // The hook runs after the lists were copied, so processes it adds or ends do not change the
    // snapshot being returned.
    if (call.succeeded && fakewin::machine().snapshotTaken) {
        fakewin::machine().snapshotTaken(call, snapshot);
    }
    return snapshot;
}

// First and Next of a kind pass the same member and so share one position. Their Call values
// differ, which lets a fault hit one without the other.
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::walk(Call::Process32First, snapshot, entry, &Snapshot::processes, true);
}
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::walk(Call::Process32Next, snapshot, entry, &Snapshot::processes, false);
}
BOOL Module32FirstW(HANDLE snapshot, MODULEENTRY32W* entry) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::walk(Call::Module32First, snapshot, entry, &Snapshot::modules, true);
}
BOOL Module32NextW(HANDLE snapshot, MODULEENTRY32W* entry) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::walk(Call::Module32Next, snapshot, entry, &Snapshot::modules, false);
}
BOOL Thread32First(HANDLE snapshot, THREADENTRY32* entry) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::walk(Call::Thread32First, snapshot, entry, &Snapshot::threads, true);
}
BOOL Thread32Next(HANDLE snapshot, THREADENTRY32* entry) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::walk(Call::Thread32Next, snapshot, entry, &Snapshot::threads, false);
}

}  // extern "C"
