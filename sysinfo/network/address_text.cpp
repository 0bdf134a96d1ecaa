#include "sysinfo/network/address_text.h"

#include "sysinfo/decimal_format.h"

namespace ludra {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789abcdef";

// Appends text to a buffer whose room the callers' bound guarantees.
class TextOut {
public:
    explicit TextOut(AddressText& text) : text_(text) {}

    void unit(char16_t c) { text_[length_++] = c; }
    void decimal(std::uint32_t value) {
        char16_t digits[kDecimal64Room];
        const std::size_t count = formatDecimalUnsigned(value, digits);
        for (std::size_t i = 0; i < count; ++i) unit(digits[i]);
    }
    void hex(std::uint16_t group) {
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (group >> shift) & 0xF;
            if (digit == 0 && !started && shift != 0) continue;
            started = true;
            unit(kHexDigits[digit]);
        }
    }
    void dotted(const std::uint8_t* bytes) {
        for (int i = 0; i < 4; ++i) {
            if (i > 0) unit(u'.');
            decimal(bytes[i]);
        }
    }
    std::size_t finish() {
        text_[length_] = 0;
        return length_;
    }

private:
    AddressText& text_;
    std::size_t length_ = 0;
};

// Whether the last 32 bits are written as an IPv4 address, from the first
// six groups and the seventh.
bool endsInIpv4(const std::uint16_t (&groups)[8]) {
    const auto zeroUpTo = [&groups](int end) {
        for (int i = 0; i < end; ++i) {
            if (groups[i] != 0) return false;
        }
        return true;
    };
    const bool isatap = groups[5] == 0x5EFE && (groups[4] == 0 || groups[4] == 0x0200);
    if (isatap) return true;
    if (groups[6] == 0) return false;
    const bool compatible = zeroUpTo(6);
    const bool mapped = zeroUpTo(5) && groups[5] == 0xFFFF;
    const bool translated = zeroUpTo(4) && groups[4] == 0xFFFF && groups[5] == 0;
    return compatible || mapped || translated;
}

}  // namespace

std::size_t formatIpv4Address(const std::uint8_t (&bytes)[4], AddressText& text) {
    TextOut out(text);
    out.dotted(bytes);
    return out.finish();
}

std::size_t formatIpv6Address(const std::uint8_t (&bytes)[16], std::uint32_t scopeId,
                              AddressText& text) {
    std::uint16_t groups[8];
    for (int i = 0; i < 8; ++i) {
        groups[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    const bool ipv4Tail = endsInIpv4(groups);
    const int hexGroups = ipv4Tail ? 6 : 8;

    // The longest run of two or more zero groups; the first of equal runs.
    int runStart = -1;
    int runLength = 1;
    for (int i = 0; i < hexGroups;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < hexGroups && groups[end] == 0) ++end;
        if (end - i > runLength) {
            runStart = i;
            runLength = end - i;
        }
        i = end;
    }

    TextOut out(text);
    for (int i = 0; i < hexGroups; ++i) {
        if (i == runStart) {
            out.unit(u':');
            out.unit(u':');
            i += runLength - 1;
            continue;
        }
        if (i > 0 && i != runStart + runLength) out.unit(u':');
        out.hex(groups[i]);
    }
    if (ipv4Tail) {
        if (runStart + runLength != hexGroups) out.unit(u':');
        out.dotted(bytes + 12);
    }
    if (scopeId != 0) {
        out.unit(u'%');
        out.decimal(scopeId);
    }
    return out.finish();
}

}  // namespace ludra
