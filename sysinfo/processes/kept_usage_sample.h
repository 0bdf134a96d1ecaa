// The usage sample $getprocessusage keeps from one call to the next.
#pragma once

#include "sysinfo/kept_sample.h"
#include "sysinfo/processes/usage_sample.h"

namespace ludra {

using KeptUsageSample = KeptSample<UsageSample, UsageSampleRelease>;
extern constinit KeptUsageSample keptUsageSample;

}  // namespace ludra
