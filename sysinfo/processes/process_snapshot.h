// Every process's figures from one NtQuerySystemInformation(SystemProcess-
// Information) answer, read without opening any process: ids, image name,
// session, thread and handle counts, memory and CPU times, creation time.
//
// Windows writes the answer as a chain of variable-length entries in the
// caller's block, each followed by its threads, with the image names
// somewhere in the same block. The walk trusts none of it: an entry is used
// only when it lies inside what Windows said it wrote, its thread array
// fits in it, its next offset moves forward past its own threads, and its
// name lies inside the block. The first entry that fails ends the walk;
// the entries before it stand.
#pragma once

#include <cstdint>

#include "platform/win_api.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/remembered_size.h"

namespace ludra {

// The id of the idle process, whose threads are the processors' idle time.
inline constexpr std::uint64_t kIdleProcessId = 0;

// One process's entry, as the walk read it. Times are in 100 ns units, the
// creation time since 1601-01-01 UTC (0 when Windows gives none).
struct ProcessFacts {
    std::uint64_t processId = 0;
    std::uint64_t parentId = 0;
    const char16_t* name = nullptr;  // inside the snapshot's block, not terminated
    std::int32_t nameUnits = 0;
    std::uint32_t sessionId = 0;
    std::uint32_t threadCount = 0;
    std::uint32_t handleCount = 0;
    std::uint64_t workingSetBytes = 0;
    std::uint64_t peakWorkingSetBytes = 0;
    std::uint64_t privateBytes = 0;  // committed private memory (PagefileUsage)
    std::int64_t kernelTime = 0;
    std::int64_t userTime = 0;
    std::int64_t creationTime = 0;
    // Bytes moved by reads, writes and other I/O since the process started.
    std::uint64_t readTransferBytes = 0;
    std::uint64_t writeTransferBytes = 0;
    std::uint64_t otherTransferBytes = 0;
};

// The size of the last system process answer, for the next call's first
// block: past the first guess (256 KB, some 400 processes of a few threads,
// or 300 processes and 4,500 threads) every call would otherwise ask once too
// small.
extern constinit RememberedSize processAnswerSize;

class SystemProcessSnapshot {
public:
    SystemProcessSnapshot() = default;
    ~SystemProcessSnapshot();
    SystemProcessSnapshot(const SystemProcessSnapshot&) = delete;
    SystemProcessSnapshot& operator=(const SystemProcessSnapshot&) = delete;

    // Asks Windows once into a block of a first guess (what the last answer
    // of any call needed, with room to spare: processAnswerSize), and again
    // into a block of the size it said it needs (with room for processes
    // started meanwhile) while it answers that the block is too small, a
    // bounded number of times. CouldNotList after reporting NtQuerySystemInformation;
    // OutOfMemory when a block cannot be had. Taken again, it asks into the
    // block it has, so that a caller comparing two answers allocates once.
    FillOutcome take();

    // The next trusted entry; false at the end of the chain or at the first
    // entry that is not trusted.
    bool next(ProcessFacts& facts);

    // Walks the same answer again from its first entry.
    void restart();

private:
    unsigned char* block_ = nullptr;
    ULONG capacity_ = 0;
    std::size_t written_ = 0;  // what Windows said it wrote, never beyond the block
    std::size_t offset_ = 0;
    bool ended_ = true;
};

}  // namespace ludra
