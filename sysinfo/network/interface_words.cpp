#include "sysinfo/network/interface_words.h"

#include <iterator>

#include "sysinfo/decimal_format.h"

namespace ludra {
namespace {

void copyWord(const char16_t* from, InterfaceWord& word) {
    std::size_t i = 0;
    for (; from[i] != 0 && i < kInterfaceWordUnits; ++i) word[i] = from[i];
    word[i] = 0;
}

void numberWord(std::uint32_t number, InterfaceWord& word) {
    char16_t digits[kDecimal64Room];
    formatDecimalUnsigned(number, digits);
    copyWord(digits, word);
}

}  // namespace

void interfaceTypeWord(std::uint32_t type, InterfaceWord& word) {
    static constexpr struct {
        std::uint32_t type;
        const char16_t* word;
    } kTypes[] = {
        {6, u"Ethernet"}, {71, u"Wi-Fi"}, {24, u"Loopback"}, {131, u"Tunnel"}, {23, u"PPP"},
    };
    for (const auto& known : kTypes) {
        if (known.type == type) return copyWord(known.word, word);
    }
    numberWord(type, word);
}

void operationalStatusWord(std::uint32_t status, InterfaceWord& word) {
    static constexpr const char16_t* kStatuses[] = {
        u"Up", u"Down", u"Testing", u"Unknown", u"Dormant", u"NotPresent", u"LowerLayerDown",
    };
    if (status >= 1 && status <= std::size(kStatuses)) return copyWord(kStatuses[status - 1], word);
    numberWord(status, word);
}

std::size_t formatHardwareAddress(const std::uint8_t* bytes, std::size_t length,
                                  HardwareAddressText& text) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    if (length > 32) length = 32;
    std::size_t at = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (i != 0) text[at++] = u'-';
        text[at++] = kDigits[bytes[i] >> 4];
        text[at++] = kDigits[bytes[i] & 0xF];
    }
    text[at] = 0;
    return at;
}

}  // namespace ludra
