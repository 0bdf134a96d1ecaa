#include "sysinfo/processes/sid_text.h"

#include <cstring>

#include "sysinfo/decimal_format.h"

namespace ludra {
namespace {

std::int32_t appendDecimal(std::uint64_t value, char16_t* at) {
    return static_cast<std::int32_t>(formatDecimalUnsigned(value, at));
}

// An authority of 2^32 or more is written in hexadecimal, as Windows does.
std::int32_t appendAuthority(std::uint64_t authority, char16_t* at) {
    if (authority < (std::uint64_t{1} << 32)) return appendDecimal(authority, at);
    constexpr char16_t kHex[] = u"0123456789ABCDEF";
    at[0] = u'0';
    at[1] = u'x';
    for (int i = 0; i < 12; ++i) at[2 + i] = kHex[(authority >> (4 * (11 - i))) & 0xF];
    return 14;
}

}  // namespace

std::int32_t formatSidText(const unsigned char* sid, std::size_t bytes, char16_t* text) {
    std::int32_t at = 0;
    text[at++] = u'S';
    text[at++] = u'-';
    at += appendDecimal(sid[0], text + at);
    text[at++] = u'-';
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i) authority = (authority << 8) | sid[i];  // big-endian
    at += appendAuthority(authority, text + at);
    const std::size_t subAuthorities = (bytes - 8) / 4;
    for (std::size_t k = 0; k < subAuthorities && k < 15; ++k) {
        std::uint32_t sub = 0;
        std::memcpy(&sub, sid + 8 + 4 * k, sizeof sub);  // little-endian, as Windows keeps it
        text[at++] = u'-';
        at += appendDecimal(sub, text + at);
    }
    return at;
}

}  // namespace ludra
