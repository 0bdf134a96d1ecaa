// The figures the process listings write: a 32-bit integer cell holds at
// most 2147483647, and a figure beyond it reads that rather than wrapping.
#pragma once

#include <cstdint>

namespace ludra {

constexpr std::int32_t kMostFigure = 2'147'483'647;
constexpr std::int64_t kTicksPerMillisecond = 10'000;  // of Windows' 100 ns units

inline std::int32_t capped(std::uint64_t value) {
    return value > std::uint64_t{kMostFigure} ? kMostFigure : static_cast<std::int32_t>(value);
}
// Whole milliseconds of a time in 100 ns units; 0 for a negative one.
inline std::int32_t cappedTime(std::int64_t ticks) {
    return ticks <= 0 ? 0 : capped(static_cast<std::uint64_t>(ticks / kTicksPerMillisecond));
}
inline std::int32_t kilobytes(std::uint64_t bytes) {
    return capped(bytes / 1024);
}

}  // namespace ludra
