#include "sysinfo/processes/process_tree.h"

namespace ludra {
namespace {

// One entry of the answer, as the tree needs it.
struct Entry {
    std::uint64_t processId;
    std::uint64_t parentId;
    std::int64_t creationTime;
    bool inTree;
};

bool isChildOf(const Entry& child, const Entry& parent) {
    return !child.inTree && child.parentId == parent.processId &&
           child.processId != parent.processId && child.creationTime >= parent.creationTime;
}

}  // namespace

ProcessTree::Read ProcessTree::read(SystemProcessSnapshot& snapshot, DWORD rootId) {
    size_ = 0;
    ProcessFacts facts;
    std::size_t count = 0;
    snapshot.restart();
    while (snapshot.next(facts)) ++count;

    HeapArray<Entry> entries(count);
    HeapArray<std::size_t> order(count);  // indices into entries, in tree order
    if (!entries || !order) return Read::OutOfMemory;
    // The same answer walks the same way twice; `count` is still the bound.
    std::size_t filled = 0;
    std::size_t root = count;
    snapshot.restart();
    while (filled < count && snapshot.next(facts)) {
        entries[filled] = {facts.processId, facts.parentId, facts.creationTime, false};
        if (facts.processId == rootId && root == count) root = filled;
        ++filled;
    }
    count = filled;
    if (root >= count) return Read::NoSuchRoot;

    // Breadth first: each member's children join the end of the order.
    entries[root].inTree = true;
    order[0] = root;
    std::size_t members = 1;
    for (std::size_t next = 0; next < members; ++next) {
        const Entry& parent = entries[order[next]];
        for (std::size_t i = 0; i < count; ++i) {
            // Ids beyond 32 bits are no process a handle can be opened on.
            if (!isChildOf(entries[i], parent) || entries[i].processId > 0xFFFFFFFFu) continue;
            entries[i].inTree = true;
            order[members++] = i;
        }
    }

    members_ = HeapArray<TreeMember>(members);
    if (!members_) return Read::OutOfMemory;
    for (std::size_t m = 0; m < members; ++m) {
        const Entry& entry = entries[order[m]];
        members_[m] = {static_cast<DWORD>(entry.processId), entry.creationTime};
    }
    size_ = members;
    return Read::Found;
}

}  // namespace ludra
