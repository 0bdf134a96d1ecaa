// Replaces operator new in the native test program, and wraps malloc and
// calloc (the library's own allocations, glue/heap_block.h), with one that
// can be told to fail its n-th allocation from now, so that tests can walk
// every allocation a message makes and check nothing leaks when one fails.
// Only the library's allocations count: the reference host's own (inside a
// service, or in send() around the entry procedure) and the fake Windows'
// are never failed.
#pragma once

#include <cstdint>

namespace ludra::testing {

// Fail the n-th allocation from now (1 = the next one); 0 disarms.
void failAllocation(std::int64_t n);
void disarmAllocationFailure();
// True once the armed failure has happened.
bool allocationFailureHappened();
// Allocations made since the program started.
std::int64_t allocationCount();
// Throwing allocations (plain operator new) the library's code made since the
// program started: the library takes memory only in ways that answer null.
std::int64_t throwingLibraryAllocations();

// Arms a failure for its lifetime; disarms on every way out.
class AllocationFailure {
public:
    explicit AllocationFailure(std::int64_t n) { failAllocation(n); }
    ~AllocationFailure() { disarmAllocationFailure(); }
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
    bool happened() const { return allocationFailureHappened(); }
};

}  // namespace ludra::testing
