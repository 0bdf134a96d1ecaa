#include "sysinfo/thread_table.h"

#include <algorithm>

#include "sysinfo/system_error.h"
#include "sysinfo/win_handles.h"

namespace ludra {
namespace {

bool byOwner(const ThreadInfo& a, const ThreadInfo& b) {
    return a.owner < b.owner;
}

}  // namespace

std::span<const ThreadInfo> ThreadTable::threadsOf(DWORD processId) {
    if (!loaded_ && !load()) return {};
    const ThreadInfo key{processId, 0, 0};
    const auto [first, last] = std::equal_range(threads_.begin(), threads_.end(), key, byOwner);
    return {first, last};
}

bool ThreadTable::load() {
    ToolhelpSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return false;

    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    if (!Thread32First(snapshot.get(), &entry)) {
        reportSystemError(u"Thread32First");
        return false;
    }
    std::vector<ThreadInfo> threads;
    do {
        threads.push_back({entry.th32OwnerProcessID, entry.th32ThreadID, entry.tpBasePri});
    } while (Thread32Next(snapshot.get(), &entry));
    snapshot.reset();

    std::stable_sort(threads.begin(), threads.end(), byOwner);
    threads_ = std::move(threads);
    loaded_ = true;
    return true;
}

}  // namespace ludra
