/*
 * Holds the answers of a paged enumeration as a linked chain of zero-filled heap blocks, each a
 * page head with its entries behind it. The read loop sizes a block with roomFor, gets it from
 * newPage and, once the call has filled it, passes it to keep, which appends or frees it. Kept
 * pages live until the destructor.
 */
#include "sysinfo/enumeration_pages.h"

#include <cstring>

namespace ludra {

bool EnumerationPage::holdsName(const void* name) const {
    const auto address = reinterpret_cast<std::uintptr_t>(name);
    const unsigned char* const bytes = block();
    const auto start = reinterpret_cast<std::uintptr_t>(bytes);
    const std::uintptr_t end = start + blockSize;
    if (name == nullptr || address < start || address >= end || address % 2 != 0) return false;
    // A text whose zero does not come before the block's end is refused.
    for (std::uintptr_t at = address; at + 2 <= end; at += 2) {
        char16_t unit;
        std::memcpy(&unit, bytes + (at - start), sizeof unit);
        if (unit == 0) return true;
    }
    return false;
}

EnumerationPages::~EnumerationPages() {
    while (first_ != nullptr) {
        EnumerationPage* const following = first_->next;
        freeBlock(first_);
        first_ = following;
    }
}

DWORD EnumerationPages::roomFor(DWORD bytesNeeded) const {
    if (bytesNeeded == 0) return 0;
    // Summed in 64 bits, since a DWORD near its limit would wrap to a tiny room.
    const std::uint64_t room = std::uint64_t{bytesNeeded} + entrySize_;
    return room < kMostAnswerBytes ? static_cast<DWORD>(room) : kMostAnswerBytes;
}

EnumerationPage* EnumerationPages::newPage(DWORD room) {
    const std::size_t bytes = sizeof(EnumerationPage) + room;
    auto* const page = reinterpret_cast<EnumerationPage*>(allocateArray<unsigned char>(bytes));
    if (page == nullptr) return nullptr;
    std::memset(static_cast<void*>(page), 0, bytes);
    page->blockSize = room;
    return page;
}

void EnumerationPages::discard(EnumerationPage* page) {
    // Freeing may change the last error, which the caller of read still has to report.
    const DWORD lastError = GetLastError();
    freeBlock(page);
    SetLastError(lastError);
}

bool EnumerationPages::keep(EnumerationPage* page, DWORD returned) {
    // Never more entries than the block can hold: a count beyond that would
    // make the rows read past its end.
    const std::size_t fit = page->blockSize / entrySize_;
    page->count = returned < fit ? returned : static_cast<DWORD>(fit);
    if (page->count == 0) {
        discard(page);
        return false;
    }
    if (last_ != nullptr) {
        last_->next = page;
    } else {
        first_ = page;
    }
    last_ = page;
    return true;
}

}  // namespace ludra
