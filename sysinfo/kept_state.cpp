// Frees what the library keeps from one call to the next: the samples of the
// functions that measure over time, the sizes the last answers needed, and
// the system DLLs bound at first use. Called when the library is unloaded.
// A function that keeps a sample adds its slot's release here, one that
// remembers an answer's size its forgetting; the DLLs bound from System32
// go last, after every function is done.
#include "platform/system32_dlls.h"
#include "sysinfo/functions.h"
#include "sysinfo/machine/kept_processor_sample.h"
#include "sysinfo/network/endpoint_tables.h"
#include "sysinfo/network/traffic_sample.h"
#include "sysinfo/processes/kept_usage_sample.h"
#include "sysinfo/processes/process_snapshot.h"

namespace ludra {

void releaseKeptState() noexcept {
    keptUsageSample.release();
    keptProcessorSample.release();
    keptTrafficSample.release();
    processAnswerSize.forget();
    endpointTableSize.forget();
    win::freeSystem32Dlls();
}

}  // namespace ludra
