#include "sysinfo/services/enumeration_pages.h"

#include <cstring>

#include "sysinfo/services/block_text.h"

namespace ludra {

bool EnumerationPage::holdsName(const void* name) const {
    return holdsText(block(), blockSize, name);
}

const char16_t* EnumerationPage::name(const WCHAR* text) const {
    return textInBlock(block(), blockSize, text);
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
