// Process attach records the module handle and does nothing else: this runs
// under the loader lock, where loading, waiting or allocating is unsafe.
//
// Process detach gives back what the statically linked C++ runtime took at
// load. Its exception support sets up an emergency pool for exception
// objects (some 73 KB from the C runtime's heap, for throwing when the heap
// is exhausted) when the DLL is loaded, and GCC 12's runtime never frees it;
// so a host that frees the library and loads it again lost one pool, about
// 4 KB of written memory, at every reload. __freeres releases the pool. It
// runs only when lpReserved is null, i.e. the host called FreeLibrary: no
// call into the library is in progress or can follow, so nothing can throw
// from the pool any more. At process exit (lpReserved set) the process's
// memory goes anyway, and other threads may have died holding the heap's
// lock, so nothing is freed then.
#include <windows.h>

#include "bridge/module_handle.h"

// Defined by the static libstdc++ (its own declaration is in no installed
// header).
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) ludra::recordModuleHandle(instance);
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) __gnu_cxx::__freeres();
    return TRUE;
}
