// Loading the library's own string-table resources as 32-bit characters,
// passed through the host's AdjustText.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

namespace ludra {

// Every caller loads into a HostText (capacity at most 255) or an array of
// 256 characters, so a string is never longer than this.
constexpr std::int32_t kMostStringCapacity = 256;

// Loads string `number` of `module` into `destination` (room for `capacity`
// characters, taken as 256 when larger), Windows cutting it to capacity - 1
// units. Returns the count
// the host's AdjustText settled on, bounded to 0..capacity; 0 for a missing
// string or module, in which case the host is not called.
std::int32_t loadStringChars(void* module, std::uint32_t number, char32_t* destination,
                             std::int32_t capacity);

// loadStringChars into the text's characters with its capacity; the count
// becomes the text's length and is returned.
std::int32_t loadStringText(void* module, std::uint32_t number, HostText& text);

}  // namespace ludra
