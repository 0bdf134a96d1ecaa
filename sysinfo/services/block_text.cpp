#include "sysinfo/services/block_text.h"

#include <cstdint>
#include <cstring>

namespace ludra {

bool holdsText(const void* block, std::size_t size, const void* text) {
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t end = start + size;
    if (text == nullptr || address < start || address >= end || address % 2 != 0) return false;
    const auto* const bytes = static_cast<const unsigned char*>(block);
    for (std::uintptr_t at = address; at + 2 <= end; at += 2) {
        char16_t unit;
        std::memcpy(&unit, bytes + (at - start), sizeof unit);
        if (unit == 0) return true;
    }
    return false;
}

const char16_t* textInBlock(const void* block, std::size_t size, const WCHAR* text) {
    static constexpr char16_t kNoText[] = u"";
    return holdsText(block, size, text) ? win::utf16(text) : kNoText;
}

}  // namespace ludra
