#include "glue/host_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "glue/utf_buffers.h"

namespace ludra {

HostText& initText(HostText& text, std::uint8_t capacity) {
    text.capacity = capacity;
    text.kind = kHostTextKind;
    text.length = 0;
    return text;
}

HostText& assignUtf16(HostText& text, std::uint8_t capacity, const char16_t* units) {
    text.capacity = capacity;
    text.kind = kHostTextKind;
    // The record keeps at most `capacity` code points, and each takes at most
    // two units: only that many units are looked at and converted, into room
    // on the stack, so that no text, however long, needs the heap. The
    // conversion takes a pair whole, so a pair split by the capacity still
    // yields its character.
    const std::int32_t mostUnits = 2 * std::int32_t{capacity};
    std::int32_t unitCount = 0;
    if (units != nullptr) {
        while (unitCount < mostUnits && units[unitCount] != 0) ++unitCount;
    }
    char32_t codePoints[255];
    const std::int32_t length = utf16ToUtf32(units, unitCount, codePoints, capacity);
    if (length > 0) std::memcpy(characterBytes(text), codePoints, 4 * std::size_t(length));
    text.length = length;
    return text;
}

void appendText(HostText& destination, const HostText& source) {
    const std::int32_t length = destination.length;
    std::int32_t n = source.length;
    if (length + std::int64_t{n} > destination.capacity) n = destination.capacity - length;
    if (n <= 0) return;
    std::memmove(characterBytes(destination) + 4 * std::size_t(length), characterBytes(source),
                 4 * std::size_t(n));
    destination.length = length + n;
}

unsigned char* terminateText(HostText& text) {
    setCharacterAt(text, std::size_t(text.length), 0);
    return characterBytes(text);
}

void boundTextLength(HostText& text) {
    const std::int32_t length = text.length;
    text.length = std::clamp<std::int32_t>(length, 0, text.capacity);
}

}  // namespace ludra
