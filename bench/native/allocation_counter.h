// Counts the heap allocations made through operator new in this program, so
// that a benchmark can report how many a piece of work made.
#pragma once

#include <cstdint>

namespace ludra::bench {

std::uint64_t allocationCount();

// Allocations made while `work` runs.
template <typename Work>
std::uint64_t allocationsDuring(Work&& work) {
    const std::uint64_t before = allocationCount();
    work();
    return allocationCount() - before;
}

}  // namespace ludra::bench
