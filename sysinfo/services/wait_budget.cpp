#include "sysinfo/services/wait_budget.h"

namespace ludra {

WaitBudget::WaitBudget(DWORD milliseconds) : start_(GetTickCount64()), total_(milliseconds) {}

DWORD WaitBudget::left() const {
    const ULONGLONG spent = GetTickCount64() - start_;
    return spent >= total_ ? 0 : static_cast<DWORD>(total_ - spent);
}

DWORD pollingPace(DWORD waitHint) {
    constexpr DWORD kFastest = 100;
    constexpr DWORD kSlowest = 1000;
    const DWORD tenth = waitHint / 10;
    return tenth < kFastest ? kFastest : tenth > kSlowest ? kSlowest : tenth;
}

}  // namespace ludra
