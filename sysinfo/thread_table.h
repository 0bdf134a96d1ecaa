// The threads of the whole system, read once per process listing.
//
// One system-wide thread snapshot serves every process of a listing: taking a
// new one per process costs a quarter of a second each on a busy machine, so
// a listing with threads would freeze the host for a minute. The table takes
// its snapshot the first time a process's threads are asked for, copies what
// the rows need grouped by owner process (snapshot order kept within each
// owner), and closes the snapshot at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/win_api.h"

namespace ludra {

struct ThreadInfo {
    DWORD owner;
    DWORD id;
    LONG basePriority;
};

class ThreadTable {
public:
    // The threads owned by `processId`, in snapshot order. Loads the table
    // when it is not loaded yet. If the snapshot cannot be taken (nothing is
    // reported) or its first entry cannot be read (reported as
    // "Thread32First"), the answer is empty and the next call tries again.
    // Throws std::bad_alloc when the entries do not fit in memory; the
    // snapshot is closed all the same.
    std::span<const ThreadInfo> threadsOf(DWORD processId);

private:
    bool load();

    bool loaded_ = false;
    std::vector<ThreadInfo> threads_;  // sorted by owner, stably
};

}  // namespace ludra
