#include "glue/utf_buffers.h"

#include <algorithm>
#include <cstring>

#include "glue/heap_block.h"
#include "glue/host_text.h"

namespace ludra {
namespace {

bool isSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Most texts have no surrogates at all. Their units are taken a block at a
// time: the block is tested four units to a 64-bit word, and widened through
// local copies (which nothing else can alias, so the compiler widens it with
// vector instructions), without a branch per unit.
constexpr std::int32_t kBlock = 16;

// True when one of the four 16-bit units in `word` is a surrogate
// (0xD800..0xDFFF): the units' top five bits are 11011 exactly where the
// masked word's 16-bit lane becomes zero.
bool holdsSurrogate(std::uint64_t word) {
    constexpr std::uint64_t kTopBits = 0xF800F800F800F800u;
    constexpr std::uint64_t kSurrogateBits = 0xD800D800D800D800u;
    constexpr std::uint64_t kLaneOnes = 0x0001000100010001u;
    constexpr std::uint64_t kLaneHighBits = 0x8000800080008000u;
    const std::uint64_t lanes = (word & kTopBits) ^ kSurrogateBits;  // zero lane: a surrogate
    return ((lanes - kLaneOnes) & ~lanes & kLaneHighBits) != 0;
}

// Widens the block at `units` into `destination`; false, writing nothing,
// when the block holds a surrogate.
bool widenBlockWithoutSurrogates(const char16_t* units, char32_t* destination) {
    std::uint64_t words[kBlock / 4];
    std::memcpy(words, units, sizeof words);
    bool surrogate = false;
    for (const std::uint64_t word : words) surrogate |= holdsSurrogate(word);
    if (surrogate) return false;
    std::uint16_t block[kBlock];
    std::memcpy(block, units, sizeof block);
    char32_t wide[kBlock];
    for (std::int32_t k = 0; k < kBlock; ++k) wide[k] = block[k];
    std::memcpy(destination, wide, sizeof wide);
    return true;
}

}  // namespace

// Moves the buffer to a heap block 1024 units larger than its room; false,
// with the buffer as it was, when the block cannot be had. Kept out of store,
// so that storing a unit is the few instructions it needs.
[[gnu::noinline]] bool Utf16Buffer::grow(std::int32_t& room) {
    const std::int32_t grown = room + kInlineUnits;
    auto* block = allocateArray<char16_t>(std::size_t(grown));
    if (block == nullptr) {
        failed_ = true;
        return false;
    }
    std::memcpy(block, units_, sizeof(char16_t) * std::size_t(count_));
    if (onHeap()) freeBlock(units_);
    units_ = block;
    room = grown;
    return true;
}

// Stores one unit, growing the buffer by 1024 units when its room is used
// up; a unit that finds no room is dropped, and so is every later one.
inline void Utf16Buffer::store(char16_t unit, std::int32_t& room) {
    if (count_ == room && (failed_ || !grow(room))) return;
    units_[count_++] = unit;
}

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// What a malformed surrogate (a lone one, or a low one first) does: ends the
// text before it, or becomes U+FFFD, one for each malformed unit.
enum class Malformed { Cuts, Replaced };

template <Malformed kMalformed>
std::int32_t convertUtf16(const char16_t* units, std::int32_t count, char32_t* destination,
                          std::int32_t room) {
    std::int32_t i = 0;
    std::int32_t written = 0;
    while (i < count) {
        if (count - i >= kBlock && room - written >= kBlock &&
            widenBlockWithoutSurrogates(units + i, destination + written)) {
            i += kBlock;
            written += kBlock;
            continue;
        }
        // Unit by unit up to the end of this block, so that a text with
        // surrogates here and there is not tested block by block at every unit.
        const std::int32_t blockEnd = std::min(count, i + kBlock);
        while (i < blockEnd) {
            const char16_t unit = units[i];
            if (!isSurrogate(unit)) {
                if (written == room) return written;
                destination[written++] = unit;
                ++i;
                continue;
            }
            if (written == room) return written;
            if (i + 1 == count || !isHighSurrogate(unit) || !isLowSurrogate(units[i + 1])) {
                if constexpr (kMalformed == Malformed::Cuts) return written;
                destination[written++] = kReplacementCharacter;
                ++i;
                continue;
            }
            const char16_t low = units[i + 1];
            destination[written++] =
                0x10000 + ((char32_t(unit) & 0x3FF) << 10) + (char32_t(low) & 0x3FF);
            i += 2;
        }
    }
    return written;
}

}  // namespace

std::int32_t utf16ToUtf32(const char16_t* units, std::int32_t count, char32_t* destination,
                          std::int32_t room) {
    return convertUtf16<Malformed::Cuts>(units, count, destination, room);
}

std::int32_t utf16ToUtf32Replacing(const char16_t* units, std::int32_t count, char32_t* destination,
                                   std::int32_t room) {
    return convertUtf16<Malformed::Replaced>(units, count, destination, room);
}

std::int32_t utf32ToUtf16(const char32_t* codePoints, std::int32_t count, Utf16Buffer& buffer,
                          std::int32_t room) {
    buffer.count_ = 0;
    buffer.failed_ = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const char32_t c = codePoints[i];
        if (c < 0x10000) {
            buffer.store(char16_t(c), room);
        } else if (c <= 0x10FFFF) {
            buffer.store(char16_t(0xD800 + ((c - 0x10000) >> 10)), room);
            buffer.store(char16_t(0xDC00 + (c & 0x3FF)), room);
        } else {
            buffer.store(char16_t(0x0001), room);
        }
    }
    return buffer.count_;
}

Utf16Buffer::Utf16Buffer() : units_(inlineUnits_), count_(0), failed_(false) {}

Utf16Buffer::Utf16Buffer(HostText& text) : Utf16Buffer() {
    boundTextLength(text);
    terminateText(text);
    // The characters sit unaligned in the record: take them out as bytes.
    char32_t codePoints[256];
    const std::int32_t withTerminator = text.length + 1;
    std::memcpy(codePoints, characterBytes(text), 4 * std::size_t(withTerminator));
    utf32ToUtf16(codePoints, withTerminator, *this, kInlineUnits);
    --count_;
}

Utf16Buffer::~Utf16Buffer() {
    if (onHeap()) freeBlock(units_);
}

Utf32Buffer::Utf32Buffer(const char16_t* units, std::int32_t unitCount)
    : codePoints_(nullptr), count_(0), failed_(false) {
    if (unitCount <= 0) return;
    codePoints_ = unitCount <= kInlineUnits ? inlineCodePoints_
                                            : allocateArray<char32_t>(std::size_t(unitCount));
    if (codePoints_ == nullptr) {
        failed_ = true;
        return;
    }
    count_ = utf16ToUtf32(units, unitCount, codePoints_, unitCount);
}

Utf32Buffer::~Utf32Buffer() {
    if (onHeap()) freeBlock(codePoints_);
}

}  // namespace ludra
