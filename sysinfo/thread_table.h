// The threads of the whole system, read once per process listing.
//
// The listing takes one Tool Help snapshot of processes and threads together,
// so that a process's thread count and its thread rows describe the same
// moment, and reads that snapshot's threads into this table once the first
// process entry is read (the process and thread walks of a snapshot are
// independent). The table keeps what the rows need grouped by owner process,
// snapshot order kept within each owner.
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
    // Reads every thread entry of `snapshot`, which was taken with
    // TH32CS_SNAPTHREAD. If its first entry cannot be read, that is reported
    // as "Thread32First" and the table stays empty. Throws std::bad_alloc when
    // the entries do not fit in memory.
    void read(HANDLE snapshot);

    // The threads owned by `processId`, in snapshot order.
    std::span<const ThreadInfo> threadsOf(DWORD processId) const;

private:
    std::vector<ThreadInfo> threads_;  // sorted by owner, stably
};

}  // namespace ludra
