// The processes a function that acts on a process (ends, suspends or
// resumes it, changes its priority) refuses to touch, because acting on them
// may take Windows or the host down, in the order they are asked:
//
//   1. by the id alone, asking Windows nothing: the idle process (0),
//      System (4), the host's own process;
//   2. a critical process (its break-on-termination flag): its end stops
//      Windows;
//   3. a process with a critical thread (the threads' break-on-termination
//      flag): the thread's end stops Windows, whether or not its process is
//      marked;
//   4. a process hosting a running service whose failure actions restart the
//      machine (sysinfo/services/restarting_services.h).
//
// A check Windows will not answer refuses as a positive answer does, the
// failed call reported: rather act on nothing than on a process that may
// take Windows down. A Windows that does not know a question (Wine knows no
// break-on-termination flags) has nothing of that kind to refuse.
#pragma once

#include "platform/win_api.h"
#include "sysinfo/services/restarting_services.h"
#include "sysinfo/win_handles.h"

namespace ludra {

// Refusal 1: true for an id refused without asking Windows.
bool isRefusedId(DWORD processId);

// Refusals 2 to 4 for the processes of one call: the system's threads and
// its running services are read once, at the first process that needs them.
class ProcessRefusals {
public:
    enum class Verdict { Allowed, Refused, OutOfMemory };

    // `process` is process `processId` opened with at least
    // PROCESS_QUERY_LIMITED_INFORMATION, and running.
    Verdict check(HANDLE process, DWORD processId);

private:
    enum class Answer { No, Yes, Unknown, OutOfMemory };
    Answer isCritical(HANDLE process);
    Answer hasCriticalThread(DWORD processId);
    Answer isCriticalThread(DWORD threadId);

    ToolhelpSnapshot threads_;
    bool threadsTaken_ = false;
    bool threadClassKnown_ = true;
    RestartingServices services_;
};

}  // namespace ludra
