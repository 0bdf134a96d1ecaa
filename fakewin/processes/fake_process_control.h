// Native tests only: processes that are held and let go, and their priority
// class set. NtSuspendProcess, through a handle with PROCESS_SUSPEND_RESUME,
// raises the process's suspend count, NtResumeProcess lowers it (never below
// 0, as Windows answers success for a process that runs); SetPriorityClass,
// through a handle with PROCESS_SET_INFORMATION, sets the class every later
// GetPriorityClass reads, through that handle and any other. A process that
// has ended answers STATUS_PROCESS_IS_TERMINATING to both NT calls.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/native_windows.h"

namespace fakewin {

struct ControlCall {
    enum class Kind { Suspend, Resume, SetPriority } kind;
    DWORD processId;
    DWORD priorityClass;  // SetPriority only
};

struct ProcessControlState {
    // What NtSuspendProcess raised and NtResumeProcess has not undone yet, by
    // process id; a process not there runs.
    std::map<DWORD, int> suspendCounts;
    // Processes whose handle is granted the right but whose suspend and
    // resume answer STATUS_ACCESS_DENIED, as a protected process does.
    std::set<DWORD> refusing;
    // What the library asked for, in order, also when it was refused.
    std::vector<ControlCall> calls;
    // Called with each suspend and resume before the fake answers it, to
    // change the machine at that moment (a process that ends meanwhile).
    std::function<void(const ControlCall&)> beforeAnswer;
};

// How many suspends of process `id` are not undone (0: it runs).
int suspendCount(DWORD id);

}  // namespace fakewin
