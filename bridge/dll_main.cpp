// Process attach records the module handle and does nothing else: this runs
// under the loader lock, where loading, waiting or allocating is unsafe.
//
// Beyond what the functions keep between calls, nothing is given back at
// process detach, because nothing else is taken:
// the library is built without exception support, so the static C++
// runtime's exception machinery, whose emergency pool for exception objects
// (some 73 KB, set up at load and never freed by GCC 12's runtime) would
// otherwise be lost at every reload, is not linked into the DLL at all. The
// Windows tests check that the DLL holds none of it.
#include <windows.h>

#include "bridge/module_handle.h"
#include "sysinfo/functions.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) ludra::recordModuleHandle(instance);
    // Unloaded by FreeLibrary (reserved null): the one block the library
    // keeps between calls goes back to the heap the host keeps using. At
    // process exit nothing is freed: the other threads are gone, possibly in
    // the middle of a call, and the heap goes with the process.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) ludra::releaseKeptState();
    return TRUE;
}
