#include "tests/native/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "refhost/code_scope.h"

namespace {

std::atomic<std::int64_t> allocations{0};
std::atomic<std::int64_t> failAt{0};  // allocation number that fails; 0 = none
std::atomic<bool> failed{false};
std::atomic<bool> threw{false};

void* plainAllocate(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

// A nothrow allocation that fails answers null, and its caller may carry on
// without the memory (std::stable_sort does); a throwing one throws.
void* allocate(std::size_t size, bool throwing = true) {
    // The host's and the fake Windows' allocations are not the library's to survive.
    if (ludra::refhost::runningOutsideLibrary()) return plainAllocate(size);
    const std::int64_t number = allocations.fetch_add(1) + 1;
    const std::int64_t target = failAt.load();
    if (target != 0 && number == target) {
        failed = true;
        failAt = 0;
        if (!throwing) return nullptr;
        threw = true;
        throw std::bad_alloc();
    }
    return plainAllocate(size);
}

}  // namespace

namespace ludra::testing {

void failAllocation(std::int64_t n) {
    failed = false;
    threw = false;
    failAt = n == 0 ? 0 : allocations.load() + n;
}
void disarmAllocationFailure() {
    failAt = 0;
}
bool allocationFailureHappened() {
    return failed.load();
}
bool allocationFailureThrew() {
    return threw.load();
}
std::int64_t allocationCount() {
    return allocations.load();
}

}  // namespace ludra::testing

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, false);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, false);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
