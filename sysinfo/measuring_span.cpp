#include "sysinfo/measuring_span.h"

#include <cmath>

namespace ludra {

SampleMoment SampleMoment::now() {
    // Windows XP and later never fail these two.
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return {counter.QuadPart, frequency.QuadPart};
}

double SampleMoment::secondsSince(const SampleMoment& earlier) const {
    if (perSecond <= 0 || counter <= earlier.counter) return 0;
    return (static_cast<double>(counter) - static_cast<double>(earlier.counter)) /
           static_cast<double>(perSecond);
}

bool intervalAccepted(std::int32_t intervalMs) {
    return intervalMs == 0 ||
           (intervalMs >= kShortestIntervalMs && intervalMs <= kLongestIntervalMs);
}

DWORD restOfShortestSpan(const SampleMoment& earlier) {
    const SampleMoment now = SampleMoment::now();
    // A counter that went back (or a moment of no counter) spans nothing yet.
    const double passedMs =
        now.counter < earlier.counter ? 0.0 : now.secondsSince(earlier) * 1000.0;
    if (passedMs >= kShortestSpanMs) return 0;
    return static_cast<DWORD>(std::ceil(kShortestSpanMs - passedMs));
}

}  // namespace ludra
