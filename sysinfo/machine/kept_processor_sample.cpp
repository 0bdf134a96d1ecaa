/*
 * Defines the shared sample holder, constant-initialized so no start-up code runs.
 */
#include "sysinfo/machine/kept_processor_sample.h"

namespace ludra {

constinit KeptProcessorSample keptProcessorSample;

}  // namespace ludra
