// $resumeprocess(integer processId, [bool wholeTree], [string creationTime])
//
// Undoes one $suspendprocess: takes one from the count of suspends Windows
// keeps for the process, which runs again when none is left. With
// `wholeTree` true, also every process it started, and those started, and so
// on, from one system answer (as $suspendprocess finds them), children
// first, so that no parent runs on while its children are still held. With
// `creationTime`, only the process created in that millisecond. Nothing
// waits.
//
//   $resumeprocess(4242)          1
//   $resumeprocess(4242, kTrue)   3: it and two it started
//
// A process that runs is resumed too (1): Windows takes the request and
// changes nothing, and keeps nothing for a later suspend.
//
// Results: the number of processes resumed (1 or more), or a negative
// status, in the same words as $endprocess's: -1, -6, -7, -9, -10 and -12 as
// for $suspendprocess (suspend_process.cpp). Every process is opened and
// checked before the first is resumed. Should Windows refuse to resume a
// process of the tree, the others are resumed all the same, and the call
// answers -9 or -12 (reported).
#include "sysinfo/functions.h"
#include "sysinfo/processes/process_hold.h"

namespace ludra {

void resumeProcess(const ScriptCall& call, ScriptResult& result) {
    holdOrRelease(call, result, HoldAct::Resume);
}

}  // namespace ludra
