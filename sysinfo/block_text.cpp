#include "sysinfo/block_text.h"

#include <cstdint>

namespace ludra {

const char16_t* textInBlock(const void* block, std::size_t size, const WCHAR* text) {
    static constexpr char16_t kNoText[] = u"";
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t end = start + size;
    if (text == nullptr || address < start || address >= end || address % 2 != 0) return kNoText;
    const char16_t* units = win::utf16(text);
    for (std::uintptr_t at = address; at + 2 <= end; at += 2, ++units) {
        if (*units == 0) return win::utf16(text);
    }
    return kNoText;
}

}  // namespace ludra
