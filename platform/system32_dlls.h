// The system DLLs the library calls that are not among Windows' KnownDLLs.
// Windows looks for an imported DLL of that kind first in the folder of the
// host's program, so a DLL of the same name put there would run inside the
// host as soon as the library loaded. None of them is imported: each is
// loaded from System32 only (LOAD_LIBRARY_SEARCH_SYSTEM32) at the first call
// that needs it, and freed when the library is unloaded.
//
// A new DLL of that kind is one enumerator here and one row in
// kSystem32Dlls (system32_dlls.cpp); a new call of one is one line in
// system32_calls.h, and the library calls it as win::TheCall(...). A DLL that
// cannot be loaded, or a call it lacks, is a failure of that call, with the
// error Windows gave the load (ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND).
#pragma once

#include "platform/win_api.h"

namespace ludra::win {

enum class System32Dll : int {
    IpHelper,           // iphlpapi.dll: the endpoint tables, interfaces and adapters
    NetworkManagement,  // netapi32.dll: the workstation's version
    Count,
};

// The address of `name` in `dll`, the DLL loaded from System32 at the first
// call (once, whatever the threads); null, with the thread's last error
// set, when the DLL cannot be loaded or has no such function.
FARPROC system32Function(System32Dll dll, const char* name);

// Frees every DLL loaded so far, for the library's unload. A call made
// afterwards loads its DLL again.
void freeSystem32Dlls() noexcept;

}  // namespace ludra::win
