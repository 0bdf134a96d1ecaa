#include "sysinfo/decimal_format.h"

namespace ludra {

std::size_t formatDecimal32(std::int32_t value, char16_t* digits) {
    std::size_t written = 0;
    if (value < 0) digits[written++] = u'-';
    // Negated in 64 bits, so that -2147483648 has a magnitude too.
    const auto magnitude =
        static_cast<std::uint64_t>(value < 0 ? -std::int64_t{value} : std::int64_t{value});
    return written + formatDecimalUnsigned(magnitude, digits + written);
}

std::size_t formatDecimalUnsigned(std::uint64_t value, char16_t* digits) {
    char16_t reversed[20];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
    digits[count] = 0;
    return count;
}

}  // namespace ludra
