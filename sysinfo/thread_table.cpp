#include "sysinfo/thread_table.h"

#include <algorithm>

#include "sysinfo/system_error.h"

namespace ludra {
namespace {

bool byOwner(const ThreadInfo& a, const ThreadInfo& b) {
    return a.owner < b.owner;
}

}  // namespace

void ThreadTable::read(HANDLE snapshot) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    if (!Thread32First(snapshot, &entry)) {
        reportSystemError(u"Thread32First");
        return;
    }
    std::vector<ThreadInfo> threads;
    do {
        threads.push_back({entry.th32OwnerProcessID, entry.th32ThreadID, entry.tpBasePri});
    } while (Thread32Next(snapshot, &entry));

    std::stable_sort(threads.begin(), threads.end(), byOwner);
    threads_ = std::move(threads);
}

std::span<const ThreadInfo> ThreadTable::threadsOf(DWORD processId) const {
    const ThreadInfo key{processId, 0, 0};
    const auto [first, last] = std::equal_range(threads_.begin(), threads_.end(), key, byOwner);
    return {first, last};
}

}  // namespace ludra
