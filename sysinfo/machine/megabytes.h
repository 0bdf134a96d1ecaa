// Byte counts as the whole megabytes (2^20 bytes) a script reads, and any
// count in a 32-bit cell: a value beyond it reads 2147483647 rather than wrap.
#pragma once

#include <cstdint>

namespace ludra {

constexpr std::uint64_t kBytesPerMB = std::uint64_t{1} << 20;

inline std::int32_t clampedToInt32(std::uint64_t value) {
    return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(value);
}

// Whole MB, the part of a megabyte left over dropped.
inline std::int32_t megabytesOf(std::uint64_t bytes) {
    return clampedToInt32(bytes / kBytesPerMB);
}

}  // namespace ludra
