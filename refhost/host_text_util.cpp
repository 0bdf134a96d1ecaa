// Text conversions and printable forms used by the reference host's log,
// its snapshots and the list printer.
#include <cstdio>
#include <cstring>

#include "refhost/host_state.h"

namespace ludra::refhost {
namespace {

// Converts text between UTF-8 and UTF-32 and builds the printable forms of cells, service calls
// and quoted strings. Both conversions put U+FFFD where the input cannot be represented, so
// neither reports an error to its caller. The printing functions return UTF-8 and pass their
// UTF-32 content through toUtf8, so its replacement rule holds for them too. Nothing here keeps
// state between calls.
constexpr char32_t kReplacement = 0xFFFD;

// Continuation bytes have the top bits 10, that is 0x80 to 0xBF; the mask drops the six payload
// bits before comparing.
bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

// Decodes one sequence a turn: the lead byte gives the number of continuation bytes and the top
// payload bits, and each continuation byte adds six more. E2 82 AC starts with c = 2, becomes 0x82
// and then 0x20AC.
std::u32string fromUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07u;
        } else {
            // A stray continuation byte or a lead of 0xF8 and above costs one replacement and one
            // byte, so decoding picks up again at the next byte.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // This check keeps the reads below inside the text. A sequence that would run past the end
        // gives one replacement and ends the conversion.
        if (i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(kReplacement);
            break;
        }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if (!isContinuation(byte)) {
                valid = false;
                break;
            }
            c = (c << 6) | (byte & 0x3Fu);
        }
        if (!valid) {
            out.push_back(kReplacement);
            // Only the lead byte is skipped, because the byte that broke the sequence may itself
            // start a character: C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        // Surrogates and values above 0x10FFFF have no UTF-8 form. The loop variable is a copy, so
        // the replacement goes through the branches below and comes out as EF BF BD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool NestedList::operator==(const NestedList& other) const {
    // A missing list equals only another missing list, never an empty one; this also keeps the
    // dereference below away from null.
    if (list == nullptr || other.list == nullptr) return list == other.list;
    return *list == *other.list;
}

std::string printCell(const Cell& cell) {
    // The case numbers are the positions of the alternatives in Cell, not the contract's type
    // codes, so reordering the variant means renumbering them here. Position 0, the empty cell,
    // falls to the default.
    switch (cell.index()) {
        case 1: return toUtf8(std::get<std::u32string>(cell));
        case 2: return std::get<bool>(cell) ? "true" : "false";
        case 3: return std::to_string(std::get<std::int32_t>(cell));
        case 4: {
            const auto& nested = std::get<NestedList>(cell).list;
            if (nested == nullptr) return "<no list>";
            return "<list " + std::to_string(nested->rows.size()) + " x " +
                   std::to_string(nested->columns.size()) + ">";
        }
        default: return "";
    }
}

std::string ServiceCall::text() const {
    std::string out = service;
    for (const auto& arg : args) out += " " + arg;
    if (!result.empty()) out += " -> " + result;
    return out;
}

// Reads exactly `count` characters without looking for a terminator, so the caller must know that
// many are there. A zero or negative count gives an empty text.
std::u32string readHostText(const HostText& text, std::int32_t count) {
    std::u32string out;
    for (std::int32_t i = 0; i < count; ++i) {
        out.push_back(contract::textCharacter(&text, static_cast<std::size_t>(i)));
    }
    return out;
}

std::string quoted(std::u32string_view text) {
    std::string out = "\"";
    for (char32_t c : text) {
        if (c == U'"' || c == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char escaped[8];
            // The longest result is four characters and the terminator, as in \x1f, which fits the
            // eight bytes.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += toUtf8(std::u32string_view(&c, 1));
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace ludra::refhost
