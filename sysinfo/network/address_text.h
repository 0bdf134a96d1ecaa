// IP addresses as Windows writes them: IPv4 in dotted decimal; IPv6 in its
// shortest form (RFC 5952: lowercase hexadecimal without leading zeros, the
// longest run of two or more zero groups, the first of equal runs, as "::"),
// with the last 32 bits in dotted decimal for the addresses that carry an
// IPv4 address there, and "%scope" when the scope id is not 0.
//
// The library writes these itself rather than asking ntdll's
// RtlIpv6AddressToStringW, so that the native tests check its own text
// against cases of ntdll's, not a fake's copy of it; under Wine a test holds
// it against ntdll's text of a real endpoint.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ludra {

// The longest text either writes, without its terminating zero:
// "ffff:ffff:ffff:ffff:200:5efe:255.255.255.255%4294967295".
constexpr std::size_t kAddressTextUnits = 55;

using AddressText = char16_t[kAddressTextUnits + 1];

// The four bytes of an IPv4 address, in network order, as "a.b.c.d".
// Zero-terminates; returns the units written.
std::size_t formatIpv4Address(const std::uint8_t (&bytes)[4], AddressText& text);

// The sixteen bytes of an IPv6 address, in network order, with its scope id.
// Dotted decimal ends the address for the IPv4-compatible (::a.b.c.d),
// IPv4-mapped (::ffff:a.b.c.d) and IPv4-translated (::ffff:0:a.b.c.d)
// forms when their 32 bits do not begin with a zero group, and for ISATAP
// interface ids (...:0:5efe:a.b.c.d, ...:200:5efe:a.b.c.d) always.
// Zero-terminates; returns the units written.
std::size_t formatIpv6Address(const std::uint8_t (&bytes)[16], std::uint32_t scopeId,
                              AddressText& text);

}  // namespace ludra
