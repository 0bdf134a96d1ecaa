// The command-line reader (sysinfo/processes/command_line_reader.h) over
// what the input makes Windows answer: the probe that decides the way, then
// a few reads of one process through the same reader and block, as a listing
// makes them. Through the command line class: a block of the input's bytes,
// its counted string pointing inside it, at its edges or outside, with a
// written size that may be short, past the bytes or past the block. Through
// the PEB: the basic information's PEB address, and a process memory of up
// to three regions of the input's bytes, so that the PEB, its parameters and
// the characters' pointers may point anywhere, lengths may pass the maximum
// length, and a read that crosses a region's end stops short (failing with
// the bytes copied, as Windows does, succeeding with fewer bytes than asked,
// or failing with none). Every text the reader yields must lie inside what
// was given for it: the class's written bytes, or the bytes a successful
// memory read delivered into the block; a read that fails yields none; and
// whatever it reports must pass the reference host's checks.
//
// The input, read front to back (answer_fuzzing.h): the probe's status;
// then per read: the class answer (status, written size, filler, length of
// its bytes, the bytes; its pointer at offset 8 written as rebasePointer()
// reads it), the basic information (status, PEB address), how reads that
// stop short end, and the regions (address, size, length of the bytes given,
// a filler for the rest, the bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/answer_fuzzing.h"
#include "glue/heap_block.h"
#include "sysinfo/processes/command_line_reader.h"

namespace {

constexpr const char* kTarget = "command_line_fuzz";
constexpr DWORD kProcessId = 5000;
constexpr int kCommandLineClass = ludra::win::kProcessCommandLineInformation;

constexpr NTSTATUS kStatuses[] = {0,
                                  0,
                                  0,
                                  static_cast<NTSTATUS>(0x40000000),  // informational: a success
                                  ludra::win::kStatusInfoLengthMismatch,
                                  static_cast<NTSTATUS>(0xC0000023),  // buffer too small
                                  static_cast<NTSTATUS>(0x80000005),  // buffer overflow
                                  ludra::win::kStatusInvalidInfoClass,
                                  static_cast<NTSTATUS>(0xC0000002),  // not implemented
                                  static_cast<NTSTATUS>(0xC0000225),  // not found
                                  ludra::win::kStatusAccessDenied,
                                  ludra::win::kStatusPartialCopy};

NTSTATUS status(fuzzing::AnswerInput& in) {
    return kStatuses[in.pick(std::size(kStatuses))];
}

struct Region {
    std::uintptr_t start = 0;
    std::vector<unsigned char> bytes;
};

// How a memory read that reaches past a region's end answers.
enum class ShortRead { FailsWithCopied, SucceedsWithCopied, FailsWithNone };

// What Windows answers for one read of the command line.
struct ReadScript {
    NTSTATUS classStatus = 0;
    std::vector<unsigned char> classBytes;
    std::uint8_t classWrittenChoice = 0;
    std::uint16_t classWrittenAny = 0;
    std::uint8_t classFiller = 0;

    NTSTATUS basicStatus = 0;
    std::uint64_t peb = 0;
    ShortRead shortRead = ShortRead::FailsWithCopied;
    std::vector<Region> regions;
};

// Addresses the regions are put at; the input may also name any other.
constexpr std::uintptr_t kPlaces[] = {0x10000, 0x20000, 0x30000, 0x7FFE0000};

std::vector<unsigned char> bytesOf(fuzzing::AnswerInput& in, std::size_t count) {
    std::vector<unsigned char> bytes(count);
    bytes.resize(in.copyTo(bytes.data(), count, count));
    return bytes;
}

ReadScript readScript(fuzzing::AnswerInput& in) {
    ReadScript script;
    script.classStatus = status(in);
    script.classWrittenChoice = in.byte();
    script.classWrittenAny = in.word16();
    script.classFiller = in.byte();
    script.classBytes = bytesOf(in, in.word16());

    script.basicStatus = status(in);
    const std::uint8_t peb = in.byte();
    script.peb = peb < 0xF0 ? kPlaces[peb % std::size(kPlaces)] + (peb >> 2) * 8 : in.word64();
    script.shortRead = static_cast<ShortRead>(in.pick(3));
    for (std::uint32_t n = in.pick(4); n > 0; --n) {
        Region region;
        const std::uint8_t place = in.byte();
        region.start = place < 0xF0 ? kPlaces[place % std::size(kPlaces)] : in.word64();
        // Up to 128 KB, more than the longest counted string.
        const std::size_t size = std::size_t{in.word16()} * 2;
        const std::uint8_t filler = in.byte();
        region.bytes = bytesOf(in, in.word16());
        region.bytes.resize(size > region.bytes.size() ? size : region.bytes.size(), filler);
        script.regions.push_back(std::move(region));
    }
    return script;
}

// The written size a class answer gives, by the input's choice.
ULONG writtenSize(const ReadScript& script, std::size_t copied, ULONG length) {
    const auto bytes = static_cast<ULONG>(copied);
    switch (script.classWrittenChoice % 7) {
        case 0: return bytes - 1;
        case 1: return bytes + 1;
        case 2: return length;
        case 3: return 0xFFFFFFFF;
        case 4: return script.classWrittenAny;
        default: return bytes;
    }
}

// Where the reader may take a text from during one read: the bytes the
// class answer said it wrote, and the bytes successful memory reads
// delivered into the block.
struct Given {
    std::vector<std::pair<const unsigned char*, std::size_t>> spans;

