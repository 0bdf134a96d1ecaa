#include "sysinfo/machine/product_name.h"

namespace ludra {
namespace {

constexpr char16_t kWindows10[] = u"Windows 10";
constexpr std::size_t kWindows10Length = sizeof kWindows10 / sizeof kWindows10[0] - 1;

bool startsWith(const char16_t* text, const char16_t* prefix, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != prefix[i]) return false;  // also at text's end
    }
    return true;
}

}  // namespace

void correctProductName(char16_t* name, DWORD build) {
    if (build < kFirstWindows11Build) return;
    for (char16_t* at = name; *at != 0; ++at) {
        // "Windows 10" as a word of its own, not the start of "Windows 100".
        const char16_t after =
            startsWith(at, kWindows10, kWindows10Length) ? at[kWindows10Length] : 1;
        if (after == 0 || after == u' ') {
            at[kWindows10Length - 1] = u'1';
            return;
        }
    }
}

}  // namespace ludra
