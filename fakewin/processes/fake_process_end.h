// Native tests only: processes that end. TerminateProcess, through a handle
// with PROCESS_TERMINATE, ends the process at once or after the simulated
// time its rule gives (or never: a process stuck in a driver);
// WaitForSingleObject on a process handle with SYNCHRONIZE moves the
// simulated clock (fake_clock.h) on until the process has ended or the time
// asked for is up, without waiting for real. A test can also end a process
// at a moment of its choosing with endProcess(), e.g. from atClock(), as a
// process that ends by itself.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "platform/native_windows.h"

namespace fakewin {

// How a process meets TerminateProcess.
struct ProcessEndRule {
    // Simulated milliseconds from TerminateProcess to its end; negative: it
    // never ends.
    int endsAfterMs = 0;
};

struct TerminateCall {
    DWORD processId;
    UINT exitCode;
};

struct ProcessEndState {
    std::map<DWORD, ProcessEndRule> rules;  // by process id; a process not there ends at once
    // What the library asked for, in order: the processes it terminated
    // (also those TerminateProcess refused), and the time each wait allowed.
    std::vector<TerminateCall> terminateCalls;
    std::vector<DWORD> waitTimeouts;
    // What the fake keeps: the processes TerminateProcess was asked to end
    // that have not ended yet.
    std::set<DWORD> ending;
    // TerminateProcess succeeds on a process that has ended, as Wine's does
    // (Windows refuses it with ERROR_ACCESS_DENIED).
    bool endedCanBeTerminated = false;
};

// Process `id` ends now with `exitCode`: no later snapshot or OpenProcess
// finds it, and the handles still open on it see it ended (its details'
// ended, exitCode and exitTime, the machine's system time now). Nothing
// happens for a process that has already ended.
void endProcess(DWORD id, DWORD exitCode = 0);

}  // namespace fakewin
