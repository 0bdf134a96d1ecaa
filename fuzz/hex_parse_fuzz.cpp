// $hextodec's parsing against a reference written here from its rules: white
// space, one sign, an optional 0x, hex digits up to the first other unit,
// saturation at 0xFFFFFFFF, negation modulo 2^32.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sysinfo/numbers/hex_conversion.h"

namespace {

int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

std::uint32_t referenceParse(const std::vector<char16_t>& text) {
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return k < text.size() ? text[k] : char16_t{0}; };
    while (at(i) == u' ' || at(i) == u'\t' || at(i) == u'\r' || at(i) == u'\n' || at(i) == u'\v' ||
           at(i) == u'\f') {
        ++i;
    }
    bool negative = false;
    if (at(i) == u'+' || at(i) == u'-') negative = at(i++) == u'-';
    if (at(i) == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X') && digitValue(at(i + 2)) >= 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; digitValue(at(i)) >= 0; ++i) {
        value = value * 16 + std::uint64_t(digitValue(at(i)));
        if (value > 0xFFFFFFFFull) overflow = true, value = 0x100000000ull;
    }
    if (overflow) return 0xFFFFFFFFu;
    const auto result = static_cast<std::uint32_t>(value);
    return negative ? 0u - result : result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes below 0x80 stand for themselves, so the fuzzer finds digits,
    // signs and prefixes quickly; pairs of other bytes make wider units.
    std::vector<char16_t> text;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < 0x80 || i + 1 == size) {
            text.push_back(data[i]);
        } else {
            text.push_back(char16_t((data[i] << 8) | data[i + 1]));
            ++i;
        }
    }
    const auto end = std::find(text.begin(), text.end(), char16_t{0});
    text.erase(end, text.end());
    std::vector<char16_t> terminated(text);
    terminated.push_back(0);
    if (ludra::parseHex32(terminated.data()) != referenceParse(text)) std::abort();
    return 0;
}
