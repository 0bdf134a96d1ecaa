// The fake performance information and page-file answer, from
// machine().memory.
#include <cstring>

#include "fakewin/fake_machine.h"
#include "fakewin/fault_points.h"
#include "fakewin/machine/fake_memory.h"
#include "platform/win_api.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Size of the fixed part of a record; the name's characters follow directly after it.
constexpr ULONG kRecordBytes = 32;

MemoryFacts& facts() {
    return machine().memory;
}

// Rounds up to a multiple of 8 so that the next record starts aligned. The default name has 19
// characters, 38 bytes: 32 + 38 = 70, which becomes 72.
ULONG recordBytes(const FakePageFile& file) {
    const auto bytes = static_cast<ULONG>(kRecordBytes + file.name.size() * sizeof(char16_t));
    return (bytes + 7) & ~ULONG{7};
}

}  // namespace

// An injected fault wins over pageFileStatus, and that over rawPageFileAnswer; the described page
// files are used only when none of these applies.
NTSTATUS queryPageFiles(void* information, ULONG length, ULONG* returnLength) {
    std::uint32_t error = 0;
    if (shouldFail(Call::NtQueryPageFiles, error)) return statusForError(error);
    if (facts().pageFileStatus != 0) return facts().pageFileStatus;
    auto* block = static_cast<unsigned char*>(information);
    // The callback takes over completely, including the length check and returnLength.
    if (facts().rawPageFileAnswer) return facts().rawPageFileAnswer(block, length, returnLength);
    ULONG needed = 0;
    for (const FakePageFile& file : facts().pageFiles) needed += recordBytes(file);
    // Set before the length check, so a caller whose buffer is too short learns the size to retry
    // with.
    if (returnLength != nullptr) *returnLength = needed;
    // With no page files, needed is 0 and the call succeeds without writing a record, even for a
    // null block.
    if (length < needed || (needed != 0 && block == nullptr)) {
        return ludra::win::kStatusInfoLengthMismatch;
    }
    ULONG at = 0;
    for (std::size_t i = 0; i < facts().pageFiles.size(); ++i) {
        const FakePageFile& file = facts().pageFiles[i];
        unsigned char* record = block + at;
        // Offset from this record to the next, with 0 marking the last. Two files with the default
        // name give 72, then 0.
        const ULONG next = i + 1 < facts().pageFiles.size() ? recordBytes(file) : 0;
        const auto nameBytes = static_cast<USHORT>(file.name.size() * sizeof(char16_t));
        unsigned char* text = record + kRecordBytes;
        // Also clears bytes 20 to 23, which no copy below fills.
        std::memset(record, 0, kRecordBytes);
        std::memcpy(record + 0, &next, 4);
        std::memcpy(record + 4, &file.totalPages, 4);
        std::memcpy(record + 8, &file.usedPages, 4);
        std::memcpy(record + 12, &file.peakPages, 4);
        // The name's length is in bytes, not characters, and is written twice, as length and as
        // capacity. No terminator is stored.
        std::memcpy(record + 16, &nameBytes, 2);
        std::memcpy(record + 18, &nameBytes, 2);
        // An absolute address inside the caller's block: if the block is copied elsewhere, this
        // still points into the original.
        std::memcpy(record + 24, &text, sizeof text);
        std::memcpy(text, file.name.data(), nameBytes);
        at += recordBytes(file);
    }
    return 0;
}

}  // namespace fakewin

using namespace fakewin;

extern "C" BOOL K32GetPerformanceInfo(PERFORMANCE_INFORMATION* information, DWORD size) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::K32GetPerformanceInfo)) return FALSE;
    // A larger size is accepted, but only the structure itself is filled.
    if (information == nullptr || size < sizeof(PERFORMANCE_INFORMATION)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    const MemoryFacts& f = facts();
    const SystemFacts& system = machine().system;
    *information = PERFORMANCE_INFORMATION{};
    information->cb = sizeof(PERFORMANCE_INFORMATION);
    information->CommitTotal = f.commitTotalPages;
    information->CommitLimit = f.commitLimitPages;
    information->CommitPeak = f.commitPeakPages;
    // Physical memory is kept in bytes, so it is converted to whole pages: 8 GiB at 4096 bytes
    // gives 2,097,152. A page size of 0 yields 0 instead of a division by zero.
    information->PhysicalTotal = f.pageSize != 0 ? system.totalPhysicalBytes / f.pageSize : 0;
    information->PhysicalAvailable =
        f.pageSize != 0 ? system.availablePhysicalBytes / f.pageSize : 0;
    information->SystemCache = f.systemCachePages;
    information->KernelPaged = f.kernelPagedPages;
    information->KernelNonpaged = f.kernelNonpagedPages;
    // Derived, so it can't disagree with its parts: the defaults give 100,000 + 50,000 = 150,000
    // pages.
    information->KernelTotal = f.kernelPagedPages + f.kernelNonpagedPages;
    information->PageSize = f.pageSize;
    information->HandleCount = f.handleCount;
    information->ProcessCount = f.processCount;
    information->ThreadCount = f.threadCount;
    return TRUE;
}
