// Opening a process to ask Windows about it, the same way for every function
// that does: with no more access than the questions need, since asking for
// more is refused for most processes a normal user runs beside others, and
// with the library's reporting policy for a process that cannot be opened.
#pragma once

#include "platform/win_api.h"
#include "sysinfo/win_handles.h"

namespace ludra {

// What reading the priority class, times, memory and the like needs.
constexpr DWORD kQueryAccess = PROCESS_QUERY_LIMITED_INFORMATION;

enum class OpenFailure {
    Report,  // reported to the host as "OpenProcess" with the system message
    Quiet,   // not reported: the caller treats the process as gone
    // Reported unless the process may not be looked into or is gone, which
    // is normal on every machine (sysinfo/processes/process_reading.h).
    ReportUnlessUnreadable,
};

// A handle on `processId` with `access`; an empty one when it cannot be
// opened, reported or not as `onFailure` says. The idle process (id 0) is
// never asked for: Windows refuses to open it and a module snapshot of id 0
// means the calling process. It gives an empty handle without a Windows call
// or a report.
ProcessHandle openProcessForQuery(DWORD processId, DWORD access = kQueryAccess,
                                  OpenFailure onFailure = OpenFailure::Report);

// For questions of which some need more than many processes grant: asks for
// `access`, and when that is refused, once more for `lesserAccess`, so that
// what the lesser access answers is still read. `granted` is the access the
// handle has, 0 when neither was granted (then `onFailure` applies).
ProcessHandle openProcessForQuery(DWORD processId, DWORD access, DWORD lesserAccess,
                                  OpenFailure onFailure, DWORD& granted);

}  // namespace ludra
