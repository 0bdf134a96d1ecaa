#include "glue/string_loading.h"

#include <algorithm>
#include <cstring>

#include "bridge/host_calls.h"
#include "glue/utf_buffers.h"
#include "platform/win_api.h"

namespace ludra {

std::int32_t loadStringChars(void* module, std::uint32_t number, char32_t* destination,
                             std::int32_t capacity) {
    if (module == nullptr || capacity < 1) return 0;  // a size of 0 asks Windows for a pointer
    capacity = std::min(capacity, kMostStringCapacity);

    char16_t units[kMostStringCapacity];

    const int delivered =
        LoadStringW(static_cast<HINSTANCE>(module), number, win::wide(units), capacity);
    // Most numbers a catalogue walk asks for are no string at all.
    if (delivered <= 0) return 0;
    const std::int32_t unitCount = std::clamp<std::int32_t>(delivered, 0, capacity - 1);
    const std::int32_t count = utf16ToUtf32(units, unitCount, destination, capacity);
    if (count == 0) return 0;
    // The host may answer a longer count than it wrote: the characters
    // behind the string must then read as zeros.
    std::fill(destination + count, destination + capacity, char32_t{0});

    // The host may rewrite the characters in place; an answer outside the
    // array would make later reads run past it, so it is bounded here.
    return std::clamp<std::int32_t>(host::adjustText(destination, capacity, count), 0, capacity);
}

std::int32_t loadStringText(void* module, std::uint32_t number, HostText& text) {
    // The record's characters are unaligned: load into an aligned array the
    // host may adjust in place, then copy the result into the record.
    char32_t characters[256];
    const std::int32_t count = loadStringChars(module, number, characters, text.capacity);
    if (count > 0) std::memcpy(characterBytes(text), characters, 4 * std::size_t(count));
    text.length = count;
    return count;
}

}  // namespace ludra
