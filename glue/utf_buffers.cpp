#include "glue/utf_buffers.h"

#include <cstring>

#include "glue/host_text.h"

namespace ludra {
namespace {

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Stores one unit, growing the buffer by 1024 units when its room is used up.
void storeUnit(Utf16Buffer& buffer, std::int32_t& room, char16_t unit) {
    if (buffer.count == room) {
        const std::int32_t grown = room + kInlineUnits;
        auto* block = new char16_t[std::size_t(grown)];
        std::memcpy(block, buffer.units, sizeof(char16_t) * std::size_t(buffer.count));
        if (buffer.onHeap) delete[] buffer.units;
        buffer.units = block;
        buffer.onHeap = true;
        room = grown;
    }
    buffer.units[buffer.count++] = unit;
}

}  // namespace

std::int32_t utf16ToUtf32(const char16_t* units, std::int32_t count, char32_t* destination,
                          std::int32_t room) {
    std::int32_t written = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (!isSurrogate(unit)) {
            if (written == room) break;
            destination[written++] = unit;
            continue;
        }
        if (i + 1 == count || !isHighSurrogate(unit) || !isLowSurrogate(units[i + 1]) ||
            written == room) {
            break;
        }
        const char16_t low = units[++i];
        destination[written++] = 0x10000 + ((char32_t(unit) & 0x3FF) << 10) + (char32_t(low) & 0x3FF);
    }
    return written;
}

std::int32_t utf32ToUtf16(const char32_t* codePoints, std::int32_t count, Utf16Buffer& buffer,
                          std::int32_t room) {
    buffer.count = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const char32_t c = codePoints[i];
        if (c < 0x10000) {
            storeUnit(buffer, room, char16_t(c));
        } else if (c <= 0x10FFFF) {
            storeUnit(buffer, room, char16_t(0xD800 + ((c - 0x10000) >> 10)));
            storeUnit(buffer, room, char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            storeUnit(buffer, room, char16_t(0x0001));
        }
    }
    return buffer.count;
}

Utf16Buffer::Utf16Buffer() : units(inlineUnits), count(0), onHeap(false) {}

Utf16Buffer::Utf16Buffer(HostText& text) : Utf16Buffer() {
    boundTextLength(text);
    terminateText(text);
    // The characters sit unaligned in the record: take them out as bytes.
    char32_t codePoints[256];
    const std::int32_t withTerminator = text.length + 1;
    std::memcpy(codePoints, characterBytes(text), 4 * std::size_t(withTerminator));
    utf32ToUtf16(codePoints, withTerminator, *this, kInlineUnits);
    --count;
}

Utf16Buffer::~Utf16Buffer() {
    if (onHeap) delete[] units;
}

Utf32Buffer::Utf32Buffer(const char16_t* units, std::int32_t unitCount)
    : codePoints(nullptr), count(0), onHeap(false) {
    if (unitCount <= 0) return;
    if (unitCount <= kInlineUnits) {
        codePoints = inlineCodePoints;
    } else {
        codePoints = new char32_t[std::size_t(unitCount)];
        onHeap = true;
    }
    count = utf16ToUtf32(units, unitCount, codePoints, unitCount);
}

Utf32Buffer::~Utf32Buffer() {
    if (onHeap) delete[] codePoints;
}

}  // namespace ludra
