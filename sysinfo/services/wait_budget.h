// The bound on a wait for a service's state, and the pace of asking.
#pragma once

#include "platform/win_api.h"

namespace ludra {

// What a wait may still take, counted on the tick clock from the moment the
// budget is made, so that time Windows takes to answer counts too.
class WaitBudget {
public:
    explicit WaitBudget(DWORD milliseconds);

    // 0: the caller asked not to wait at all.
    DWORD total() const { return total_; }
    // Milliseconds left; 0 once they are spent.
    DWORD left() const;

private:
    ULONGLONG start_;
    DWORD total_;
};

// How long to sleep before asking a pending service again: a tenth of the
// wait hint it gives, within 100 ms and 1 s (a hint of 0 or of minutes
// stays sensible).
DWORD pollingPace(DWORD waitHint);

}  // namespace ludra
