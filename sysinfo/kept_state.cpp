// Frees what the functions keep between calls: when the library is
// unloaded. A function that keeps a sample adds its slot's release here, one
// that remembers an answer's size its forgetting.
#include "sysinfo/functions.h"
#include "sysinfo/machine/endpoint_tables.h"
#include "sysinfo/processes/kept_usage_sample.h"
#include "sysinfo/processes/process_snapshot.h"

namespace ludra {

void releaseKeptState() noexcept {
    keptUsageSample.release();
    processAnswerSize.forget();
    endpointTableSize.forget();
}

}  // namespace ludra
