// The one sample a function that measures over time keeps between its calls,
// so that a call without an interval measures from the previous call without
// waiting. Every such function keeps its samples through this slot, and
// frees them from releaseKeptState (sysinfo/kept_state.cpp) when the library
// is unloaded; the slots are the library's only state that outlives a call
// besides the host's tables.
//
// Host threads may call at once, and the library takes no lock: a slot is
// one atomic pointer, and a call takes the sample out by exchanging it with
// null. So a sample belongs to exactly one call at a time and is freed by
// exactly one owner; a call that finds the slot empty (the first call, or
// one made while another call holds the sample) measures over an interval
// of its own. Putting a sample in frees the one it displaces.
#pragma once

#include <atomic>
#include <memory>

namespace ludra {

template <class Sample, class Release>
class KeptSample {
public:
    using Owner = std::unique_ptr<Sample, Release>;

    // Constant-initialised: no constructor runs at load, under the loader lock.
    constexpr KeptSample() noexcept = default;
    KeptSample(const KeptSample&) = delete;
    KeptSample& operator=(const KeptSample&) = delete;

    // The kept sample, now the caller's; null when there is none.
    Owner take() noexcept { return Owner(slot_.exchange(nullptr, std::memory_order_acq_rel)); }

    // Keeps `sample` for the next call, freeing whatever was kept.
    void keep(Owner sample) noexcept {
        Owner displaced(slot_.exchange(sample.release(), std::memory_order_acq_rel));
    }

    // Gives back a sample taken by a call that then failed, unless another
    // call kept a newer one meanwhile (then `sample` is freed).
    void giveBack(Owner sample) noexcept {
        Sample* empty = nullptr;
        if (slot_.compare_exchange_strong(empty, sample.get(), std::memory_order_acq_rel)) {
            static_cast<void>(sample.release());
        }
    }

    // Frees the kept sample: when the library is unloaded.
    void release() noexcept { take(); }

private:
    std::atomic<Sample*> slot_{nullptr};
    static_assert(std::atomic<Sample*>::is_always_lock_free);
};

}  // namespace ludra
