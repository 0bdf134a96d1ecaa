// Texts Windows hands back as pointers into a block it filled.
#pragma once

#include <cstddef>

#include "platform/win_api.h"

namespace ludra {

// The zero-terminated text `text` points to, when it starts inside the
// `size` bytes at `block` and ends there; else an empty text (also for a
// null pointer). Nothing outside the block is ever read.
const char16_t* textInBlock(const void* block, std::size_t size, const WCHAR* text);

}  // namespace ludra
