// Texts Windows hands back as pointers into a block it filled (the names of
// an enumeration's entries, the strings of a service's configuration): read
// only where they lie wholly inside the block.
#pragma once

#include <cstddef>

#include "platform/win_api.h"

namespace ludra {

// True when `text` points at a zero-terminated UTF-16 text that starts and
// ends inside the `size` bytes at `block`, at an even address. Nothing
// outside the block is ever read.
bool holdsText(const void* block, std::size_t size, const void* text);

// The text `text` points to when the block holds it, else an empty text
// (also for a null pointer, as Windows gives for a text it has not).
const char16_t* textInBlock(const void* block, std::size_t size, const WCHAR* text);

}  // namespace ludra
