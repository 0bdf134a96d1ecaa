#include "sysinfo/processes/acted_process.h"

#include <utility>

#include "bridge/script_call.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

using Outcome = OpenedForAct::Outcome;

OpenedForAct outcome(Outcome kind) {
    OpenedForAct opened;
    opened.outcome = kind;
    return opened;
}

// Reports the failed call (the thread's last error) and gives its outcome.
OpenedForAct failed(const char16_t* apiName) {
    const DWORD error = GetLastError();
    reportSystemError(apiName);
    OpenedForAct opened = outcome(Outcome::Failed);
    opened.status = error == ERROR_ACCESS_DENIED ? kAccessDenied : kWindowsError;
    return opened;
}

}  // namespace

OpenedForAct openToActOn(const MeantProcess& meant, DWORD access, ProcessRefusals& refusals) {
    ProcessHandle process(OpenProcess(access | kCheckAccess, FALSE, meant.processId));
    if (!process) {
        if (GetLastError() == ERROR_INVALID_PARAMETER) return outcome(Outcome::Gone);
        return failed(u"OpenProcess");
    }
    const Match match = matchOf(meant, process.get());
    if (match == Match::Failed) return failed(u"GetProcessTimes");
    if (match == Match::Another) return outcome(Outcome::Gone);
    // A process that has ended can still be opened while a handle on it is
    // open anywhere (and Wine then lets it be acted on once more).
    const DWORD running = WaitForSingleObject(process.get(), 0);
    if (running == WAIT_FAILED) return failed(u"WaitForSingleObject");
    if (running != WAIT_TIMEOUT) return outcome(Outcome::Gone);
    switch (refusals.check(process.get(), meant.processId)) {
        case ProcessRefusals::Verdict::Allowed: break;
        case ProcessRefusals::Verdict::Refused: return outcome(Outcome::Refused);
        case ProcessRefusals::Verdict::OutOfMemory: return outcome(Outcome::OutOfMemory);
    }
    OpenedForAct opened = outcome(Outcome::Opened);
    opened.handle = std::move(process);
    return opened;
}

std::int32_t statusOf(const OpenedForAct& opened) {
    switch (opened.outcome) {
        case Outcome::Gone: return kNoSuchProcess;
        case Outcome::Refused: return kRefusedByLibrary;
        case Outcome::Failed: return opened.status;
        default: return kSuccess;
    }
}

}  // namespace ludra
