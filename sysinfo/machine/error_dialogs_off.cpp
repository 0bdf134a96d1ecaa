#include "sysinfo/machine/error_dialogs_off.h"

#include "sysinfo/system_error.h"

namespace ludra {
namespace {

constexpr DWORD kNoDialogs = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

}  // namespace

// The thread's other flags (SEM_NOGPFAULTERRORBOX) are kept as they are.
ErrorDialogsOff::ErrorDialogsOff() {
    active_ = SetThreadErrorMode(GetThreadErrorMode() | kNoDialogs, &previous_) != FALSE;
    if (!active_) reportSystemError(u"SetThreadErrorMode");
}

ErrorDialogsOff::~ErrorDialogsOff() {
    if (active_ && !SetThreadErrorMode(previous_, nullptr)) {
        reportSystemError(u"SetThreadErrorMode (restoring)");
    }
}

}  // namespace ludra
