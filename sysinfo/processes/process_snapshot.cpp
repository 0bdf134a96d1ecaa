#include "sysinfo/processes/process_snapshot.h"

#include <cstring>

#include "glue/heap_block.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

// The 64-bit layout of an entry and of the thread records behind it.
constexpr std::size_t kEntrySize = 0x100;
constexpr std::size_t kThreadSize = 0x50;
constexpr std::size_t kNextEntryOffset = 0x00;
constexpr std::size_t kNumberOfThreads = 0x04;
constexpr std::size_t kCreateTime = 0x20;
constexpr std::size_t kUserTime = 0x28;
constexpr std::size_t kKernelTime = 0x30;
constexpr std::size_t kImageNameLength = 0x38;  // bytes, USHORT
constexpr std::size_t kImageNameBuffer = 0x40;
constexpr std::size_t kUniqueProcessId = 0x50;
constexpr std::size_t kInheritedFromProcessId = 0x58;
constexpr std::size_t kHandleCount = 0x60;
constexpr std::size_t kSessionId = 0x64;
constexpr std::size_t kPeakWorkingSetSize = 0x88;
constexpr std::size_t kWorkingSetSize = 0x90;
constexpr std::size_t kPagefileUsage = 0xB8;
constexpr std::size_t kReadTransferCount = 0xE8;
constexpr std::size_t kWriteTransferCount = 0xF0;
constexpr std::size_t kOtherTransferCount = 0xF8;

// A machine with a few hundred processes answers in a few hundred KB; the
// first guess fits most machines in one call.
constexpr ULONG kFirstGuess = 256 * 1024;
// Room for the processes and threads that start between two calls.
constexpr ULONG kSlack = 64 * 1024;
// More than any machine's answer could be: a bigger size asked for is taken
// for a broken answer rather than allocated.
constexpr ULONG kLargestBlock = 256u * 1024 * 1024;
// The first call and four more: on a machine where processes keep starting,
// each answer can be outgrown by the time of the next call.
constexpr int kMostCalls = 5;

}  // namespace

constinit RememberedSize processAnswerSize{kFirstGuess, kSlack};

namespace {

template <typename T>
T readAt(const unsigned char* entry, std::size_t offset) {
    T value;
    std::memcpy(&value, entry + offset, sizeof value);
    return value;
}

// The size of the next block after an answer "too small" for `size` that
// said `needed`: what it needs and the slack, and at least double the last
// try when it said nothing useful. 0 when that would pass the bound.
ULONG nextBlockSize(ULONG size, ULONG needed) {
    std::uint64_t next = std::uint64_t{needed} + kSlack;
    if (needed <= size) next = std::uint64_t{size} * 2;
    return next <= kLargestBlock ? static_cast<ULONG>(next) : 0;
}

}  // namespace

SystemProcessSnapshot::~SystemProcessSnapshot() {
    freeBlock(block_);
}

FillOutcome SystemProcessSnapshot::take() {
    ULONG size = capacity_ != 0 ? capacity_ : processAnswerSize.firstBlock();
    written_ = 0;
    ended_ = true;
    for (int call = 1;; ++call) {
        if (size > capacity_) {
            freeBlock(block_);
            capacity_ = 0;
            block_ = allocateArray<unsigned char>(size);
            if (block_ == nullptr) return FillOutcome::OutOfMemory;
            capacity_ = size;
        }
        ULONG needed = 0;
        const NTSTATUS status =
            NtQuerySystemInformation(SystemProcessInformation, block_, size, &needed);
        if (win::ntSucceeded(status)) {
            written_ = needed <= size ? needed : size;
            processAnswerSize.remember(static_cast<std::uint32_t>(written_));
            restart();
            return FillOutcome::Filled;
        }
        const ULONG next = nextBlockSize(size, needed);
        if (status != win::kStatusInfoLengthMismatch || call == kMostCalls || next == 0) {
            SetLastError(RtlNtStatusToDosError(status));
            reportSystemError(u"NtQuerySystemInformation");
            return FillOutcome::CouldNotList;
        }
        size = next;
    }
}

void SystemProcessSnapshot::restart() {
    offset_ = 0;
    ended_ = written_ < kEntrySize;
}

bool SystemProcessSnapshot::next(ProcessFacts& facts) {
    if (ended_) return false;
    ended_ = true;  // until this entry proves sound
    if (offset_ > written_ || written_ - offset_ < kEntrySize) return false;
    const unsigned char* entry = block_ + offset_;
    const std::size_t room = written_ - offset_;

    const ULONG nextOffset = readAt<ULONG>(entry, kNextEntryOffset);
    const ULONG threads = readAt<ULONG>(entry, kNumberOfThreads);
    const std::size_t extent = nextOffset != 0 ? nextOffset : room;
    if (extent < kEntrySize || extent > room || threads > (extent - kEntrySize) / kThreadSize)
        return false;

    const USHORT nameBytes = readAt<USHORT>(entry, kImageNameLength);
    const auto nameAddress = readAt<std::uintptr_t>(entry, kImageNameBuffer);
    const auto start = reinterpret_cast<std::uintptr_t>(block_);
    if (nameBytes != 0) {
        const bool inside = nameAddress >= start && nameAddress - start <= written_ &&
                            written_ - (nameAddress - start) >= nameBytes;
        if (!inside || nameBytes % 2 != 0 || nameAddress % 2 != 0) return false;
        facts.name = reinterpret_cast<const char16_t*>(nameAddress);
    } else {
        facts.name = nullptr;
    }
    facts.nameUnits = nameBytes / 2;
    facts.processId = readAt<std::uint64_t>(entry, kUniqueProcessId);
    facts.parentId = readAt<std::uint64_t>(entry, kInheritedFromProcessId);
    facts.threadCount = threads;
    facts.handleCount = readAt<ULONG>(entry, kHandleCount);
    facts.sessionId = readAt<ULONG>(entry, kSessionId);
    facts.workingSetBytes = readAt<std::uint64_t>(entry, kWorkingSetSize);
    facts.peakWorkingSetBytes = readAt<std::uint64_t>(entry, kPeakWorkingSetSize);
    facts.privateBytes = readAt<std::uint64_t>(entry, kPagefileUsage);
    facts.kernelTime = readAt<std::int64_t>(entry, kKernelTime);
    facts.userTime = readAt<std::int64_t>(entry, kUserTime);
    facts.creationTime = readAt<std::int64_t>(entry, kCreateTime);
    facts.readTransferBytes = readAt<std::uint64_t>(entry, kReadTransferCount);
    facts.writeTransferBytes = readAt<std::uint64_t>(entry, kWriteTransferCount);
    facts.otherTransferBytes = readAt<std::uint64_t>(entry, kOtherTransferCount);

    if (nextOffset != 0) {
        offset_ += nextOffset;
        ended_ = false;
    }
    return true;
}

}  // namespace ludra
