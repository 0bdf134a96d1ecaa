// A process and every process it started, and those started, and so on,
// from one system answer (process_snapshot.h), so that the tree is the
// machine's at one moment and no process is looked at twice.
//
// Windows records a process's parent as an id only, and keeps it after the
// parent has ended, when the id may go to a new process: a child belongs to
// a parent only when it was created no earlier than the parent (creation
// times tick coarsely, so a child started at once can read the parent's
// time). A process older than the one holding its parent's id now is not
// its child.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/heap_block.h"
#include "platform/win_api.h"
#include "sysinfo/processes/process_snapshot.h"

namespace ludra {

struct TreeMember {
    DWORD processId;
    std::int64_t creationTime;  // 100 ns units since 1601, as the answer gave it
};

class ProcessTree {
public:
    enum class Read { Found, NoSuchRoot, OutOfMemory };

    // Reads the tree of `rootId` from the answer `snapshot` holds, walked
    // from its first entry (twice: once to count). NoSuchRoot when no entry
    // has that id.
    Read read(SystemProcessSnapshot& snapshot, DWORD rootId);

    // The root first, then its children, then theirs, generation by
    // generation: every process stands after all its ancestors, so taking
    // the members from the last to the first gives every process after all
    // its descendants (leaves first).
    std::size_t size() const { return size_; }
    const TreeMember& operator[](std::size_t index) const { return members_[index]; }

private:
    HeapArray<TreeMember> members_;
    std::size_t size_ = 0;
};

}  // namespace ludra
