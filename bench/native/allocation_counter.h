// Counts the heap allocations the library makes through operator new in this
// program, so that a benchmark can report how many a piece of work made. The
// reference host and the fake Windows mark their own code, and what they
// allocate is not counted: their memory is not the library's cost.
#pragma once

#include <cstdint>

namespace ludra::bench {

std::uint64_t allocationCount();

// The library's allocations made while `work` runs.
template <typename Work>
std::uint64_t allocationsDuring(Work&& work) {
    const std::uint64_t before = allocationCount();
    work();
    return allocationCount() - before;
}

}  // namespace ludra::bench
