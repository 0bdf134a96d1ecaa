#include "sysinfo/processes/kept_usage_sample.h"

namespace ludra {

constinit KeptUsageSample keptUsageSample;

}  // namespace ludra
