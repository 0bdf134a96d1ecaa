#include "sysinfo/processes/process_access.h"

#include "sysinfo/processes/process_reading.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

constexpr DWORD kIdleProcessId = 0;

void reportFailedOpen(OpenFailure onFailure) {
    switch (onFailure) {
        case OpenFailure::Report: reportSystemError(u"OpenProcess"); return;
        case OpenFailure::Quiet: return;
        case OpenFailure::ReportUnlessUnreadable: reportUnlessUnreadable(u"OpenProcess"); return;
    }
}

}  // namespace

ProcessHandle openProcessForQuery(DWORD processId, DWORD access, OpenFailure onFailure) {
    DWORD granted = 0;
    return openProcessForQuery(processId, access, access, onFailure, granted);
}

ProcessHandle openProcessForQuery(DWORD processId, DWORD access, DWORD lesserAccess,
                                  OpenFailure onFailure, DWORD& granted) {
    granted = 0;
    if (processId == kIdleProcessId) return ProcessHandle();
    ProcessHandle process(OpenProcess(access, FALSE, processId));
    if (process) {
        granted = access;
    } else if (GetLastError() == ERROR_ACCESS_DENIED && lesserAccess != access) {
        process.reset(OpenProcess(lesserAccess, FALSE, processId));
        if (process) granted = lesserAccess;
    }
    if (!process) reportFailedOpen(onFailure);
    return process;
}

}  // namespace ludra
