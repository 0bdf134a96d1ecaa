// How much a count grew between two samples, and a share of processor time in
// the hundredths of a percent every function that measures CPU use answers
// in: the one arithmetic of those figures, so that they agree.
#pragma once

#include <cmath>
#include <cstdint>

namespace ludra {

inline constexpr std::int32_t kWholeShare = 10000;  // hundredths of a percent

// What grew from one count to a later one; a count that went back (an answer
// not to be trusted) grew by nothing.
inline std::uint64_t growth(std::uint64_t earlier, std::uint64_t later) {
    return later > earlier ? later - earlier : 0;
}
inline std::uint64_t growth(std::int64_t earlier, std::int64_t later) {
    return later > earlier ? static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier)
                           : 0;
}

inline std::uint64_t sumWithoutWrap(std::uint64_t a, std::uint64_t b) {
    return a > ~std::uint64_t{0} - b ? ~std::uint64_t{0} : a + b;
}

// `part` of `whole` in hundredths of a percent, rounded, at most 10000; 0 for
// a whole of nothing.
inline std::int32_t hundredths(double part, double whole) {
    if (!(whole > 0) || !(part > 0)) return 0;
    const double share = std::round(part / whole * kWholeShare);
    return share >= kWholeShare ? kWholeShare : static_cast<std::int32_t>(share);
}

}  // namespace ludra
