// Starting one of the tests' own small programs as every Windows test does:
// without standard handles, so that it does not hold the test's output open
// for whoever reads it to its end, and without a console, which under Wine
// would be one more process (conhost.exe) each.
#pragma once

#include <windows.h>

#include <string>

namespace ludra::testing {

// Starts `commandLine`, its executable named apart by `image` when not null,
// with `flags` beside DETACHED_PROCESS; false, with the last error, when it
// cannot be started. The caller owns the handles in `child`.
inline bool startDetached(const wchar_t* image, std::wstring commandLine, DWORD flags,
                          PROCESS_INFORMATION& child) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    child = PROCESS_INFORMATION{};
    return CreateProcessW(image, commandLine.data(), nullptr, nullptr, FALSE,
                          DETACHED_PROCESS | flags, nullptr, nullptr, &startup, &child) != FALSE;
}

}  // namespace ludra::testing
