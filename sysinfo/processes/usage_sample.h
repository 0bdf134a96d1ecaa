// What one moment's answers say about the CPU time and I/O spent so far: the
// machine's times, the performance counter, and for each process its id,
// creation time, CPU times and transfer counts. Two samples taken apart give
// what happened in between; a sample is small (some 56 bytes a process), so
// one can be kept from a call to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/win_api.h"
#include "sysinfo/measuring_span.h"
#include "sysinfo/processes/process_snapshot.h"

namespace ludra {

// GetSystemTimes' answer, in 100 ns units summed over the processors; the
// kernel time includes the idle time. `read` is false when the call failed.
struct MachineTimes {
    bool read = false;
    std::uint64_t idle = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

struct ProcessSample {
    std::uint64_t processId;
    std::int64_t creationTime;
    std::int64_t kernelTime;
    std::int64_t userTime;
    std::uint64_t readBytes;
    std::uint64_t writeBytes;
    std::uint64_t otherBytes;
};

// The head of one heap block; the processes follow it, sorted by id.
struct UsageSample {
    MachineTimes machine;
    SampleMoment taken;  // when the answers were taken
    std::size_t count;

    const ProcessSample* processes() const {
        return reinterpret_cast<const ProcessSample*>(this + 1);
    }
    // The process with this id and creation time, or null: an id Windows
    // gave to another process meanwhile is another process.
    const ProcessSample* find(std::uint64_t processId, std::int64_t creationTime) const;
};

struct UsageSampleRelease {
    void operator()(UsageSample* sample) const noexcept;
};
using UsageSampleOwner = std::unique_ptr<UsageSample, UsageSampleRelease>;

// The machine's times now; a failure of GetSystemTimes is reported.
MachineTimes readMachineTimes();

// A sample of every process `snapshot` holds (walked from its first entry),
// with the machine's times and the performance counter read now; null when
// its memory cannot be had.
UsageSampleOwner sampleUsage(SystemProcessSnapshot& snapshot);

}  // namespace ludra
