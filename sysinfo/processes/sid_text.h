// A SID as the text Windows writes for it (S-1-5-21-1004336348-...), for an
// account that cannot be named: a deleted user, or a domain account while
// no domain controller answers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ludra {

// Room for the longest such text: "S-1-", an authority of at most
// "0x" and 12 hexadecimal digits, 15 sub-authorities of "-" and 10 digits,
// and room for the terminating zero each number is written with.
constexpr std::int32_t kSidTextUnits = 4 + 14 + 15 * 11 + 1;

// Writes the text of the well-formed SID of `bytes` bytes at `sid` (8 bytes
// of head, then its sub-authorities) into `text`, which holds
// kSidTextUnits; returns the units written (the last is followed by a zero).
std::int32_t formatSidText(const unsigned char* sid, std::size_t bytes, char16_t* text);

}  // namespace ludra
