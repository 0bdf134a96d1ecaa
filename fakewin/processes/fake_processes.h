// Inside the fake only: the process handles OpenProcess hands out, for the
// fakes of every call that asks a process something through one. Such a fake
// starts with queryableProcess(), the one place that checks the handle and
// its rights as Windows does, then reads the answer it needs.
#pragma once

#include "fakewin/fake_machine.h"

namespace fakewin {

constexpr DWORD kQueryRights = PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;

// What a process handle holds: the rights granted and the process's answers
// as they were when it was opened.
struct OpenedProcess {
    DWORD access = 0;
    DWORD processId = 0;
    ProcessAnswers answers;
};

// The process `handle` was opened on, when it is an open process handle
// granted one of the query rights and every right in `alsoNeeded` (e.g.
// PROCESS_VM_READ); otherwise null, with the last error Windows gives:
// ERROR_INVALID_HANDLE for no open process handle, ERROR_ACCESS_DENIED for
// one without the rights.
const OpenedProcess* queryableProcess(HANDLE handle, DWORD alsoNeeded = 0);

}  // namespace fakewin
