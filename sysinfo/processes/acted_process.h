// Opening a process to act on it, as every function that acts on a process
// does, in one order: opened with the access the act needs and what the
// checks need, then proved the one meant (process_identity.h), still
// running, and not refused (process_refusals.h; the caller refuses by id
// before it opens anything).
//
//   ProcessRefusals refusals;   // one for all the processes of a call
//   OpenedForAct opened = openToActOn({pid, Identity::Any, 0}, PROCESS_SUSPEND_RESUME, refusals);
//   if (opened.outcome != OpenedForAct::Outcome::Opened) return statusOf(opened);
//   ... act through opened.handle ...
#pragma once

#include <cstdint>

#include "platform/win_api.h"
#include "sysinfo/processes/process_identity.h"
#include "sysinfo/processes/process_refusals.h"
#include "sysinfo/win_handles.h"

namespace ludra {

// What the checks need of the handle: its times and flags, and a wait of 0
// to see whether it still runs.
constexpr DWORD kCheckAccess = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;

struct OpenedForAct {
    enum class Outcome {
        Opened,       // `handle` is the process meant, running, not refused
        Gone,         // no such process, or it has ended, or its id is another's now
        Refused,      // refused (any failed check reported)
        Failed,       // a call failed, reported; `status` says how
        OutOfMemory,  // the checks could not have their memory
    };
    Outcome outcome = Outcome::Gone;
    std::int32_t status = 0;  // Failed: kAccessDenied or kWindowsError
    ProcessHandle handle;     // Opened only
};

// Opens `meant` with `access | kCheckAccess` and checks it, as the comment
// above says. Asks nothing of Windows beyond the checks and gives no
// privilege; a process of another user or a protected one fails the open
// with access denied (Failed, kAccessDenied).
OpenedForAct openToActOn(const MeantProcess& meant, DWORD access, ProcessRefusals& refusals);

// The status a function answers for what openToActOn gave when the process
// was not opened: Gone -7, Refused -10, Failed its status.
std::int32_t statusOf(const OpenedForAct& opened);

}  // namespace ludra
