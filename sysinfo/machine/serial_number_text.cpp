/*
 * Turns the serial into text four bits at a time, highest first, keeping leading zeros.
 */
#include "sysinfo/machine/serial_number_text.h"

namespace ludra {

void formatSerialNumber(std::uint32_t serial, char16_t* text) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::size_t at = 0;
    for (int shift = 28; shift >= 0; shift -= 4) {
        text[at++] = kDigits[(serial >> shift) & 0xF];
        // Shift 16 has just written the fourth digit.
        if (shift == 16) text[at++] = u'-';
    }
    text[at] = 0;
}

}  // namespace ludra
