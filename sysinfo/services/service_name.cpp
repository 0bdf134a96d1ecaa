#include "sysinfo/services/service_name.h"

#include "platform/win_api.h"

namespace ludra {

bool sameServiceName(const char16_t* listed, const char16_t* asked, std::int32_t count) {
    return CompareStringOrdinal(win::wide(listed), -1, win::wide(asked), count, TRUE) == CSTR_EQUAL;
}

}  // namespace ludra
