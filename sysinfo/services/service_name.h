// Comparing service names as the service control manager does: without
// regard to case. Letters are folded as in ASCII; other characters must match
// exactly.
#pragma once

namespace ludra {

// True when both zero-terminated names are the same service name.
bool sameServiceName(const char16_t* a, const char16_t* b);

}  // namespace ludra
