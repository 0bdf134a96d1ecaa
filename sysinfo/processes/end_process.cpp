// $endprocess(integer processId, [bool wholeTree], [string creationTime])
//
// Ends the process (as TerminateProcess does, with exit code 1), then waits
// a bounded moment until it has ended, so that a listing right after the
// call no longer shows it. With `wholeTree` true, also every process it
// started, and those started, and so on, from one system answer (a child
// belongs to a parent only when created no earlier than it), ended leaves
// first. With `creationTime` given, in the form $getprocessdetails gives it
// (2026-12-18T21:16:54.123Z), the process is ended only if it is the one
// created in that millisecond: otherwise the id has gone to another process
// meanwhile, and nothing is ended.
//
//   $endprocess(4242)                                      1
//   $endprocess(4242, kTrue)                               3: it and two it started
//   $endprocess(4242, kFalse, "2026-12-18T21:16:54.123Z")  1, or -7 for another process
//
// Results: the number of processes ended (1 or more); else nothing was
// ended (but see below):
//   -1  a wrong number of parameters
//   -6  an id below 0, a creation time that does not parse
//   -7  no process has the id (or it was created at another time); also
//       when it (every process of the tree) ended by itself meanwhile
//   -9  Windows denied the access (reported with the system message)
//   -10 refused: the idle process (0), System (4), the host's own process,
//       a critical process or one with a critical thread (whose end stops
//       Windows), one hosting a running service whose failure restarts the
//       machine, one of which Windows will not tell these (reported); for a
//       tree, when any process in it is refused (process_refusals.h)
//   -12 any other failure of Windows (reported)
// Every process is opened and checked (the one meant, still running, not
// refused) before the first is ended, so -9 and -12 of the checks end
// nothing either. Should Windows then fail to end a process of a tree, the
// call stops there with -9 or -12 (reported), and the processes ended
// before it stay ended.
//
// Only the access ending and waiting need is asked for, and no privilege is
// enabled: a process of another user or a protected one gives -9. A process
// of the tree that ends meanwhile, by itself or by another caller, is no
// error and is not counted.
// The waits take at most kMostWaitMs in all; a process still ending then
// counts as ended (Windows ends it; a listing may show it a moment longer).
#include <cstdint>

#include "platform/win_api.h"
#include "sysinfo/functions.h"
#include "sysinfo/processes/acted_processes.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

// Ending it and waiting for its end (the checks add what they need).
constexpr DWORD kEndAccess = SYNCHRONIZE | PROCESS_TERMINATE;
// What `taskkill /f` leaves as the exit code.
constexpr UINT kExitCode = 1;
// All the waits of one call together.
constexpr ULONGLONG kMostWaitMs = 5000;

enum class Wait { Ended, StillEnding, Failed };

// Waits for the process to end until `deadline` (GetTickCount64's time) at
// the latest; a failed wait is reported.
Wait waitForEnd(HANDLE process, ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    const DWORD waited = WaitForSingleObject(process, left);
    if (waited == WAIT_OBJECT_0) return Wait::Ended;
    if (waited == WAIT_TIMEOUT) return Wait::StillEnding;
    reportSystemError(u"WaitForSingleObject");
    return Wait::Failed;
}

// Ends the opened targets from the last to the first (leaves first); the
// number ended, or the status of the first process Windows would not end.
std::int32_t endLeavesFirst(const ActedProcesses& targets) {
    const ULONGLONG deadline = GetTickCount64() + kMostWaitMs;
    std::int32_t ended = 0;
    for (std::size_t i = targets.size(); i-- > 0;) {
        const HANDLE process = targets.handle(i);
        if (process == nullptr) continue;
        // Ended meanwhile, by itself or by another caller: gone, not ended
        // by this call (Wine lets an ended process be terminated again).
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) continue;
        if (TerminateProcess(process, kExitCode)) {
            ++ended;
            waitForEnd(process, deadline);
            continue;
        }
        // Windows refuses to end a process that is ending or has ended: one
        // that ends by itself meanwhile.
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && waitForEnd(process, deadline) == Wait::Ended) continue;
        SetLastError(error);
        return reportedStatus(u"TerminateProcess");
    }
    return ended > 0 ? ended : kNoSuchProcess;
}

}  // namespace

void endProcess(const ScriptCall& call, ScriptResult& result) {
    ActRequest request;
    if (!readTreeCall(call, request, result)) return;
    // Every process is checked before the first is ended: a refusal or a
    // failure ends nothing.
    ActedProcesses targets;
    if (!targets.prepare(request, kEndAccess, result)) return;
    result.integer = endLeavesFirst(targets);
}

}  // namespace ludra
