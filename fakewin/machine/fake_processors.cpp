// The fake per-processor performance answer and the count of processor
// groups, from machine().processors and machine().system.groupProcessors.
#include <cstring>

#include "fakewin/fake_machine.h"
#include "fakewin/fault_points.h"
#include "fakewin/machine/fake_processors.h"
#include "platform/win_api.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Writes one 48-byte record per processor into the caller's buffer. Both queries ask their own
// fault point, settle on a group that exists and end in answerGroup, which takes the number of
// records from groupCounts and their contents from the times table. The two are separate:
// processorTimes grows the table but not the processor count, and a processor without an entry
// still gets a record.
constexpr ULONG kRecordBytes = 48;

const std::vector<DWORD>& groupCounts() {
    return machine().system.groupProcessors;
}

// As Windows: as many of the group's records as fit, at least one must.
NTSTATUS answerGroup(WORD group, void* information, ULONG length, ULONG* returnLength) {
    // The caller must have checked group against groupCounts(), which is indexed here without a
    // test. A refusal reports the room for the whole group: 8 processors give 384.
    if (length < kRecordBytes || information == nullptr) {
        if (returnLength != nullptr) *returnLength = groupCounts()[group] * kRecordBytes;
        return ludra::win::kStatusInfoLengthMismatch;
    }
    // A length of 100 with 8 processors gives 100 / 48 = 2 records, and 96 is reported as written.
    const ULONG records = std::min<ULONG>(groupCounts()[group], length / kRecordBytes);
    auto* block = static_cast<unsigned char*>(information);
    const auto& times = machine().processors.times;
    for (ULONG number = 0; number < records; ++number) {
        FakeProcessorTimes entry;
        if (group < times.size() && number < times[group].size()) entry = times[group][number];
        unsigned char* record = block + number * kRecordBytes;
        // The fields end at byte 44, so this also zeroes the last 4 bytes of the record.
        std::memset(record, 0, kRecordBytes);
        std::memcpy(record + 0, &entry.idle, 8);
        std::memcpy(record + 8, &entry.kernel, 8);
        std::memcpy(record + 16, &entry.user, 8);
        std::memcpy(record + 24, &entry.dpc, 8);
        std::memcpy(record + 32, &entry.interrupt, 8);
        std::memcpy(record + 40, &entry.interrupts, 4);
    }
    if (returnLength != nullptr) *returnLength = records * kRecordBytes;
    return 0;
}

}  // namespace

// The reference lasts only until a later call grows the table, since resizing a vector can move
// its entries.
FakeProcessorTimes& processorTimes(WORD group, WORD number) {
    auto& times = machine().processors.times;
    if (times.size() <= group) times.resize(group + 1u);
    if (times[group].size() <= number) times[group].resize(number + 1u);
    return times[group][number];
}

NTSTATUS queryProcessorTimes(void* information, ULONG length, ULONG* returnLength) {
    std::uint32_t error = 0;
    if (shouldFail(Call::NtQueryProcessorTimes, error)) return statusForError(error);
    // answerGroup reads element 0, which an empty list does not have.
    if (groupCounts().empty()) return ludra::win::kStatusInvalidParameter;
    return answerGroup(0, information, length, returnLength);
}

}  // namespace fakewin

using namespace fakewin;

extern "C" {

WORD GetActiveProcessorGroupCount() {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::GetActiveProcessorGroupCount)) return 0;
    return static_cast<WORD>(groupCounts().size());
}

NTSTATUS NtQuerySystemInformationEx(SYSTEM_INFORMATION_CLASS informationClass, PVOID input,
                                    ULONG inputLength, PVOID information, ULONG informationLength,
                                    PULONG returnLength) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    std::uint32_t error = 0;
    // Asked before the class check, so an injected failure hides a wrong class or input.
    if (shouldFail(Call::NtQueryProcessorTimesEx, error)) return statusForError(error);
    if (static_cast<int>(informationClass) != ludra::win::kSystemProcessorPerformanceInformation) {
        return ludra::win::kStatusInvalidInfoClass;
    }
    if (input == nullptr || inputLength != sizeof(USHORT)) {
        return ludra::win::kStatusInvalidParameter;
    }
    USHORT group = 0;
    std::memcpy(&group, input, sizeof group);
    // Keeps the index in answerGroup in range: with one group, only 0 passes.
    if (group >= groupCounts().size()) return ludra::win::kStatusInvalidParameter;
    return answerGroup(group, information, informationLength, returnLength);
}

}  // extern "C"
