// The library's own hexadecimal formatting and parsing for the number
// functions. Pure functions on UTF-16 text, the same on every platform: the
// results are 32 bits wide (64 for formatHex64's input) whatever width the C
// runtime's own routines would use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ludra {

// Room formatHex64 writes into: up to 16 digits and the terminating zero.
constexpr std::size_t kHex64Room = 17;

// Writes `value` in base 16 into `digits` (at least kHex64Room units): digits
// 0-9 and lowercase a-f, no prefix, no sign, no leading zeros, zero as "0",
// a negative value as its 64-bit two's complement (16 digits, first one f).
// Zero-terminates; returns the digits written.
std::size_t formatHex64(std::int64_t value, char16_t* digits);

// Reads zero-terminated UTF-16 text as an unsigned 32-bit hexadecimal number:
// leading white space (blank, tab, CR, LF, VT, FF) skipped; one optional + or
// -; an optional 0x or 0X; then ASCII hex digits up to the first other unit.
// No digit gives 0; a value above 0xFFFFFFFF gives 0xFFFFFFFF whatever the
// sign; otherwise a minus sign negates modulo 2^32. A null text gives 0.
std::uint32_t parseHex32(const char16_t* text);

}  // namespace ludra
