/*
 * Replaces the program's global operator new and delete with versions over malloc and free, and
 * adds to one shared atomic count whenever operator new runs while the current code is not marked
 * as outside the library.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "refhost/code_scope.h"

namespace {
std::atomic<std::uint64_t> allocations{0};

void* allocate(std::size_t size) {
    if (!ludra::refhost::runningOutsideLibrary()) {
        // Counted before malloc runs, so a request that then fails is in the count too.
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which would read as a failure here, so zero bytes are asked for
    // as one.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

std::uint64_t ludra::bench::allocationCount() {
    return allocations.load();
}

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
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
