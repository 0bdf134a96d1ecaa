#include "sysinfo/processes/thread_table.h"

#include <algorithm>
#include <cstring>

#include "sysinfo/system_error.h"

namespace ludra {
namespace {

// Room for this many threads first; a busy machine has a few thousand.
constexpr std::size_t kFirstRoom = 1024;

bool byOwner(const ThreadInfo& a, const ThreadInfo& b) {
    return a.owner < b.owner;
}

// Owner first, then snapshot order: std::sort then keeps each owner's
// threads as the snapshot gave them without the scratch memory a stable sort
// would take.
bool byOwnerThenOrder(const ThreadInfo& a, const ThreadInfo& b) {
    return a.owner != b.owner ? a.owner < b.owner : a.order < b.order;
}

// Twice the room, the entries so far copied over; false when it cannot be had.
bool grow(HeapArray<ThreadInfo>& threads, std::size_t count) {
    HeapArray<ThreadInfo> grown(threads.size() * 2);
    if (!grown) return false;
    std::memcpy(grown.get(), threads.get(), count * sizeof(ThreadInfo));
    threads = std::move(grown);
    return true;
}

}  // namespace

bool ThreadTable::read(HANDLE snapshot) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    if (!Thread32First(snapshot, &entry)) {
        reportSystemError(u"Thread32First");
        return true;
    }
    HeapArray<ThreadInfo> threads(kFirstRoom);
    if (!threads) return false;
    std::size_t count = 0;
    do {
        if (count == threads.size() && !grow(threads, count)) return false;
        threads[count] = {entry.th32OwnerProcessID, entry.th32ThreadID, entry.tpBasePri,
                          static_cast<std::uint32_t>(count)};
        ++count;
    } while (Thread32Next(snapshot, &entry));

    std::sort(threads.get(), threads.get() + count, byOwnerThenOrder);
    threads_ = std::move(threads);
    count_ = count;
    return true;
}

std::span<const ThreadInfo> ThreadTable::threadsOf(DWORD processId) const {
    if (count_ == 0) return {};
    const ThreadInfo key{processId, 0, 0, 0};
    const ThreadInfo* const begin = threads_.get();
    const auto [first, last] = std::equal_range(begin, begin + count_, key, byOwner);
    return {first, last};
}

}  // namespace ludra
