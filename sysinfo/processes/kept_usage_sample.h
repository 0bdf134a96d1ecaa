// The one usage sample the library keeps between calls of $getprocessusage,
// so that a call without an interval measures from the previous call without
// waiting. It is the library's only state that outlives a call besides the
// host's tables.
//
// Host threads may call at once, and the library takes no lock: the slot is
// one atomic pointer, and a call takes the sample out by exchanging it with
// null. So a sample belongs to exactly one call at a time and is freed by
// exactly one owner; a call that finds the slot empty (the first call, or
// one made while another call holds the sample) measures over an interval
// of its own. Putting a sample in frees the one it displaces.
#pragma once

#include "sysinfo/processes/usage_sample.h"

namespace ludra {

// The kept sample, now the caller's; null when there is none.
UsageSampleOwner takeKeptUsageSample() noexcept;

// Keeps `sample` for the next call, freeing whatever was kept.
void keepUsageSample(UsageSampleOwner sample) noexcept;

// Gives back a sample taken by a call that then failed, unless another call
// kept a newer one meanwhile (then `sample` is freed).
void returnKeptUsageSample(UsageSampleOwner sample) noexcept;

// Frees the kept sample: when the library is unloaded.
void releaseKeptUsageSample() noexcept;

}  // namespace ludra
