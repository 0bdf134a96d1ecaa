#include "sysinfo/processes/usage_sample.h"

#include <algorithm>
#include <new>

#include "glue/heap_block.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

static_assert(sizeof(UsageSample) % alignof(ProcessSample) == 0,
              "the processes follow the head, aligned");

std::uint64_t ticksOf(const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

ProcessSample sampleOf(const ProcessFacts& facts) {
    return {facts.processId,         facts.creationTime,      facts.kernelTime,
            facts.userTime,          facts.readTransferBytes, facts.writeTransferBytes,
            facts.otherTransferBytes};
}

// The machine's times from GetSystemTimes; a failure is reported.
MachineTimes systemTimes() {
    FILETIME idle{}, kernel{}, user{};
    MachineTimes times;
    if (!GetSystemTimes(&idle, &kernel, &user)) {
        reportSystemError(u"GetSystemTimes");
        return times;
    }
    times.source = MachineTimes::Source::SystemTimes;
    times.idle = ticksOf(idle);
    times.kernel = ticksOf(kernel);
    times.user = ticksOf(user);
    return times;
}

}  // namespace

const ProcessSample* UsageSample::find(std::uint64_t processId, std::int64_t creationTime) const {
    const ProcessSample* first = processes();
    const ProcessSample* last = first + count;
    const ProcessSample* found = std::lower_bound(
        first, last, processId,
        [](const ProcessSample& sample, std::uint64_t id) { return sample.processId < id; });
    if (found == last || found->processId != processId) return nullptr;
    return found->creationTime == creationTime ? found : nullptr;
}

void UsageSampleRelease::operator()(UsageSample* sample) const noexcept {
    freeBlock(sample);
}

UsageSampleOwner sampleUsage(SystemProcessSnapshot& snapshot) {
    // Read next to the answer, so that both describe one moment.
    const SampleMoment taken = SampleMoment::now();

    std::size_t count = 0;
    MachineTimes machine;
    ProcessFacts facts;
    snapshot.restart();
    while (snapshot.next(facts)) {
        ++count;
        if (facts.processId == kIdleProcessId && facts.kernelTime >= 0) {
            machine.source = MachineTimes::Source::IdleProcess;
            machine.idle = static_cast<std::uint64_t>(facts.kernelTime);
        }
    }
    if (machine.source == MachineTimes::Source::None) machine = systemTimes();
    if (count > (static_cast<std::size_t>(-1) - sizeof(UsageSample)) / sizeof(ProcessSample)) {
        return nullptr;
    }
    unsigned char* block =
        allocateArray<unsigned char>(sizeof(UsageSample) + count * sizeof(ProcessSample));
    if (block == nullptr) return nullptr;
    UsageSampleOwner sample(new (block) UsageSample{machine, taken, count});
    auto* processes = reinterpret_cast<ProcessSample*>(block + sizeof(UsageSample));
    std::size_t filled = 0;
    snapshot.restart();
    while (filled < count && snapshot.next(facts)) processes[filled++] = sampleOf(facts);
    sample->count = filled;
    std::sort(processes, processes + filled, [](const ProcessSample& a, const ProcessSample& b) {
        return a.processId < b.processId;
    });
    return sample;
}

}  // namespace ludra
