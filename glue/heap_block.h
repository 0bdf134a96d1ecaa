// The library's heap memory. Every block it takes comes from here, and a
// block that cannot be had is a null answer, never an exception: nothing in
// the library throws. (Not even `new (std::nothrow)` would do: the static C++
// runtime of the Windows build implements it by throwing and catching
// std::bad_alloc, and the first exception thrown on a host thread makes that
// runtime take per-thread data that FreeLibrary never gives back.) So the
// blocks are the C runtime's malloc and free, with the size arithmetic
// checked here once.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace ludra {

// Room for `count` objects of T, uninitialised; null when the memory cannot
// be had or the size does not fit in a size_t.
template <typename T>
T* allocateArray(std::size_t count) noexcept {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "heap blocks hold plain data only");
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) return nullptr;
    return static_cast<T*>(std::malloc(count == 0 ? 1 : count * sizeof(T)));
}

// Gives a block from allocateArray back; null is allowed.
inline void freeBlock(void* block) noexcept {
    std::free(block);
}

// The owner of one block from allocateArray: freed when the owner goes.
// Move-only; empty (null) when the memory could not be had.
template <typename T>
class HeapArray {
public:
    HeapArray() noexcept = default;
    explicit HeapArray(std::size_t count) noexcept
        : items_(allocateArray<T>(count)), count_(items_ != nullptr ? count : 0) {}
    ~HeapArray() { freeBlock(items_); }
    HeapArray(HeapArray&& other) noexcept
        : items_(std::exchange(other.items_, nullptr)), count_(std::exchange(other.count_, 0)) {}
    HeapArray& operator=(HeapArray&& other) noexcept {
        if (this != &other) {
            freeBlock(items_);
            items_ = std::exchange(other.items_, nullptr);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;

    explicit operator bool() const noexcept { return items_ != nullptr; }
    T* get() const noexcept { return items_; }
    std::size_t size() const noexcept { return count_; }
    T& operator[](std::size_t index) const noexcept { return items_[index]; }

private:
    T* items_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace ludra
