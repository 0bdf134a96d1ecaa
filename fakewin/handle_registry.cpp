/*
 * Maps each open handle to its kind and payload in a single registry. Opening adds an entry,
 * closing removes it, and a lookup succeeds only when both handle and kind match. The peak and the
 * invalid closes outlast the handles and clear only at the reset.
 */
#include "fakewin/handle_registry.h"

#include "fakewin/part_resets.h"

#include <cstdint>
#include <unordered_map>

namespace fakewin {
namespace {

struct OpenHandle {
    HandleKind kind;
    std::shared_ptr<void> payload;
};

struct Registry {
    std::unordered_map<HANDLE, OpenHandle> open;
    std::uintptr_t nextHandle = 0x1000;
    int invalidCloses = 0;
    int openSnapshots = 0;
    int peakSnapshots = 0;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

HANDLE openHandle(HandleKind kind, std::shared_ptr<void> payload) {
    Registry& r = registry();
    const HANDLE handle = reinterpret_cast<HANDLE>(r.nextHandle);
    // A closed value is not handed out again before a reset, so a second close finds nothing and
    // counts as invalid.
    r.nextHandle += 4;
    r.open.emplace(handle, OpenHandle{kind, std::move(payload)});
    // The peak only rises: open, open, close, open leaves it at 2.
    if (kind == HandleKind::Snapshot && ++r.openSnapshots > r.peakSnapshots) {
        r.peakSnapshots = r.openSnapshots;
    }
    return handle;
}

bool closeHandle(HANDLE handle, HandleKind kind) {
    Registry& r = registry();
    const auto found = r.open.find(handle);
    // A handle of another kind stays open here.
    if (found == r.open.end() || found->second.kind != kind) {
        ++r.invalidCloses;
        return false;
    }
    r.open.erase(found);
    if (kind == HandleKind::Snapshot) --r.openSnapshots;
    return true;
}

bool isOpenHandle(HANDLE handle, HandleKind kind) {
    const auto found = registry().open.find(handle);
    return found != registry().open.end() && found->second.kind == kind;
}

std::shared_ptr<void> payloadOf(HANDLE handle, HandleKind kind) {
    const auto found = registry().open.find(handle);
    if (found == registry().open.end() || found->second.kind != kind) return {};
    return found->second.payload;
}

int openHandleCount() {
    return static_cast<int>(registry().open.size());
}

int openHandleCount(HandleKind kind) {
    int count = 0;
    for (const auto& entry : registry().open) {
        if (entry.second.kind == kind) ++count;
    }
    return count;
}

int invalidCloseCount() {
    return registry().invalidCloses;
}

int peakOpenSnapshots() {
    return registry().peakSnapshots;
}

void resetHandles() {
    // Drops the registry's share of every payload and restarts numbering at 0x1000, so a handle
    // kept from before may equal a new one.
    registry() = Registry{};
}

}  // namespace fakewin
