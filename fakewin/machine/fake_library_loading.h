// Native tests only: the DLLs the library loads from System32 itself
// (platform/system32_dlls.h). LoadLibraryExW knows iphlpapi.dll and
// netapi32.dll, whatever their case, and gives each its own fixed module
// handle (the library keeps what it loaded across tests, as a host process
// keeps it across calls); GetProcAddress finds in them the fakes of the
// calls the library makes of them. Every load and free is logged, and a DLL
// named in `missing` is not found. A test of the loading frees what the
// library holds first (ludra::win::freeSystem32Dlls), so that its calls load
// again.
#pragma once

#include <string>
#include <vector>

#include "platform/native_windows.h"

namespace fakewin {

struct LibraryLoad {
    std::u16string name;
    DWORD flags;
};

struct LibraryLoading {
    // Lower-case names of DLLs a load does not find (ERROR_MOD_NOT_FOUND).
    std::vector<std::u16string> missing;
    // What the library asked for since the reset, in order.
    std::vector<LibraryLoad> loads;
    std::vector<HMODULE> frees;
};

// Defined in fake_library_loading.cpp; reset with the machine.
LibraryLoading& libraryLoading();
void resetLibraryLoading();

// The address of `name` in a module LoadLibraryExW gave; null when the
// module is none of those or has no such function.
FARPROC procAddressInLoaded(HMODULE module, const char* name);

}  // namespace fakewin
