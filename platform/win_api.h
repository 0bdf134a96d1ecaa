// The library's one door to Windows. On Windows it is the system headers; in
// the native build it is the project's own declarations of exactly the types,
// constants and calls the library uses, served by a scriptable fake.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#include <winsvc.h>
#include <lm.h>
#include <winternl.h>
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
inline const char16_t* utf16(const WCHAR* text) {
    return reinterpret_cast<const char16_t*>(text);
}

// The NTSTATUS values the library tells apart. A status's top two bits are
// its severity: 11 an error, 10 a warning (some data may still be there).
constexpr NTSTATUS kStatusSuccess = 0;
constexpr NTSTATUS kStatusInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS kStatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
constexpr NTSTATUS kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kStatusPartialCopy = static_cast<NTSTATUS>(0x8000000D);
constexpr NTSTATUS kStatusNoMemory = static_cast<NTSTATUS>(0xC0000017);
inline bool ntSucceeded(NTSTATUS status) {
    return status >= 0;
}

// The information class that gives a process's command line (Windows 8.1
// and later); older Windows and Wine 8 answer STATUS_INVALID_INFO_CLASS.
constexpr int kProcessCommandLineInformation = 60;

// The 64-bit layouts the library relies on.
static_assert(sizeof(PROCESSENTRY32W) == 568);
static_assert(sizeof(MODULEENTRY32W) == 1080);
static_assert(sizeof(THREADENTRY32) == 28);
static_assert(sizeof(ENUM_SERVICE_STATUSW) == 48);

}  // namespace ludra::win
