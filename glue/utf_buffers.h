// Conversion between Windows UTF-16 and the host's 32-bit code points, and the
// two buffers the conversions work in. Each buffer keeps 1024 units or code
// points inside itself and uses the heap only beyond that, so ordinary texts
// convert without allocating. The conversions themselves never fail: a
// malformed surrogate cuts the text before it (or, where asked, becomes
// U+FFFD), and a code point above U+10FFFF becomes the single unit 0x0001.
// Only a heap block can be missing: the buffer then says so (failed()) and
// holds what fitted before, never more; nothing throws.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

namespace ludra {

constexpr std::int32_t kInlineUnits = 1024;

// Converts up to `count` units into at most `room` code points; returns the
// number written. Stops at a lone or reversed surrogate, dropping it and
// everything after it.
std::int32_t utf16ToUtf32(const char16_t* units, std::int32_t count, char32_t* destination,
                          std::int32_t room);

// The same, but a lone or reversed surrogate becomes U+FFFD, one for each
// malformed unit, and the text goes on: for the texts a listing gives whole
// (a command line, a path), where nothing may be hidden behind such a unit.
std::int32_t utf16ToUtf32Replacing(const char16_t* units, std::int32_t count, char32_t* destination,
                                   std::int32_t room);

class Utf16Buffer;

// Converts `count` code points into the buffer, whose units hold `room`
// units to begin with; grows the buffer by 1024 units at a time. Returns the
// units written, also left in the buffer's count; when a growth finds no
// memory, the units stored before it (and failed() set).
std::int32_t utf32ToUtf16(const char32_t* codePoints, std::int32_t count, Utf16Buffer& buffer,
                          std::int32_t room);

// The UTF-16 form of a HostText, zero-terminated, for Windows calls.
class Utf16Buffer {
public:
    // An empty buffer on its inline room, for utf32ToUtf16.
    Utf16Buffer();
    // Terminates the text (writes its reserved character) and converts it.
    explicit Utf16Buffer(HostText& text);
    ~Utf16Buffer();
    Utf16Buffer(const Utf16Buffer&) = delete;
    Utf16Buffer& operator=(const Utf16Buffer&) = delete;

    const char16_t* units() const { return units_; }
    std::int32_t count() const { return count_; }  // units, not counting the terminating zero
    bool onHeap() const { return units_ != inlineUnits_; }
    // True when the last conversion into the buffer lost units for want of memory.
    bool failed() const { return failed_; }

private:
    friend std::int32_t utf32ToUtf16(const char32_t* codePoints, std::int32_t count,
                                     Utf16Buffer& buffer, std::int32_t room);
    void store(char16_t unit, std::int32_t& room);
    bool grow(std::int32_t& room);

    char16_t* units_;
    std::int32_t count_;
    bool failed_;
    char16_t inlineUnits_[kInlineUnits];
};

// The code points of a UTF-16 text.
class Utf32Buffer {
public:
    Utf32Buffer(const char16_t* units, std::int32_t unitCount);
    ~Utf32Buffer();
    Utf32Buffer(const Utf32Buffer&) = delete;
    Utf32Buffer& operator=(const Utf32Buffer&) = delete;

    const char32_t* codePoints() const { return codePoints_; }  // null when empty
    std::int32_t count() const { return count_; }
    bool onHeap() const { return codePoints_ != nullptr && codePoints_ != inlineCodePoints_; }
    // True when the text needed a heap block that could not be had: the
    // buffer then holds nothing (count 0).
    bool failed() const { return failed_; }

private:
    char32_t* codePoints_;
    std::int32_t count_;
    bool failed_;
    char32_t inlineCodePoints_[kInlineUnits];
};

}  // namespace ludra
