// Process attach records the module handle and does nothing else: this runs
// under the loader lock, where loading, waiting or allocating is unsafe.
//
// Nothing is given back at process detach, because nothing is taken at load:
// the library is built without exception support, so the static C++
// runtime's exception machinery, whose emergency pool for exception objects
// (some 73 KB, set up at load and never freed by GCC 12's runtime) would
// otherwise be lost at every reload, is not linked into the DLL at all. The
// Windows tests check that the DLL holds none of it.
#include <windows.h>

#include "bridge/module_handle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ludra::recordModuleHandle(instance);
    return TRUE;
}
