#include "terminal_text.h"

#include <cstdio>

namespace ludra::tool {

std::string visibleText(std::string_view utf8, bool keepLineEnds) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // C1 controls are U+0080 to U+009F: C2 80 to C2 9F in UTF-8.
        const bool c1 = byte == 0xC2 && i + 1 < utf8.size() &&
                        static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        char shown[8];
        if (c1) {
            std::snprintf(shown, sizeof shown, "\\u%04x", static_cast<unsigned char>(utf8[i + 1]));
            out += shown;
            ++i;
        } else if (byte == '\n' && keepLineEnds) {
            out += '\n';
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(shown, sizeof shown, "\\x%02x", byte);
            out += shown;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

}  // namespace ludra::tool
