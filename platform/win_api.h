// The library's one door to Windows. On Windows it is the system headers; in
// the native build it is the project's own declarations of exactly the types,
// constants and calls the library uses, served by a scriptable fake.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#include <winsvc.h>
#include <lm.h>
// ntdll's own answer to "which Windows runs", whatever the caller's manifest
// declares; the SDK headers declare it only for drivers.
extern "C" __declspec(dllimport) LONG WINAPI RtlGetVersion(RTL_OSVERSIONINFOW* version);
#else
#include "platform/native_windows.h"
#endif

#include <type_traits>

namespace ludra::win {

// The library's UTF-16 text is char16_t; Windows' WCHAR is wchar_t under
// mingw (16 bits there) and char16_t in the native declarations. These two
// casts are the only place the two meet.
static_assert(sizeof(WCHAR) == sizeof(char16_t));
inline WCHAR* wide(char16_t* text) {
    return reinterpret_cast<WCHAR*>(text);
}
inline const WCHAR* wide(const char16_t* text) {
    return reinterpret_cast<const WCHAR*>(text);
}
inline const char16_t* utf16(const WCHAR* text) {
    return reinterpret_cast<const char16_t*>(text);
}

// The 64-bit layouts the library relies on.
static_assert(sizeof(PROCESSENTRY32W) == 568);
static_assert(sizeof(MODULEENTRY32W) == 1080);
static_assert(sizeof(THREADENTRY32) == 28);
static_assert(sizeof(ENUM_SERVICE_STATUSW) == 48);
static_assert(sizeof(ENUM_SERVICE_STATUS_PROCESSW) == 56);
static_assert(sizeof(QUERY_SERVICE_CONFIGW) == 64);
static_assert(sizeof(SERVICE_DESCRIPTIONW) == 8);
static_assert(sizeof(RTL_OSVERSIONINFOW) == 276);
static_assert(sizeof(MEMORYSTATUSEX) == 64);
static_assert(sizeof(SYSTEM_INFO) == 48);

// IsWow64Process2 exists from Windows 10 version 1511 on, so it is looked up
// at run time rather than imported: the library still loads where it is absent.
using IsWow64Process2Function = BOOL (*)(HANDLE process, USHORT* processMachine,
                                         USHORT* nativeMachine);

}  // namespace ludra::win