    bool holds(const ludra::ReadText& text) const {
        for (const auto& [at, size] : spans) {
            if (fuzzing::liesInside(text.units, std::size_t(text.count) * 2, at, size)) return true;
        }
        return false;
    }
};

class ScriptedProcess {
public:
    ScriptedProcess(fuzzing::AnswerInput& in, const unsigned char* block)
        : in_(in), block_(block) {}

    void answerProbe() { probe_ = status(in_); }
    void next() {
        script_ = readScript(in_);
        given_ = Given{};
    }
    const Given& given() const { return given_; }

    NTSTATUS query(DWORD id, int informationClass, unsigned char* block, ULONG length,
                   ULONG* returnLength) {
        if (id != kProcessId) return probe_;  // the probe, on the library's own process
        if (informationClass == kCommandLineClass) return queryClass(block, length, returnLength);
        if (!ludra::win::ntSucceeded(script_.basicStatus)) return script_.basicStatus;
        if (length < 48) return ludra::win::kStatusInfoLengthMismatch;
        std::memset(block, 0, 48);
        std::memcpy(block + 8, &script_.peb, sizeof script_.peb);
        if (returnLength != nullptr) *returnLength = 48;
        return script_.basicStatus;
    }

    BOOL read(std::uintptr_t address, unsigned char* buffer, SIZE_T size, SIZE_T* read) {
        for (const Region& region : script_.regions) {
            if (address < region.start || address - region.start >= region.bytes.size()) continue;
            const std::size_t left = region.bytes.size() - (address - region.start);
            const std::size_t copied = size < left ? size : left;
            if (copied < size && script_.shortRead == ShortRead::FailsWithNone) break;
            std::memcpy(buffer, region.bytes.data() + (address - region.start), copied);
            if (read != nullptr) *read = copied;
            if (copied < size && script_.shortRead == ShortRead::FailsWithCopied) break;
            if (fuzzing::liesInside(buffer, copied, block_, ludra::kCommandLineBlockBytes))
                given_.spans.emplace_back(buffer, copied);
            return TRUE;
        }
        SetLastError(ERROR_PARTIAL_COPY);
        return FALSE;
    }

private:
    NTSTATUS queryClass(unsigned char* block, ULONG length, ULONG* returnLength) {
        if (!ludra::win::ntSucceeded(script_.classStatus)) return script_.classStatus;
        const std::size_t room = block != nullptr ? length : 0;
        const std::size_t copied =
            script_.classBytes.size() < room ? script_.classBytes.size() : room;
        if (copied != 0) std::memcpy(block, script_.classBytes.data(), copied);
        const ULONG written = writtenSize(script_, copied, length);
        const std::size_t claimed = written < room ? written : room;
        if (claimed > copied) std::memset(block + copied, script_.classFiller, claimed - copied);
        if (copied >= 16) fuzzing::rebasePointer(block + 8, block);
        if (returnLength != nullptr) *returnLength = written;
        if (block != nullptr) given_.spans.emplace_back(block, claimed);
        return script_.classStatus;
    }

    fuzzing::AnswerInput& in_;
    const unsigned char* block_;
    NTSTATUS probe_ = 0;
    ReadScript script_;
    Given given_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::AnswerInput in(data, size);
    fuzzing::LibraryCall call(kTarget);
    fakewin::machine().currentProcessId = 4000;
    fakewin::addProcess(kProcessId, u"fuzzed.exe", 4000);

    // The block as a listing has it: the reader's own size, from the
    // library's heap, so that a read past it is caught.
    const ludra::HeapArray<unsigned char> block(ludra::kCommandLineBlockBytes);
    if (!block) fuzzing::fail(kTarget, "no block");
    ScriptedProcess process(in, block.get());
    fakewin::ProcessDetailsState& details = fakewin::machine().details;
    details.rawProcessAnswer = [&](DWORD id, int informationClass, unsigned char* into,
                                   ULONG length, ULONG* returnLength) {
        return process.query(id, informationClass, into, length, returnLength);
    };
    details.rawMemory = [&](DWORD, std::uintptr_t address, unsigned char* into, SIZE_T bytes,
                            SIZE_T* read) { return process.read(address, into, bytes, read); };

    process.answerProbe();
    ludra::CommandLineReader reader;
    reader.decideWay();
    const HANDLE handle = OpenProcess(reader.accessNeeded(), FALSE, kProcessId);
    if (handle == nullptr) fuzzing::fail(kTarget, "the process did not open");
    for (int reads = 1 + static_cast<int>(in.pick(3)); reads > 0; --reads) {
        process.next();
        ludra::ReadText text;
        const bool read = reader.read(handle, block.get(), text);
        if (!read && text.count != 0) fuzzing::fail(kTarget, "a text from a read that failed");
        if (text.count < 0) fuzzing::fail(kTarget, "a text of a negative length");
        if (text.count != 0 &&
            (reinterpret_cast<std::uintptr_t>(text.units) % 2 != 0 || !process.given().holds(text)))
            fuzzing::fail(kTarget, "a command line outside what was given");
    }
    CloseHandle(handle);
    call.finish();
    return 0;
}
