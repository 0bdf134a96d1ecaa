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

#include "glue/heap_block.h"
#include "platform/win_api.h"

namespace ludra {

struct ThreadInfo {
    DWORD owner;
    DWORD id;
    LONG basePriority;
    std::uint32_t order;  // place in the snapshot, which keeps one owner's threads in order
};

class ThreadTable {
public:
    // Reads every thread entry of `snapshot`, which was taken with
    // TH32CS_SNAPTHREAD. If its first entry cannot be read, that is reported
    // as "Thread32First" and the table stays empty. False, with the table
    // empty, when the entries do not fit in memory.
    [[nodiscard]] bool read(HANDLE snapshot);

    // The threads owned by `processId`, in snapshot order.
    std::span<const ThreadInfo> threadsOf(DWORD processId) const;

private:
    HeapArray<ThreadInfo> threads_;  // sorted by owner, then snapshot order
    std::size_t count_ = 0;
};

}  // namespace ludra
