// The processor sample $getprocessorusage keeps from one call to the next.
#pragma once

#include "sysinfo/kept_sample.h"
#include "sysinfo/machine/processor_sample.h"

namespace ludra {

using KeptProcessorSample = KeptSample<ProcessorSample, ProcessorSampleRelease>;
extern constinit KeptProcessorSample keptProcessorSample;

}  // namespace ludra
