// Frees what the functions that measure over time keep between calls: when
// the library is unloaded. A function that keeps a sample adds its slot's
// release here.
#include "sysinfo/functions.h"
#include "sysinfo/network/traffic_sample.h"
#include "sysinfo/processes/kept_usage_sample.h"

namespace ludra {

void releaseKeptState() noexcept {
    keptUsageSample.release();
    keptTrafficSample.release();
}

}  // namespace ludra
