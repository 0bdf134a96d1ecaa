#include "sysinfo/processes/process_reading.h"

#include "sysinfo/system_error.h"

namespace ludra {

bool isUnreadableProcessError(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_PARAMETER ||
           error == ERROR_PARTIAL_COPY;
}

namespace {

constexpr DWORD kStillActive = 259;

// True when the process behind `process` has ended; the last error is kept.
bool hasEnded(HANDLE process) {
    const DWORD error = GetLastError();
    DWORD exitCode = kStillActive;
    const bool ended = GetExitCodeProcess(process, &exitCode) && exitCode != kStillActive;
    SetLastError(error);
    return ended;
}

}  // namespace

void reportUnlessUnreadable(const char16_t* apiName, HANDLE process) {
    if (isUnreadableProcessError(GetLastError())) return;
    if (process != nullptr && (GetLastError() == ERROR_INVALID_HANDLE || hasEnded(process))) {
        return;
    }
    reportSystemError(apiName);
}

void reportStatusUnlessUnreadable(const char16_t* apiName, NTSTATUS status, HANDLE process) {
    SetLastError(RtlNtStatusToDosError(status));
    reportUnlessUnreadable(apiName, process);
}

}  // namespace ludra
