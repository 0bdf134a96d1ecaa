// A heap block of T that grows without throwing: reserve() answers false
// when the memory cannot be had, and the block held before stays as it was.
// Growing discards the contents and zero-fills the new block (the buffers
// here are refilled by Windows after every growth, and what Windows leaves
// unwritten then reads as zeros, not as stray bytes).
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace ludra {

template <typename T>
class NothrowBuffer {
public:
    // Room for at least `count` elements; false (and nothing changed) when
    // the block cannot be allocated.
    bool reserve(std::size_t count) noexcept {
        if (count <= capacity_) return true;
        T* grown = new (std::nothrow) T[count]();
        if (grown == nullptr) return false;
        block_.reset(grown);
        capacity_ = count;
        return true;
    }

    T* data() noexcept { return block_.get(); }
    const T* data() const noexcept { return block_.get(); }
    std::size_t capacity() const noexcept { return capacity_; }

private:
    std::unique_ptr<T[]> block_;
    std::size_t capacity_ = 0;
};

}  // namespace ludra
