// The size the last answer of one kind needed, remembered from one call to
// the next, so that a call whose answer outgrew the first guess asks once
// rather than once too small and then again: a refused call can cost as
// much as an answer (a system process answer, an endpoint table under Wine).
//
// Host threads may call at once, and the library takes no lock: the size is
// one atomic integer, and any call's answer is as good a guess as another's.
// A machine that shrinks gives smaller guesses again. releaseKeptState
// (sysinfo/kept_state.cpp) forgets it when the library is unloaded.
#pragma once

#include <atomic>
#include <cstdint>

namespace ludra {

class RememberedSize {
public:
    // Constant-initialised: no constructor runs at load, under the loader
    // lock. A call asks first into `firstGuess` bytes, or into what the last
    // answer needed and an eighth more and `slack` bytes for what starts
    // meanwhile, whichever is larger.
    constexpr RememberedSize(std::uint32_t firstGuess, std::uint32_t slack) noexcept
        : firstGuess_(firstGuess), slack_(slack) {}
    RememberedSize(const RememberedSize&) = delete;
    RememberedSize& operator=(const RememberedSize&) = delete;

    // The size of the first block to ask into.
    std::uint32_t firstBlock() const noexcept {
        const std::uint64_t needed = needed_.load(std::memory_order_relaxed);
        const std::uint64_t guess = needed + needed / 8 + slack_;
        if (needed == 0 || guess <= firstGuess_) return firstGuess_;
        return guess < kLargest ? static_cast<std::uint32_t>(guess) : kLargest;
    }

    // What an answer just needed (what it wrote).
    void remember(std::uint32_t needed) noexcept {
        needed_.store(needed, std::memory_order_relaxed);
    }

    // Back to the first guess: when the library is unloaded.
    void forget() noexcept { remember(0); }

private:
    // The largest first block: a remembered size beyond it was no answer.
    static constexpr std::uint32_t kLargest = 256u * 1024 * 1024;

    std::uint32_t firstGuess_;
    std::uint32_t slack_;
    std::atomic<std::uint32_t> needed_{0};
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
};

}  // namespace ludra
