// Comparing service names as the service control manager does: ordinal,
// without regard to case, the case folded over the whole of Unicode (not
// only ASCII), as CompareStringOrdinal folds it.
#pragma once

#include <cstdint>

namespace ludra {

// True when the zero-terminated `listed` name and the `count` units of
// `asked` are the same service name.
bool sameServiceName(const char16_t* listed, const char16_t* asked, std::int32_t count);

}  // namespace ludra
