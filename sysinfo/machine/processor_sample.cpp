/*
 * Builds one heap block holding a ProcessorSample head and, right behind it, a ProcessorTimes for
 * each record Windows answers with. sampleProcessors sizes the block for full groups, asks group
 * by group into a stack buffer and copies each record into the next free slot. A group whose
 * answer fails discards the whole sample, and the caller gets null with the reason in outcome.
 */
#include "sysinfo/machine/processor_sample.h"

#include <cstring>
#include <new>

#include "glue/heap_block.h"
#include "platform/win_api.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

static_assert(sizeof(ProcessorSample) % alignof(ProcessorTimes) == 0,
              "the processors follow the head, aligned");

template <class T>
T readAt(const unsigned char* record, std::size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

ProcessorTimes timesOf(const unsigned char* record, std::uint16_t group, std::uint16_t number) {
    return {group,
            number,
            readAt<std::uint32_t>(record, 40),
            readAt<std::uint64_t>(record, 0),
            readAt<std::uint64_t>(record, 8),
            readAt<std::uint64_t>(record, 16),
            readAt<std::uint64_t>(record, 24),
            readAt<std::uint64_t>(record, 32)};
}

// One group's answer into `answer`, which holds a whole group; the count of
// its records, or -1 when Windows failed it (reported).
long askGroup(WORD group, bool everyGroupAsked, unsigned char* answer, ULONG bytes) {
    const auto informationClass =
        static_cast<SYSTEM_INFORMATION_CLASS>(win::kSystemProcessorPerformanceInformation);
    ULONG written = 0;
    USHORT groupNumber = group;
    // With one group the plain form is the whole machine; with more it
    // answers the calling thread's group only.
    const NTSTATUS status =
        everyGroupAsked ? NtQuerySystemInformationEx(informationClass, &groupNumber,
                                                     sizeof groupNumber, answer, bytes, &written)
                        : NtQuerySystemInformation(informationClass, answer, bytes, &written);
    if (!win::ntSucceeded(status)) {
        // reportSystemError is given only the call's name, so the status is first turned into the
        // thread's last error.
        SetLastError(RtlNtStatusToDosError(status));
        reportSystemError(everyGroupAsked ? u"NtQuerySystemInformationEx (processor times)"
                                          : u"NtQuerySystemInformation (processor times)");
        return -1;
    }
    // Counts whole records only; a partial one at the end is dropped by the division.
    return static_cast<long>((written < bytes ? written : bytes) / win::kProcessorRecordBytes);
}

}  // namespace

void ProcessorSampleRelease::operator()(ProcessorSample* sample) const noexcept {
    // The sample sits at the start of its raw block, so freeing that address frees the processors
    // behind it too.
    freeBlock(sample);
}

ProcessorSampleOwner sampleProcessors(FillOutcome& outcome) {
    WORD groups = GetActiveProcessorGroupCount();
    if (groups == 0) {
        // The plain form still answers the calling thread's group.
        reportSystemError(u"GetActiveProcessorGroupCount");
        groups = 1;
    }
    // Room for full groups means the count++ below cannot run past the block: two groups get 2 *
    // 64 = 128 slots of 48 bytes, however few are used.
    const std::size_t room = std::size_t{groups} * win::kMostProcessorsInAGroup;
    unsigned char* block =
        allocateArray<unsigned char>(sizeof(ProcessorSample) + room * sizeof(ProcessorTimes));
    if (block == nullptr) {
        outcome = FillOutcome::OutOfMemory;
        return nullptr;
    }
    // Taken next to the answers, so that the two describe one moment.
    ProcessorSampleOwner sample(new (block) ProcessorSample{SampleMoment::now(), 0});
    auto* processors = reinterpret_cast<ProcessorTimes*>(block + sizeof(ProcessorSample));
    alignas(8) unsigned char answer[win::kMostProcessorsInAGroup * win::kProcessorRecordBytes];
    for (WORD group = 0; group < groups; ++group) {
        const long records = askGroup(group, groups > 1, answer, sizeof answer);
        if (records < 0) {
            outcome = FillOutcome::CouldNotList;
            return nullptr;
        }
        // Group rises in the outer loop and number in this one, so the processors come out sorted
        // by both, the order writeRows relies on to pair two samples in one pass.
        for (std::uint16_t number = 0; number < records; ++number) {
            processors[sample->count++] =
                timesOf(answer + std::size_t{number} * win::kProcessorRecordBytes, group, number);
        }
    }
    return sample;
}

}  // namespace ludra
