// The walk of the page-file answer (sysinfo/machine/page_files.h) over
// answers made of the input: NtQuerySystemInformation answers "too small"
// a few times, then gives a block of the input's bytes with a written size
// that may be short of them, past them or past the block, records with any
// next offset and sizes, and names pointing inside the block, at its edges or
// outside it. Every page file the walk yields must be a record of the chain
// wholly inside what Windows said it wrote, its used size no more than its
// total, its name wholly inside the written bytes at an even address; the
// walk ends; and whatever it reports must pass the reference host's checks.
//
// The input, read front to back (answer_fuzzing.h):
//   the number of "too small" answers (0-9);
//   the last answer's status, its written size;
//   the block's bytes; each record's name pointer (offset 24) is written as
//   rebasePointer() reads it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/answer_fuzzing.h"
#include "platform/win_api.h"
#include "sysinfo/machine/page_files.h"

namespace {

constexpr const char* kTarget = "page_files_fuzz";
constexpr std::size_t kRecordBytes = 32;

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
    static constexpr NTSTATUS kStatuses[] = {0,
                                             0,
                                             0,
                                             0,
                                             static_cast<NTSTATUS>(0x80000005),
                                             ludra::win::kStatusInvalidInfoClass,
                                             ludra::win::kStatusAccessDenied,
                                             ludra::win::kStatusNoMemory};
    return kStatuses[in.pick(std::size(kStatuses))];
}

ULONG writtenSize(std::uint8_t choice, std::uint16_t any, std::size_t copied, ULONG length) {
    const auto bytes = static_cast<ULONG>(copied);
    switch (choice % 7) {
        case 0: return 0;
        case 1: return bytes - 1;
        case 2: return length;
        case 3: return length + 1;
        case 4: return 0xFFFFFFFF;
        case 5: return any;
        default: return bytes;
    }
}

void rebaseNames(unsigned char* block, std::size_t copied) {
    std::size_t offset = 0;
    for (int records = 0; records < 4096 && copied - offset >= kRecordBytes; ++records) {
        fuzzing::rebasePointer(block + offset + 24, block);
        const ULONG next = readAt<ULONG>(block, offset);
        if (next == 0 || next > copied - offset) return;
        offset += next;
    }
}

void checkFile(const LastAnswer& answer, std::size_t offset, const ludra::PageFile& file) {
    const std::size_t written = answer.written < answer.length ? answer.written : answer.length;
    if (offset > written || written - offset < kRecordBytes)
        fuzzing::fail(kTarget, "a page file yielded past what was written");
    if (file.totalPages != readAt<ULONG>(answer.block, offset + 4))
        fuzzing::fail(kTarget, "a page file not the record at its place in the chain");
    if (file.usedPages > file.totalPages) fuzzing::fail(kTarget, "more used than its total");
    if (file.nameUnits == 0) return;
    const auto at = reinterpret_cast<std::uintptr_t>(file.name);
    if (at % 2 != 0 ||
        !fuzzing::liesInside(file.name, std::size_t(file.nameUnits) * 2, answer.block, written))
        fuzzing::fail(kTarget, "a name outside what was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::AnswerInput in(data, size);
    fuzzing::LibraryCall call(kTarget);

    int tooSmall = static_cast<int>(in.pick(10));
    LastAnswer answer;
    fakewin::machine().memory.rawPageFileAnswer = [&](unsigned char* block, ULONG length,
                                                      ULONG* returnLength) -> NTSTATUS {
        answer = LastAnswer{block, length};
        if (tooSmall > 0) {
            --tooSmall;
            return ludra::win::kStatusInfoLengthMismatch;
        }
        answer.status = lastStatus(in);
        const std::uint8_t choice = in.byte();
        const std::uint16_t any = in.word16();
        const std::size_t copied = in.copyTo(block, size, length);
        answer.written = writtenSize(choice, any, copied, length);
        rebaseNames(block, copied);
        *returnLength = answer.written;
        return answer.status;
    };

    ludra::PageFileAnswer pageFiles;
    const ludra::PageFileAnswer::Outcome outcome = pageFiles.take();
    ludra::PageFile file;
    if (outcome != ludra::PageFileAnswer::Outcome::Read) {
        if (outcome != ludra::PageFileAnswer::Outcome::OutOfMemory && pageFiles.next(file))
            fuzzing::fail(kTarget, "a page file of an answer that failed");
    } else {
        if (!ludra::win::ntSucceeded(answer.status))
            fuzzing::fail(kTarget, "a failed answer taken for page files");
        std::size_t offset = 0;
        int yielded = 0;
        for (; pageFiles.next(file); ++yielded) {
            if (yielded > 0) {
                const ULONG next = readAt<ULONG>(answer.block, offset);
                if (next == 0) fuzzing::fail(kTarget, "a page file yielded after the last one");
                offset += next;
            }
            checkFile(answer, offset, file);
            if (yielded > 1 << 20) fuzzing::fail(kTarget, "a walk that does not end");
        }
    }
    call.finish();
    return 0;
}
