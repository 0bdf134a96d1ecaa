// The address texts against what ntdll writes for the same bytes. The IPv6
// cases are RtlIpv6AddressToStringW and RtlIpv6AddressToStringExW as
// measured under Wine 8 (no Windows was at hand to measure): every rule of
// the shortest form, and each kind of address ending in IPv4 at its edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sysinfo/network/address_text.h"

namespace ludra {
namespace {

// Sixteen bytes from 32 hexadecimal digits.
void parseHex(const char* hex, std::uint8_t (&bytes)[16]) {
    const auto nibble = [](char c) {
        return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    };
    for (int i = 0; i < 16; ++i) {
        bytes[i] = static_cast<std::uint8_t>((nibble(hex[2 * i]) << 4) | nibble(hex[2 * i + 1]));
    }
}

std::u16string ipv6Text(const char* hex, std::uint32_t scopeId) {
    std::uint8_t bytes[16];
    parseHex(hex, bytes);
    AddressText text;
    const std::size_t length = formatIpv6Address(bytes, scopeId, text);
    EXPECT_EQ(std::u16string(text).size(), length);
    EXPECT_LE(length, kAddressTextUnits);
    return text;
}

TEST(AddressText, Ipv6IsWrittenInItsShortestFormAsWindowsWritesIt) {
    const struct {
        const char* hex;
        const char16_t* expected;
    } cases[] = {
        // Zero runs: the longest of two or more groups, the first of equals.
        {"00000000000000000000000000000000", u"::"},
        {"00000000000000000000000000000001", u"::1"},
        {"00010000000000000000000000000000", u"1::"},
        {"fe800000000000000000000000000001", u"fe80::1"},
        {"20010db8000000010001000100010001", u"2001:db8:0:1:1:1:1:1"},  // one group stays
        {"20010db8000000000001000000000001", u"2001:db8::1:0:0:1"},
        {"20010db8000100000000000100000000", u"2001:db8:1::1:0:0"},
        {"00000001000000000000000000000000", u"0:1::"},
        {"00000000000000010000000000000000", u"0:0:0:1::"},
        {"20010db8000000000200000000000000", u"2001:db8:0:0:200::"},
        {"000a000b000c000d0000000000000000", u"a:b:c:d::"},
        // Lowercase, no leading zeros, every group written.
        {"20010DB8ABCDEF0100000000000000AB", u"2001:db8:abcd:ef01::ab"},
        {"00010002000300040005000600070008", u"1:2:3:4:5:6:7:8"},
        {"ffffffffffffffffffffffffffffffff", u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        // IPv4-compatible and IPv4-mapped: dotted when the seventh group is not 0.
        {"000000000000000000000000c0000201", u"::192.0.2.1"},
        {"00000000000000000000000000010000", u"::0.1.0.0"},
        {"00000000000000000000000000000100", u"::100"},
        {"0000000000000000000000000000ffff", u"::ffff"},
        {"00000000000000000000ffffc0000201", u"::ffff:192.0.2.1"},
        {"00000000000000000000ffff00010000", u"::ffff:0.1.0.0"},
        {"00000000000000000000ffff00000001", u"::ffff:0:1"},
        {"00000000000000000000ffff00000000", u"::ffff:0:0"},
        {"00000000000000000000fffe0000c000", u"::fffe:0:c000"},
        {"fe800000000000000000ffffc0000201", u"fe80::ffff:c000:201"},
        // IPv4-translated.
        {"0000000000000000ffff0000c0000201", u"::ffff:0:192.0.2.1"},
        {"0000000000000000ffff0000ffff0000", u"::ffff:0:255.255.0.0"},
        {"0000000000000000ffff000000000001", u"::ffff:0:0:1"},
        {"00010000000000000000ffff0000c000", u"1::ffff:0:c000"},
        // ISATAP interface ids (0:5efe and 200:5efe): dotted, zeros included.
        {"20010db80000000000005efec0000201", u"2001:db8::5efe:192.0.2.1"},
        {"fe8000000000000002005efec0000201", u"fe80::200:5efe:192.0.2.1"},
        {"fe8000000000000000005efe00000000", u"fe80::5efe:0.0.0.0"},
        {"000000000000000000005efe00000000", u"::5efe:0.0.0.0"},
        {"fe8000000000000001005efec0000201", u"fe80::100:5efe:c000:201"},
        {"20010db80000000000015efec0000201", u"2001:db8::1:5efe:c000:201"},
        {"00000000000000000000000000005efe", u"::5efe"},
        {"ffffffffffffffff02005efeffffffff", u"ffff:ffff:ffff:ffff:200:5efe:255.255.255.255"},
        // Other prefixes that embed IPv4 are plain hexadecimal.
        {"0064ff9b0000000000000000c0000201", u"64:ff9b::c000:201"},
        {"2002c000020100000000000000000001", u"2002:c000:201::1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(ipv6Text(c.hex, 0), c.expected);
    }
}

TEST(AddressText, AScopeIdIsWrittenAfterAPercentSignWhenItIsNotZero) {
    EXPECT_EQ(ipv6Text("fe800000000000000000000000000001", 12), u"fe80::1%12");
    EXPECT_EQ(ipv6Text("00000000000000000000000000000000", 1), u"::%1");
    EXPECT_EQ(ipv6Text("00000000000000000000ffffc0000201", 7), u"::ffff:192.0.2.1%7");
    // The longest text there is.
    EXPECT_EQ(ipv6Text("ffffffffffffffff02005efeffffffff", 4294967295u),
              u"ffff:ffff:ffff:ffff:200:5efe:255.255.255.255%4294967295");
    EXPECT_EQ(ipv6Text("fe800000000000000000000000000001", 0), u"fe80::1");
}

TEST(AddressText, Ipv4IsDottedDecimalOfTheBytesInNetworkOrder) {
    const struct {
        std::uint8_t bytes[4];
        const char16_t* expected;
    } cases[] = {
        {{0, 0, 0, 0}, u"0.0.0.0"},
        {{127, 0, 0, 1}, u"127.0.0.1"},
        {{192, 168, 10, 254}, u"192.168.10.254"},
        {{255, 255, 255, 255}, u"255.255.255.255"},
    };
    for (const auto& c : cases) {
        AddressText text;
        EXPECT_EQ(formatIpv4Address(c.bytes, text), std::u16string(c.expected).size());
        EXPECT_EQ(std::u16string(text), c.expected);
    }
}

}  // namespace
}  // namespace ludra
