#include "glue/host_text.h"

#include <algorithm>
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
    std::int32_t unitCount = 0;
    if (units != nullptr) {
        while (units[unitCount] != 0) ++unitCount;
    }
    // Converting the whole text, not just capacity units, keeps the cut at a
    // code point: a pair split by the capacity still yields its character.
    const Utf32Buffer codePoints(units, unitCount);
    const std::int32_t length = std::min<std::int32_t>(codePoints.count(), std::int32_t{capacity});
    if (length > 0)
        std::memcpy(characterBytes(text), codePoints.codePoints(), 4 * std::size_t(length));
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
