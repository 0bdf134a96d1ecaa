// Decimal text of a number, for the version function and a SID's text: the
// library's own, so that it reads the same on every platform whatever the C
// runtime's routines do.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ludra {

// Room formatDecimal32 writes into: "-2147483648" and the terminating zero.
constexpr std::size_t kDecimal32Room = 12;

// Writes `value` in decimal into `digits` (at least kDecimal32Room units):
// a leading '-' for negatives, no leading zeros. Zero-terminates; returns the
// units written.
std::size_t formatDecimal32(std::int32_t value, char16_t* digits);

// Room formatDecimalUnsigned writes into: 20 digits and the terminating zero.
constexpr std::size_t kDecimal64Room = 21;

// Writes `value` in decimal into `digits` (at least kDecimal64Room units), no
// leading zeros. Zero-terminates; returns the units written.
std::size_t formatDecimalUnsigned(std::uint64_t value, char16_t* digits);

}  // namespace ludra
