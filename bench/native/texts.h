// The texts the conversion benchmarks convert, and the plain widening they
// are held against.
#pragma once

#include <cstdint>
#include <string>

namespace ludra::bench {

// Without surrogates, as process, module and service names are.
inline std::u16string plainText(std::size_t units) {
    std::u16string text;
    while (text.size() < units) text += u"C:\\Windows\\System32\\svchost.exe ";
    text.resize(units);
    return text;
}

// A surrogate pair every 9 units.
inline std::u16string mixedText(std::size_t units) {
    std::u16string text;
    while (text.size() + 2 <= units) {
        text += u"Process";
        text.push_back(0xD83D);
        text.push_back(0xDE00);
    }
    text.resize(units, u'x');
    if (text.size() >= 2 && text[text.size() - 1] == 0xD83D) text.back() = u'x';
    return text;
}

// The ceiling the conversion is held against: the same widening of every
// unit with nothing to test, compiled with the same compiler and flags (so
// vectorised the same way). A memcpy of as many 32-bit units is no such
// ceiling: the C library picks its copy for the CPU at run time (wider
// vectors, string instructions), and its speed depends on where the two
// buffers lie relative to each other (up to 2.7 times slower here when the
// destination starts 4 to 16 bytes past the source modulo 4 KiB).
//
// noipa: not specialised for the one count the benchmarks pass (the compiler
// would otherwise clone it for 255 units), as the library's conversion is not.
[[gnu::noipa]] inline void widenEveryUnit(const char16_t* units, std::int32_t count,
                                          char32_t* destination) {
    for (std::int32_t i = 0; i < count; ++i) destination[i] = units[i];
}

// Source and destination at fixed 64-byte boundaries, so that neither side's
// speed depends on where the stack or the heap happened to put them.
struct alignas(64) TextBuffers {
    char16_t source[256];
    alignas(64) char32_t destination[256];
};

}  // namespace ludra::bench
