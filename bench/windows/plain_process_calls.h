// The Windows calls of a process listing with modules and threads, made in a
// plain loop that writes nothing to a host: what $getprocesslist costs
// without the library and the host. One snapshot of processes and threads,
// its threads walked to their end; per process OpenProcess,
// GetPriorityClass, CloseHandle and a module snapshot walked to its end.
#pragma once

#include <windows.h>
// after windows.h, which declares what it uses
#include <tlhelp32.h>

namespace ludra::bench {

struct PlainCounts {
    int processes = 0;
    int modules = 0;
    int threads = 0;
};

namespace plain_detail {

// As the library takes it: asked again while Windows answers ERROR_BAD_LENGTH.
inline HANDLE takeModuleSnapshot(DWORD processId) {
    for (int tries = 1;; ++tries) {
        HANDLE snapshot =
            CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId);
        if (snapshot != INVALID_HANDLE_VALUE || GetLastError() != ERROR_BAD_LENGTH || tries == 5) {
            return snapshot;
        }
    }
}

inline void walkModules(DWORD processId, PlainCounts& counts) {
    HANDLE snapshot = takeModuleSnapshot(processId);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more;
         more = Module32NextW(snapshot, &entry)) {
        ++counts.modules;
    }
    CloseHandle(snapshot);
}

inline void walkThreads(HANDLE snapshot, PlainCounts& counts) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        ++counts.threads;
    }
}

}  // namespace plain_detail

inline PlainCounts plainProcessCalls() {
    using namespace plain_detail;
    PlainCounts counts;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return counts;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        ++counts.processes;
        if (counts.processes == 1) walkThreads(snapshot, counts);
        if (entry.th32ProcessID == 0) continue;  // the idle process: not opened, no modules
        if (HANDLE process =
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
            GetPriorityClass(process);
            CloseHandle(process);
        }
        walkModules(entry.th32ProcessID, counts);
    }
    CloseHandle(snapshot);
    return counts;
}

}  // namespace ludra::bench
