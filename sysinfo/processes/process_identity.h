// Which process an act means. Windows gives a process's id to another as
// soon as it has ended, so a process named by its id alone may by now be
// another: a script that read the creation time names it by the id and the
// millisecond it was created in, and a member of a tree read from a system
// answer by the id and the exact creation time that answer gave.
#pragma once

#include <cstdint>

#include "platform/win_api.h"

namespace ludra {

enum class Identity {
    Any,          // the id alone names it
    Millisecond,  // created in the millisecond `creationTime` starts
    Exact,        // created at `creationTime` exactly (a tree's member)
};

struct MeantProcess {
    DWORD processId;
    Identity identity;
    std::int64_t creationTime;  // 100 ns units since 1601; unused for Identity::Any
};

// Whether `creationTime` lies in the millisecond `millisecondStart` begins.
// A process Windows gives no creation time (0) is no process of a time given.
bool createdInMillisecond(std::int64_t creationTime, std::int64_t millisecondStart);

enum class Match { Meant, Another, Failed };

// Whether the process behind `process` (opened with at least
// PROCESS_QUERY_LIMITED_INFORMATION) is the one `meant` names; Failed, with
// GetProcessTimes's last error left for the caller to report, when its times
// cannot be read. Identity::Any asks Windows nothing.
Match matchOf(const MeantProcess& meant, HANDLE process);

}  // namespace ludra
