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

// The time the machine's processors spent idle, in 100 ns units summed over
// the processors. Windows lists an idle process (id 0) in the same system
// answer as the others, its kernel time the idle time of every processor of
// every group; GetSystemTimes covers only the calling thread's processor
// group on a machine of more than 64 logical processors, so it is asked
// only of a system that lists no idle process (Wine), and then gives the
// kernel (idle included) and user times too.
struct MachineTimes {
    enum class Source { None, IdleProcess, SystemTimes };
    Source source = Source::None;  // None when GetSystemTimes failed
    std::uint64_t idle = 0;
    std::uint64_t kernel = 0;  // GetSystemTimes only
    std::uint64_t user = 0;    // GetSystemTimes only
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

// A sample of every process `snapshot` holds (walked from its first entry),
// with the machine's times (from its idle process, else GetSystemTimes read
// now, a failure reported) and the performance counter; null when its
// memory cannot be had.
UsageSampleOwner sampleUsage(SystemProcessSnapshot& snapshot);

}  // namespace ludra
