#include "sysinfo/numbers/hex_conversion.h"

namespace ludra {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789abcdef";

bool isBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\v' ||
           unit == u'\f';
}

// The value of an ASCII hex digit, or -1. Other scripts' digits are not digits
// here: a script's text means the same on every Windows.
int hexDigitValue(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

// Writes the hex digits of `magnitude`, most significant first.
std::size_t writeHexDigits(std::uint64_t magnitude, char16_t* out) {
    char16_t reversed[16];
    std::size_t count = 0;
    do {
        reversed[count++] = kHexDigits[magnitude % 16];
        magnitude /= 16;
    } while (magnitude != 0);
    for (std::size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
    out[count] = 0;
    return count;
}

}  // namespace

std::size_t formatHex64(std::int64_t value, char16_t* digits) {
    return writeHexDigits(static_cast<std::uint64_t>(value), digits);
}

std::uint32_t parseHex32(const char16_t* text) {
    if (text == nullptr) return 0;
    const char16_t* p = text;
    while (isBlank(*p)) ++p;

    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    // "0x" not followed by a digit reads as the single digit 0 and stops at
    // the x: the result is 0 either way.
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && hexDigitValue(p[2]) >= 0) p += 2;

    std::uint64_t value = 0;
    bool tooLarge = false;
    for (int digit; (digit = hexDigitValue(*p)) >= 0; ++p) {
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFu) {
            tooLarge = true;
            value &= 0xFFFFFFFFu;  // keeps the arithmetic bounded; the result is fixed anyway
        }
    }
    if (tooLarge) return 0xFFFFFFFFu;
    const auto result = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

}  // namespace ludra
