// The reporting rule for what is read of one process at a time. A process
// one may not look into (a protected or another user's process), or one that
// ended since the listing began, is normal on every machine: its cells stay
// empty and nothing is reported. Any other failure is reported with the
// call's name and the system message, and the listing goes on.
#pragma once

#include "platform/win_api.h"

namespace ludra {

// True for the errors that say only that: access denied, invalid parameter
// (the process is gone) and partial copy (its memory changed or went away
// while being read).
bool isUnreadableProcessError(DWORD error);

// After `apiName` failed with the thread's last error: reports it unless the
// error is one of those, or `process` (the handle, with query access, the
// call went through, when given) has ended meanwhile, or the call found that
// handle invalid: the library opened it just before, so that answer speaks
// of the process, not of the handle (Wine gives it for a process that is
// still starting, Windows for some that are ending).
void reportUnlessUnreadable(const char16_t* apiName, HANDLE process = nullptr);

// The same for a call that answers an NTSTATUS: the status is turned into
// the Win32 error Windows gives for it (left as the last error) first.
void reportStatusUnlessUnreadable(const char16_t* apiName, NTSTATUS status,
                                  HANDLE process = nullptr);

}  // namespace ludra
