// A Windows time as the library writes creation times (ISO 8601, UTC, with
// milliseconds), made by Windows' own conversion, independently of the
// library's.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

namespace ludra::testing {

inline std::wstring isoUtc(const FILETIME& time) {
    SYSTEMTIME utc;
    if (!FileTimeToSystemTime(&time, &utc)) return L"?";
    wchar_t formatted[32];
    swprintf(formatted, 32, L"%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", utc.wYear, utc.wMonth, utc.wDay,
             utc.wHour, utc.wMinute, utc.wSecond, utc.wMilliseconds);
    return formatted;
}

}  // namespace ludra::testing
