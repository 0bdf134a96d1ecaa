#include "sysinfo/process_access.h"

#include "sysinfo/system_error.h"

namespace ludra {
namespace {
constexpr DWORD kIdleProcessId = 0;
}

ProcessHandle openProcessForQuery(DWORD processId, DWORD access, OpenFailure onFailure) {
    if (processId == kIdleProcessId) return ProcessHandle();
    ProcessHandle process(OpenProcess(access, FALSE, processId));
    if (!process && onFailure == OpenFailure::Report) reportSystemError(u"OpenProcess");
    return process;
}

}  // namespace ludra
