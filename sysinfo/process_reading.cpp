#include "sysinfo/process_reading.h"

#include "sysinfo/system_error.h"

namespace ludra {

bool isUnreadableProcessError(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_PARAMETER ||
           error == ERROR_PARTIAL_COPY;
}

void reportUnlessUnreadable(const char16_t* apiName) {
    if (!isUnreadableProcessError(GetLastError())) reportSystemError(apiName);
}

void reportStatusUnlessUnreadable(const char16_t* apiName, NTSTATUS status) {
    SetLastError(RtlNtStatusToDosError(status));
    reportUnlessUnreadable(apiName);
}

}  // namespace ludra
