// Native tests only: the scriptable times of each logical processor behind
// the fake per-processor performance answer, asked through
// NtQuerySystemInformation (the calling thread's group, 0 here; kind
// NtQueryProcessorTimes) or NtQuerySystemInformationEx with a group's number
// (kind NtQueryProcessorTimesEx), and GetActiveProcessorGroupCount. How many
// processors a group has is SystemFacts::groupProcessors (fake_system.h),
// which GetActiveProcessorCount also answers from: a processor that goes
// offline is a count made smaller.
#pragma once

#include <vector>

#include "platform/native_windows.h"

namespace fakewin {

// One processor's counts, in 100 ns units but the interrupts; the kernel
// time includes the idle, DPC and interrupt times, as Windows counts them.
struct FakeProcessorTimes {
    ULONGLONG idle = 0;
    ULONGLONG kernel = 0;
    ULONGLONG user = 0;
    ULONGLONG dpc = 0;
    ULONGLONG interrupt = 0;
    ULONG interrupts = 0;
};

struct ProcessorFacts {
    // times[group][number]; a processor with no entry here reads all zeros.
    std::vector<std::vector<FakeProcessorTimes>> times;
};

// The entry of that processor, made if it had none.
FakeProcessorTimes& processorTimes(WORD group, WORD number);

// NtQuerySystemInformation(SystemProcessorPerformanceInformation).
NTSTATUS queryProcessorTimes(void* information, ULONG length, ULONG* returnLength);

}  // namespace fakewin
