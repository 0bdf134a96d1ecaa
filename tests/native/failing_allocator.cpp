#include "tests/native/failing_allocator.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <new>

#include "refhost/code_scope.h"

namespace {

std::atomic<std::int64_t> allocations{0};
std::atomic<std::int64_t> failAt{0};  // allocation number that fails; 0 = none
std::atomic<bool> failed{false};
std::atomic<std::int64_t> throwingAllocations{0};

}  // namespace

// The library takes its memory from malloc and calloc (glue/heap_block.h);
// the test program is linked with those wrapped (--wrap), so that its calls
// come here too. __real_* are the C library's.
extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __real_calloc(std::size_t count, std::size_t size);

namespace {

void* plainAllocate(std::size_t size) {
    if (void* block = __real_malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

// A nothrow allocation that fails answers null, and its caller may carry on
// without the memory (std::stable_sort does); a throwing one throws.
void* allocate(std::size_t size, bool throwing = true) {
    // The host's and the fake Windows' allocations are not the library's to survive.
    if (ludra::refhost::runningOutsideLibrary()) return plainAllocate(size);
    if (throwing) ++throwingAllocations;
    const std::int64_t number = allocations.fetch_add(1) + 1;
    const std::int64_t target = failAt.load();
    if (target != 0 && number == target) {
        failed = true;
        failAt = 0;
        if (!throwing) return nullptr;
        throw std::bad_alloc();
    }
    return plainAllocate(size);
}

}  // namespace

namespace ludra::testing {

void failAllocation(std::int64_t n) {
    failed = false;
    failAt = n == 0 ? 0 : allocations.load() + n;
}
void disarmAllocationFailure() {
    failAt = 0;
}
bool allocationFailureHappened() {
    return failed.load();
}
std::int64_t allocationCount() {
    return allocations.load();
}
std::int64_t throwingLibraryAllocations() {
    return throwingAllocations.load();
}

}  // namespace ludra::testing

extern "C" void* __wrap_malloc(std::size_t size) {
    if (ludra::refhost::runningOutsideLibrary()) return __real_malloc(size);
    try {
        return allocate(size, false);
    } catch (...) {
        return nullptr;
    }
}

extern "C" void* __wrap_calloc(std::size_t count, std::size_t size) {
    if (ludra::refhost::runningOutsideLibrary() || (size != 0 && count > SIZE_MAX / size)) {
        return __real_calloc(count, size);
    }
    void* const block = __wrap_malloc(count * size);
    if (block != nullptr) std::memset(block, 0, count * size);
    return block;
}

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
