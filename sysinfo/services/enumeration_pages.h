// Reading every entry of a Windows enumeration that answers a page at a time
// and continues from a resume handle, as EnumServicesStatusW and
// EnumServicesStatusExW do: each answer holds at most 256 KB of entries,
// however large the buffer, and fails with ERROR_MORE_DATA, its resume
// handle moved past the entries it delivered, while more remain.
//
// The pages are kept until the whole enumeration is read, so that a listing
// writes rows only once every page came, and a failure on a later page leaves
// no rows of the earlier ones. The first call probes with room for one entry,
// which never holds an entry with its names, to learn the size; each page
// then gets a block of what Windows asked for plus one entry of slack, at
// most one answer's worth. A page whose answer delivers nothing and asks for
// more room (an entry with long names installed just then) is asked again
// with the room it named, a few times at most; and the whole enumeration
// takes a bounded number of calls, so that a machine where services keep
// being installed cannot keep a listing waiting for ever. Written for the
// service listings; any enumeration of this shape can use it.
//
// Usage, for any entry type the call writes (the probe, the first call, is
// given one entry of room):
//
//   EnumerationPages pages(sizeof(ENUM_SERVICE_STATUSW));
//   const PagingOutcome outcome = pages.read(
//       [&](unsigned char* buffer, DWORD size, DWORD* needed, DWORD* returned, DWORD* resume) {
//           return EnumServicesStatusW(manager, type, state,
//                                      reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer), size,
//                                      needed, returned, resume);
//       });
//   if (outcome == PagingOutcome::Failed) reportSystemError(u"EnumServicesStatusW");
//   for (const EnumerationPage* page = pages.first(); page; page = page->next)
//       for (DWORD i = 0; i < page->count; ++i) ... page->entry(i, pages.entrySize()) ...
//
// Nothing here throws or reports: a block that cannot be had ends the read
// with OutOfMemory, and a failed call with Failed, the thread's last error
// left as the call set it for the caller to report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/heap_block.h"
#include "platform/win_api.h"

namespace ludra {

// Windows gives no more than this in one answer.
constexpr DWORD kMostAnswerBytes = 256 * 1024;

// One answer: its entries at the start of its block, the names they point
// to behind them in the same block. Blocks are zero-filled, so that entries
// beyond those Windows wrote read as entries without names. The block
// follows the page's head in the same heap block.
struct EnumerationPage {
    EnumerationPage* next;
    std::size_t blockSize;
    DWORD count;  // entries delivered, never more than the block holds

    unsigned char* block() { return reinterpret_cast<unsigned char*>(this) + sizeof(*this); }
    const unsigned char* block() const {
        return reinterpret_cast<const unsigned char*>(this) + sizeof(*this);
    }
    const unsigned char* entry(DWORD index, std::size_t entrySize) const {
        return block() + std::size_t{index} * entrySize;
    }
    // True when `name` points at a zero-terminated UTF-16 text wholly inside
    // the block at an even address: nothing outside the block is ever read.
    bool holdsName(const void* name) const;
    // The name `text` points to when the block holds it, else an empty text
    // (Windows may also give no display name at all).
    const char16_t* name(const WCHAR* text) const;
};
static_assert(sizeof(EnumerationPage) % 8 == 0, "entries start 8-aligned behind the head");

enum class PagingOutcome {
    Complete,     // every page read
    Failed,       // a call failed (last error as it set it)
    OutOfMemory,  // a block could not be had
};

class EnumerationPages {
public:
    explicit EnumerationPages(std::size_t entrySize) noexcept : entrySize_(entrySize) {}
    ~EnumerationPages();
    EnumerationPages(const EnumerationPages&) = delete;
    EnumerationPages& operator=(const EnumerationPages&) = delete;

    // Calls `enumerate(buffer, size, &needed, &returned, &resume)` until the
    // enumeration is complete; `enumerate` answers the Windows call's BOOL.
    template <typename Enumerate>
    PagingOutcome read(Enumerate&& enumerate);

    const EnumerationPage* first() const { return first_; }
    std::size_t entrySize() const { return entrySize_; }

    // A page call that delivered nothing is tried again this often at most.
    static constexpr int kMostCallsPerPage = 3;
    // And no enumeration takes more calls than this in all: far more pages
    // than any machine's services fill, each holding at least one entry.
    static constexpr int kMostCalls = 4096;

private:
    // The room for the next page: what Windows said it needs, plus one entry
    // of slack, at most one answer; 0 when Windows asks for nothing.
    DWORD roomFor(DWORD bytesNeeded) const;
    EnumerationPage* newPage(DWORD room);
    // Frees a page that was not kept, the thread's last error left as it was.
    static void discard(EnumerationPage* page);
    // Keeps a page that delivered entries (true), frees one that delivered none.
    bool keep(EnumerationPage* page, DWORD returned);

    std::size_t entrySize_;
    EnumerationPage* first_ = nullptr;
    EnumerationPage* last_ = nullptr;
};

template <typename Enumerate>
PagingOutcome EnumerationPages::read(Enumerate&& enumerate) {
    DWORD resume = 0;
    DWORD room = static_cast<DWORD>(entrySize_);  // the probe
    int callsOnThisPage = 0;
    for (int calls = 1;; ++calls) {
        EnumerationPage* const page = newPage(room);
        if (page == nullptr) return PagingOutcome::OutOfMemory;
        DWORD needed = 0;
        DWORD returned = 0;
        ++callsOnThisPage;
        const bool complete = enumerate(page->block(), room, &needed, &returned, &resume) != 0;
        if (!complete && GetLastError() != ERROR_MORE_DATA) {
            discard(page);
            return PagingOutcome::Failed;
        }
        // One entry's room holds no entry with its names: what a probe that
        // asks for more claims to have delivered is not trusted.
        const bool probeAskingForMore = calls == 1 && !complete;
        if (probeAskingForMore) discard(page);
        const bool delivered = !probeAskingForMore && keep(page, returned);
        if (complete) return PagingOutcome::Complete;
        if (delivered) callsOnThisPage = 0;
        room = roomFor(needed);
        if (room == 0 || calls == kMostCalls || callsOnThisPage == kMostCallsPerPage) {
            SetLastError(ERROR_MORE_DATA);
            return PagingOutcome::Failed;
        }
    }
}

}  // namespace ludra
