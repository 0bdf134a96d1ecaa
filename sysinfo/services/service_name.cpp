#include "sysinfo/services/service_name.h"

namespace ludra {
namespace {

char16_t folded(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

}  // namespace

bool sameServiceName(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (folded(*a) != folded(*b)) return false;
        if (*a == 0) return true;
    }
}

}  // namespace ludra
