// The library's own module handle, from which every resource string is loaded.
#pragma once

namespace ludra {

// Records the module handle unless one is already recorded. Called from the
// DLL's process attach; native tests call it with a handle the fake Windows
// string loader recognises.
void recordModuleHandle(void* module);

// The recorded handle, or null before any was recorded.
void* libraryModule();

}  // namespace ludra
