// When a function that measures over time takes its two answers: the one
// rule every such function follows, so that their intervals mean the same.
//
// A call with an interval (10 to 10000 ms) takes an answer, waits that long
// and takes the second. A call without one (0 or absent) measures from the
// answer the previous call kept (sysinfo/kept_sample.h). Windows adds CPU
// time a clock tick (15.625 ms by default) at a time, so a measurement
// over a few ms reads one tick or none: the figures of two calls made back
// to back would be noise. So a measurement spans at least kShortestSpanMs:
// a call that comes sooner after the kept answer waits out the rest, and
// the first call, which has no kept answer, waits kFirstCallWaitMs.
// 250 ms is 16 ticks: one tick more or less moves a figure by at most a
// sixteenth of one processor, and a script polling every quarter second or
// slower never waits.
#pragma once

#include <cstdint>

#include "platform/win_api.h"

namespace ludra {

inline constexpr std::int32_t kShortestIntervalMs = 10;
inline constexpr std::int32_t kLongestIntervalMs = 10000;
inline constexpr DWORD kShortestSpanMs = 250;
inline constexpr DWORD kFirstCallWaitMs = 1000;

// The performance counter when an answer was taken.
struct SampleMoment {
    LONGLONG counter = 0;
    LONGLONG perSecond = 0;

    static SampleMoment now();
    // Seconds from `earlier` to this moment; 0 when it is not later.
    double secondsSince(const SampleMoment& earlier) const;
};

// 0 (since the previous call) or 10 to 10000.
bool intervalAccepted(std::int32_t intervalMs);

// Milliseconds still to wait, after an answer taken at `earlier`, before a
// later answer spans kShortestSpanMs; 0 when it already does.
DWORD restOfShortestSpan(const SampleMoment& earlier);

// The earlier of a measurement's two samples, the wait after it included:
// with no interval, the sample kept in `kept` (`wasKept` then set) and the
// rest of the shortest span; else one taken now by `takeNow` (null when it
// failed) and the interval, or the first call's wait. Sample has a
// `SampleMoment taken` member.
template <class Slot, class TakeSample>
typename Slot::Owner earlierSample(Slot& kept, DWORD intervalMs, TakeSample&& takeNow,
                                   bool& wasKept) {
    typename Slot::Owner earlier;
    if (intervalMs == 0) earlier = kept.take();
    wasKept = earlier != nullptr;
    if (wasKept) {
        if (const DWORD rest = restOfShortestSpan(earlier->taken); rest != 0) Sleep(rest);
        return earlier;
    }
    earlier = takeNow();
    if (earlier) Sleep(intervalMs != 0 ? intervalMs : kFirstCallWaitMs);
    return earlier;
}

}  // namespace ludra
