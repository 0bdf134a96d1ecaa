// The Win32 services of the local machine, read page by page for a service
// listing: the service manager opened, then every page of an enumeration
// call read (sysinfo/services/enumeration_pages.h), each failure reported as the
// listings report it.
#pragma once

#include "platform/win_api.h"
#include "sysinfo/services/enumeration_pages.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/system_error.h"
#include "sysinfo/win_handles.h"

namespace ludra {

// Opens the manager with `access` into `manager` and reads every page into
// `pages` through `enumerate(manager, buffer, size, &needed, &returned,
// &resume)`, the enumeration call `apiName` names. Filled once every page
// came; CouldNotList (reported) when the manager did not open or a call
// failed; OutOfMemory when a page's block could not be had.
template <typename Enumerate>
FillOutcome readServicePages(ServiceManagerHandle& manager, DWORD access, EnumerationPages& pages,
                             const char16_t* apiName, Enumerate&& enumerate) {
    manager = ServiceManagerHandle(OpenSCManagerW(nullptr, nullptr, access));
    if (!manager) {
        reportSystemError(u"OpenSCManagerW");
        return FillOutcome::CouldNotList;
    }
    const PagingOutcome outcome = pages.read([&](unsigned char* buffer, DWORD size,
                                                 DWORD* bytesNeeded, DWORD* servicesReturned,
                                                 DWORD* resumeHandle) {
        return enumerate(manager.get(), buffer, size, bytesNeeded, servicesReturned, resumeHandle);
    });
    if (outcome == PagingOutcome::OutOfMemory) return FillOutcome::OutOfMemory;
    if (outcome == PagingOutcome::Failed) {
        reportSystemError(apiName);
        return FillOutcome::CouldNotList;
    }
    return FillOutcome::Filled;
}

// The same for every Win32 service in `serviceState` (SERVICE_ACTIVE,
// SERVICE_STATE_ALL) with the process it runs in: EnumServicesStatusExW's
// SC_ENUM_PROCESS_INFO entries, ENUM_SERVICE_STATUS_PROCESSW each.
inline FillOutcome readServiceProcessPages(ServiceManagerHandle& manager, DWORD access,
                                           EnumerationPages& pages, DWORD serviceState) {
    return readServicePages(
        manager, access, pages, u"EnumServicesStatusExW",
        [serviceState](SC_HANDLE opened, unsigned char* buffer, DWORD size, DWORD* bytesNeeded,
                       DWORD* servicesReturned, DWORD* resumeHandle) {
            return EnumServicesStatusExW(opened, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, serviceState,
                                         buffer, size, bytesNeeded, servicesReturned, resumeHandle,
                                         nullptr);
        });
}

}  // namespace ludra
