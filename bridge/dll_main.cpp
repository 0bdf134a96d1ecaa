// Process attach records the module handle and does nothing else: this runs
// under the loader lock, where loading, waiting or allocating is unsafe.
#include <windows.h>

#include "bridge/module_handle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ludra::recordModuleHandle(instance);
    return TRUE;
}
