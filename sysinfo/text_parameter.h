// A script's text argument, read once and given as the UTF-16 Windows wants,
// with what a function must know before it hands the text on: a host text
// holds at most 255 characters, so one that fills them may be a longer text
// cut, and a U+0000 inside would end the text early for Windows.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"
#include "glue/host_text.h"
#include "glue/utf_buffers.h"
#include "glue/value_handle.h"

namespace ludra {

// The characters a host text gives the library at most.
inline constexpr std::uint8_t kHostTextCharacters = 255;

// Reads `Capacity` characters at most; at two units a character the text
// stays in the conversion buffer's own room, so reading allocates nothing.
template <std::uint8_t Capacity = kHostTextCharacters>
class TextArgument {
public:
    explicit TextArgument(const ParamRecord& param) : units_(readInto(param, text_)) {}

    const char16_t* units() const { return units_.units(); }  // zero-terminated
    std::int32_t unitCount() const { return units_.count(); }
    std::int32_t characters() const { return text_->length; }  // bounded by GetText
    // It fills all the room: it may be a longer text, cut.
    bool mayBeCut() const { return characters() == Capacity; }
    bool holdsNul() const {
        for (std::int32_t i = 0; i < unitCount(); ++i) {
            if (units()[i] == 0) return true;
        }
        return false;
    }

private:
    static HostText& readInto(const ParamRecord& param, HostTextBuffer<Capacity>& text) {
        initText(text);
        const ValueHandle value(param.value);
        value.GetText(*text);
        value.NoteTextRead();
        return *text;
    }

    HostTextBuffer<Capacity> text_;
    Utf16Buffer units_;
};

}  // namespace ludra
