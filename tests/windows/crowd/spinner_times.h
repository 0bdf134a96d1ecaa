// Where a spinning ludra_test_sleeper keeps its own CPU time for the test to
// read: Wine's GetProcessTimes gives another process's CPU times as 0, so the
// child reads its own and shows them in a named file mapping.
#pragma once

#include <windows.h>

#include <string>

namespace ludra::testing {

inline std::string spinnerTimesName(DWORD processId) {
    return "Local\\ludra-spinner-times-" + std::to_string(processId);
}

// The CPU time (kernel + user, in ms) the spinner `processId` last showed;
// -1 when it shows none.
inline long long spinnerCpuMilliseconds(DWORD processId) {
    const HANDLE mapping =
        OpenFileMappingA(FILE_MAP_READ, FALSE, spinnerTimesName(processId).c_str());
    if (mapping == nullptr) return -1;
    const auto* times =
        static_cast<const volatile LONGLONG*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 8));
    const long long milliseconds = times != nullptr ? *times / 10'000 : -1;
    if (times != nullptr) UnmapViewOfFile(const_cast<const LONGLONG*>(times));
    CloseHandle(mapping);
    return milliseconds;
}

}  // namespace ludra::testing
