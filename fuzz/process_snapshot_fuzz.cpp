// The walk of the system process answer (sysinfo/processes/process_snapshot.h)
// over answers made of the input: NtQuerySystemInformation answers "too
// small" with sizes needed that lie, then gives a block of the input's bytes
// with a written size that may be short of them, past them or past the
// block, entries with any next offset and thread count, and image names
// pointing inside the block, at its edges or outside it. Every entry the walk
// yields must be one of the chain inside what Windows said it wrote, its
// threads inside the entry, its name wholly inside the written bytes; and
// whatever it reports must pass the reference host's checks.
//
// The input, read front to back (answer_fuzzing.h):
//   the number of "too small" answers (0-5), each one's size needed;
//   the last answer's status, its written size and a filler byte for what
//   it says it wrote past the input's bytes;
//   the block's bytes; each entry's name pointer (offset 0x40) is written
//   as rebasePointer() reads it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/answer_fuzzing.h"
#include "sysinfo/processes/process_snapshot.h"

namespace {

constexpr const char* kTarget = "process_snapshot_fuzz";

// The 64-bit layout, as Windows documents it.
constexpr std::size_t kEntrySize = 0x100;
constexpr std::size_t kThreadSize = 0x50;

// A size needed that the walk takes for a broken answer rather than
// allocate for, even without its slack (sysinfo/processes/process_snapshot.cpp).
constexpr ULONG kPastLargestBlock = 256u * 1024 * 1024;

// What the last call was given and answered.
struct LastAnswer {
    const unsigned char* block = nullptr;
    ULONG length = 0;
    NTSTATUS status = 0;
    ULONG written = 0;
};

template <typename T>
T readAt(const unsigned char* block, std::size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

NTSTATUS lastStatus(fuzzing::AnswerInput& in) {
    static constexpr NTSTATUS kStatuses[] = {
        0,
        0,
        0,
        0,
        static_cast<NTSTATUS>(0x40000000),  // informational: a success
        static_cast<NTSTATUS>(0x80000005),  // buffer overflow: a warning
        ludra::win::kStatusAccessDenied,
        ludra::win::kStatusNoMemory};
    return kStatuses[in.pick(std::size(kStatuses))];
}

// The written size the last answer gives, by the input's `choice`.
ULONG writtenSize(std::uint8_t choice, std::uint16_t any, std::size_t copied, ULONG length) {
    const auto bytes = static_cast<ULONG>(copied);
    switch (choice % 8) {
        case 0: return 0;
        case 1: return bytes - 1;
        case 2: return bytes + 1;
        case 3: return length;
        case 4: return length + 1;
        case 5: return 0xFFFFFFFF;
        case 6: return any;
        default: return bytes;
    }
}

// Rewrites the name pointer of every entry of the chain the input's bytes
// make, as far as they reach.
void rebaseNames(unsigned char* block, std::size_t copied) {
    std::size_t offset = 0;
    for (int entries = 0; entries < 4096 && copied - offset >= 0x48; ++entries) {
        fuzzing::rebasePointer(block + offset + 0x40, block);
        const ULONG next = readAt<ULONG>(block, offset);
        if (next == 0 || next > copied - offset) return;
        offset += next;
    }
}

// The entry the walk yielded as the `index`th, at `offset` of the chain:
// it must lie inside what was written and be the entry read there.
void checkEntry(const LastAnswer& answer, std::size_t offset, const ludra::ProcessFacts& facts) {
    const std::size_t written = answer.written < answer.length ? answer.written : answer.length;
    const unsigned char* block = answer.block;
    if (offset > written || written - offset < kEntrySize)
        fuzzing::fail(kTarget, "an entry yielded past what was written");
    const ULONG next = readAt<ULONG>(block, offset);
    const std::size_t extent = next != 0 ? next : written - offset;
    if (extent > written - offset)
        fuzzing::fail(kTarget, "an entry whose next offset leaves the block");
    const ULONG threads = readAt<ULONG>(block, offset + 4);
    if (facts.threadCount != threads || kEntrySize + std::uint64_t{threads} * kThreadSize > extent)
        fuzzing::fail(kTarget, "an entry whose threads do not fit in it");
    if (facts.processId != readAt<std::uint64_t>(block, offset + 0x50))
        fuzzing::fail(kTarget, "an entry's id not the one at its place in the chain");
    if (facts.nameUnits == 0) return;
    const auto name = readAt<std::uintptr_t>(block, offset + 0x40);
    const std::size_t bytes = std::size_t(facts.nameUnits) * 2;
    if (reinterpret_cast<std::uintptr_t>(facts.name) != name ||
        readAt<USHORT>(block, offset + 0x38) != bytes)
        fuzzing::fail(kTarget, "a name not the one the entry points to");
    if (name % 2 != 0 || !fuzzing::liesInside(facts.name, bytes, block, written))
        fuzzing::fail(kTarget, "a name outside what was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::AnswerInput in(data, size);
    fuzzing::LibraryCall call(kTarget);

    int tooSmall = static_cast<int>(in.pick(6));
    LastAnswer answer;
    fakewin::machine().details.rawSystemAnswer = [&](unsigned char* block, ULONG length,
                                                     ULONG* returnLength) -> NTSTATUS {
        answer = LastAnswer{block, length};
        if (tooSmall > 0) {
            --tooSmall;
            *returnLength = fuzzing::sizeNeeded(in, length, kPastLargestBlock);
            return ludra::win::kStatusInfoLengthMismatch;
        }
        answer.status = lastStatus(in);
        const std::uint8_t choice = in.byte();
        const std::uint16_t any = in.word16();
        const std::uint8_t filler = in.byte();
        const std::size_t copied = in.copyTo(block, size, length);
        answer.written = writtenSize(choice, any, copied, length);
        const std::size_t claimed = answer.written < length ? answer.written : length;
        if (claimed > copied) std::memset(block + copied, filler, claimed - copied);
        rebaseNames(block, copied);
        *returnLength = answer.written;
        return answer.status;
    };

    ludra::SystemProcessSnapshot snapshot;
    const ludra::FillOutcome outcome = snapshot.take();
    ludra::ProcessFacts facts;
    if (outcome != ludra::FillOutcome::Filled) {
        if (snapshot.next(facts)) fuzzing::fail(kTarget, "an entry of an answer that failed");
    } else {
        if (!ludra::win::ntSucceeded(answer.status))
            fuzzing::fail(kTarget, "a failed answer taken for a snapshot");
        std::size_t offset = 0;
        for (int index = 0; snapshot.next(facts); ++index) {
            if (index > 0) {
                const ULONG next = readAt<ULONG>(answer.block, offset);
                if (next == 0) fuzzing::fail(kTarget, "an entry yielded after the last one");
                offset += next;
            }
            checkEntry(answer, offset, facts);
        }
        if (snapshot.next(facts)) fuzzing::fail(kTarget, "an entry yielded after the walk ended");
    }
    call.finish();
    return 0;
}
