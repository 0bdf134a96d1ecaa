// The LUDRA.dll under test: the one built beside the test executable, loaded
// once per process the way a host loads it.
#pragma once

#include <windows.h>

#include <filesystem>

#include "refhost/reference_host.h"

namespace ludra::testing {

// LUDRA.dll in the folder of the running executable.
inline std::filesystem::path ludraDllPath() {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return std::filesystem::path(std::wstring(exe, length)).parent_path() / L"LUDRA.dll";
}

// True once this process has loaded LUDRA.dll.
inline bool ludraDllLoaded() {
    return GetModuleHandleW(L"LUDRA.dll") != nullptr;
}

// Loads the DLL on first use and keeps it loaded; null when it cannot be
// loaded or does not export LudraProc.
inline refhost::EntryProcedure ludraProc() {
    static HMODULE module = LoadLibraryW(ludraDllPath().c_str());
    if (module == nullptr) return nullptr;
    // Through void (*)(), the one function type any other converts to quietly.
    const auto entry = reinterpret_cast<void (*)()>(GetProcAddress(module, "LudraProc"));
    return reinterpret_cast<refhost::EntryProcedure>(entry);
}

}  // namespace ludra::testing
