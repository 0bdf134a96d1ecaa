// Holding processes and letting them go again through ntdll's process-level
// suspend and resume, for $suspendprocess and $resumeprocess: all the
// threads of a process at once, those it starts meanwhile too, with one
// count Windows keeps for the process, so that one resume undoes one
// suspend.
#pragma once

#include "bridge/script_call.h"

namespace ludra {

enum class HoldAct { Suspend, Resume };

// Runs $suspendprocess or $resumeprocess(integer processId, [bool
// wholeTree], [string creationTime]) as the comments of suspend_process.cpp
// and resume_process.cpp say.
void holdOrRelease(const ScriptCall& call, ScriptResult& result, HoldAct act);

}  // namespace ludra
