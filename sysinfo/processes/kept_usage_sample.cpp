#include "sysinfo/processes/kept_usage_sample.h"

#include <atomic>

#include "platform/system32_dlls.h"
#include "sysinfo/functions.h"

namespace ludra {
namespace {

// Constant-initialised: no constructor runs at load, under the loader lock.
constinit std::atomic<UsageSample*> keptSample{nullptr};
static_assert(std::atomic<UsageSample*>::is_always_lock_free);

}  // namespace

UsageSampleOwner takeKeptUsageSample() noexcept {
    return UsageSampleOwner(keptSample.exchange(nullptr, std::memory_order_acq_rel));
}

void keepUsageSample(UsageSampleOwner sample) noexcept {
    UsageSampleOwner displaced(keptSample.exchange(sample.release(), std::memory_order_acq_rel));
}

void returnKeptUsageSample(UsageSampleOwner sample) noexcept {
    UsageSample* empty = nullptr;
    if (keptSample.compare_exchange_strong(empty, sample.get(), std::memory_order_acq_rel)) {
        static_cast<void>(sample.release());
    }
}

void releaseKeptUsageSample() noexcept {
    takeKeptUsageSample();
}

void releaseKeptState() noexcept {
    releaseKeptUsageSample();
    win::freeSystem32Dlls();
}

}  // namespace ludra
