// $suspendprocess(integer processId, [bool wholeTree], [string creationTime])
//
// Holds every thread of the process at once, those it starts meanwhile too
// (the process-level suspend Windows keeps one count for), until
// $resumeprocess lets it go. With `wholeTree` true, also every process it
// started, and those started, and so on, from one system answer (a child
// belongs to a parent only when created no earlier than it), parents first,
// so that none starts a new child while its children are being held. With
// `creationTime`, as $getprocessdetails gives it (2026-12-18T21:16:54.123Z),
// only the process created in that millisecond. Nothing waits: the call ends
// when Windows has taken each request.
//
//   $suspendprocess(4242)                                      1
//   $suspendprocess(4242, kTrue)                               3: it and two it started
//   $suspendprocess(4242, kFalse, "2026-12-18T21:16:54.123Z")  1, or -7 for another process
//
// Windows counts suspends: a second $suspendprocess needs a second
// $resumeprocess.
//
// Results: the number of processes suspended (1 or more), or a negative
// status, in the same words as $endprocess's, and nothing is left suspended:
//   -1  a wrong number of parameters
//   -6  an id below 0, a creation time that does not parse
//   -7  no process has the id (or it was created at another time); also
//       when it (every process of the tree) ended meanwhile
//   -9  Windows denied the access (reported with the system message)
//   -10 refused: the processes $endprocess refuses (acted_processes.h);
//       for a tree, when any process in it is refused
//   -12 any other failure of Windows (reported)
// Every process is opened and checked before the first is suspended. Should
// Windows then refuse to suspend a process of the tree, the call resumes
// those it suspended before it (children first) and answers -9 or -12
// (reported).
#include "sysinfo/functions.h"
#include "sysinfo/processes/process_hold.h"

namespace ludra {

void suspendProcess(const ScriptCall& call, ScriptResult& result) {
    holdOrRelease(call, result, HoldAct::Suspend);
}

}  // namespace ludra
