// What one moment's per-processor performance answers say about the time
// each logical processor of each group has spent so far. Two samples taken
// apart give what each processor did in between; a sample is small (room
// for a group's 64 processors, 48 bytes each, a group), so one is kept from
// a call to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sysinfo/list_parameter.h"
#include "sysinfo/measuring_span.h"

namespace ludra {

// One processor's counts, in 100 ns units but the interrupts; the kernel
// time includes the idle, DPC and interrupt times, as Windows counts it.
struct ProcessorTimes {
    std::uint16_t group;
    std::uint16_t number;  // within its group
    std::uint32_t interrupts;
    std::uint64_t idle;
    std::uint64_t kernel;
    std::uint64_t user;
    std::uint64_t dpc;
    std::uint64_t interrupt;
};

// The head of one heap block; the processors follow it, by group, then by
// number.
struct ProcessorSample {
    SampleMoment taken;  // when the answers were taken
    std::size_t count;

    const ProcessorTimes* processors() const {
        return reinterpret_cast<const ProcessorTimes*>(this + 1);
    }
};

struct ProcessorSampleRelease {
    void operator()(ProcessorSample* sample) const noexcept;
};
using ProcessorSampleOwner = std::unique_ptr<ProcessorSample, ProcessorSampleRelease>;

// The times of every logical processor of every group now: one answer a
// group (the Ex form with the group's number where there is more than one
// group). Null when an answer failed (reported; `outcome` CouldNotList) or
// the sample's memory cannot be had (`outcome` OutOfMemory).
ProcessorSampleOwner sampleProcessors(FillOutcome& outcome);

}  // namespace ludra
