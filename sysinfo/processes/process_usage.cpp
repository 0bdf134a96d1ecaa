// $getprocessusage(list, [integer intervalMs], [integer processId])
//
// Fills `list` with how busy the machine and each process were during an
// interval, and returns 0: a row for the machine as a whole, named _Total
// with an empty ProcessID, then a row per process that lived through the
// whole interval, in the order Windows lists them (a process that started
// or ended meanwhile has none, nor has one that was given the id of a
// process that ended: processes are told apart by id and creation time).
// With a processId other than 0: _Total and that process's row only.
// Columns, in order:
//
//   1 ProcessID      integer  empty in the _Total row
//   2 Name           text     the image name; _Total for the machine
//   3 CpuPercent     integer  hundredths of a percent of the whole machine:
//                             10000 is every logical processor of every
//                             group busy for the whole interval
//   4 KernelPercent  integer  the same, of the time in kernel mode
//   5 UserPercent    integer  the same, of the time in user mode
//   6 CpuTimeMs      integer  ms of CPU time (kernel + user) in the interval
//   7 WorkingSetKB   integer  KB (1024 bytes) at the interval's end
//   8 IoReadKB       integer  KB read during the interval
//   9 IoWriteKB      integer  KB written during the interval
//  10 IoOtherKB      integer  KB of other I/O (neither read nor write)
//
// _Total's CPU figures are the machine's own: busy is the whole machine's
// processor time less what its processors spent idle, the idle process's
// time in the same system answer as the rows (GetSystemTimes, busy = kernel
// + user - idle, only on a system that lists no idle process: Wine). No
// answer says how the machine split its busy time between kernel and user
// mode; user-mode time is always some thread's, so UserPercent is the user
// time of the processes that lived through the interval and KernelPercent
// the rest of the busy time (interrupts and deferred calls, which Windows
// charges to no process): they add up to CpuPercent, give or take a
// rounding. Its memory and I/O are the sums over the processes. No figure
// wraps: one beyond 32 bits reads 2147483647; a percent reads at most
// 10000. When the machine's times cannot be read, _Total's CPU cells stay
// empty; when the number of processors cannot, the processes' percents and
// _Total's CPU cells do (both reported).
//
// The interval: intervalMs from 10 to 10000 waits that long on the calling
// thread between two answers. Absent or 0, the call measures from the
// answer the previous call of this function in the host's process kept.
// Windows adds CPU time a clock tick (15.625 ms) at a time, so a
// measurement spans at least the shortest span, 250 ms (16 ticks): a call
// that comes sooner after the previous one waits out the rest, and one that
// comes later does not wait at all, so that a script polling from a timer
// of a quarter second or more never blocks its host. The first such call
// (or one made while another thread's call holds the earlier answer) waits
// 1000 ms, so no call answers 0 for lack of an earlier answer.
//
//   $getprocessusage(lUse, 500)        -> 0, what happened in the next 500 ms
//   $getprocessusage(lUse)             -> 0, what happened since the last call
//   $getprocessusage(lUse, 250, 4242)  -> 0, _Total and process 4242
//
// Results: -1 for a wrong number of parameters; -6 (ArgumentOutOfRange) for
// an interval other than 0 and 10 to 10000, nothing waited; -2 when the
// processes could not be listed (reported; the list holds its columns and no
// rows); else 0, also when parameter 1 holds no list (nothing is done then).
//
// Its cost is two system process answers and the wait (and two
// GetSystemTimes on Wine): every figure comes from those answers, no
// process is opened, and the two answers share one block.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/measuring_span.h"
#include "sysinfo/processes/kept_usage_sample.h"
#include "sysinfo/processes/process_figures.h"
#include "sysinfo/processes/process_snapshot.h"
#include "sysinfo/processes/usage_sample.h"
#include "sysinfo/shares.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

constexpr ColumnSpec kUsageColumns[] = {
    {u"ProcessID", kTypeInteger, 0},    {u"Name", kTypeCharacter, kCutTextCharacters},
    {u"CpuPercent", kTypeInteger, 0},   {u"KernelPercent", kTypeInteger, 0},
    {u"UserPercent", kTypeInteger, 0},  {u"CpuTimeMs", kTypeInteger, 0},
    {u"WorkingSetKB", kTypeInteger, 0}, {u"IoReadKB", kTypeInteger, 0},
    {u"IoWriteKB", kTypeInteger, 0},    {u"IoOtherKB", kTypeInteger, 0},
};

enum UsageColumn : std::int32_t {
    kProcessId = 1,
    kName,
    kCpuPercent,
    kKernelPercent,
    kUserPercent,
    kCpuTime,
    kWorkingSet,
    kIoRead,
    kIoWrite,
    kIoOther,
};

struct UsageRequest {
    DWORD intervalMs = 0;  // 0: since the kept sample
    DWORD onlyProcessId = 0;
};

// The processor time the machine had during the interval, in 100 ns units:
// its length by the performance counter times every logical processor of
// every group. 0 when either is not known.
double machineCapacity(const UsageSample& earlier, const UsageSample& later, DWORD processors) {
    const double seconds = later.taken.secondsSince(earlier.taken);
    return seconds * 10'000'000.0 * processors;
}

// The processes' memory, I/O and user time (the idle process has none),
// summed for _Total.
struct Sums {
    std::uint64_t workingSetBytes = 0;
    std::uint64_t readBytes = 0;
    std::uint64_t writeBytes = 0;
    std::uint64_t otherBytes = 0;
    std::uint64_t userTicks = 0;
};

void writeIo(RowWriter& row, std::uint64_t read, std::uint64_t write, std::uint64_t other) {
    row.setLong(kIoRead, kilobytes(read));
    row.setLong(kIoWrite, kilobytes(write));
    row.setLong(kIoOther, kilobytes(other));
}

// The machine's busy time in the interval, split into kernel and user mode,
// in 100 ns units, and the whole it is a share of.
struct BusyTime {
    bool known = false;
    double whole = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

// From the idle process: busy is the capacity less the idle time. No answer
// says how the machine split its busy time, but user-mode time is always a
// thread's, so the user time is what the processes were charged and the
// rest kernel time: interrupts and deferred calls, which Windows charges to
// no process (and the time of a process that ended meanwhile).
BusyTime busyFromIdle(std::uint64_t idle, double capacity, const Sums& sums) {
    BusyTime busy;
    if (capacity < 0) return busy;  // the number of processors is not known
    busy.known = true;
    busy.whole = capacity;
    const double idleTicks = static_cast<double>(idle);
    const auto busyTicks =
        static_cast<std::uint64_t>(std::llround(idleTicks < capacity ? capacity - idleTicks : 0));
    busy.user = std::min(busyTicks, sums.userTicks);
    busy.kernel = busyTicks - busy.user;
    return busy;
}

// From GetSystemTimes: busy is kernel + user - idle, of kernel + user.
BusyTime busyFromSystemTimes(const MachineTimes& earlier, const MachineTimes& later) {
    const std::uint64_t idle = growth(earlier.idle, later.idle);
    const std::uint64_t kernel = growth(earlier.kernel, later.kernel);
    BusyTime busy;
    busy.known = true;
    busy.user = growth(earlier.user, later.user);
    busy.whole = static_cast<double>(kernel) + static_cast<double>(busy.user);
    busy.kernel = kernel > idle ? kernel - idle : 0;
    return busy;
}

BusyTime busyOf(const MachineTimes& earlier, const MachineTimes& later, double capacity,
                const Sums& sums) {
    using Source = MachineTimes::Source;
    if (earlier.source != later.source) return {};
    if (later.source == Source::IdleProcess) {
        return busyFromIdle(growth(earlier.idle, later.idle), capacity, sums);
    }
    if (later.source == Source::SystemTimes) return busyFromSystemTimes(earlier, later);
    return {};
}

void writeTotal(RowWriter& row, const BusyTime& busy, const Sums& sums) {
    row.setText(kName, u"_Total");
    if (busy.known) {
        const std::uint64_t both = sumWithoutWrap(busy.kernel, busy.user);
        row.setLong(kCpuPercent, hundredths(static_cast<double>(both), busy.whole));
        row.setLong(kKernelPercent, hundredths(static_cast<double>(busy.kernel), busy.whole));
        row.setLong(kUserPercent, hundredths(static_cast<double>(busy.user), busy.whole));
        row.setLong(kCpuTime, capped(both / kTicksPerMillisecond));
    }
    row.setLong(kWorkingSet, kilobytes(sums.workingSetBytes));
    writeIo(row, sums.readBytes, sums.writeBytes, sums.otherBytes);
}

// The image name, cut where a cell's text is cut (no file name is longer).
void writeName(RowWriter& row, const ProcessFacts& facts) {
    if (facts.nameUnits <= 0) return;
    char16_t name[kCutTextCharacters + 1];
    std::int32_t units = 0;
    for (; units < facts.nameUnits && units < kCutTextCharacters; ++units) {
        name[units] = facts.name[units];
    }
    name[units] = 0;
    row.setText(kName, name);
}

void writeProcess(RowWriter& row, const ProcessFacts& now, const ProcessSample& before,
                  double capacity) {
    row.setLong(kProcessId, capped(now.processId));
    writeName(row, now);
    const std::uint64_t kernel = growth(before.kernelTime, now.kernelTime);
    const std::uint64_t user = growth(before.userTime, now.userTime);
    const std::uint64_t both = sumWithoutWrap(kernel, user);
    if (capacity >= 0) {
        row.setLong(kCpuPercent, hundredths(static_cast<double>(both), capacity));
        row.setLong(kKernelPercent, hundredths(static_cast<double>(kernel), capacity));
        row.setLong(kUserPercent, hundredths(static_cast<double>(user), capacity));
    }
    row.setLong(kCpuTime, capped(both / kTicksPerMillisecond));
    row.setLong(kWorkingSet, kilobytes(now.workingSetBytes));
    writeIo(row, growth(before.readBytes, now.readTransferBytes),
            growth(before.writeBytes, now.writeTransferBytes),
            growth(before.otherBytes, now.otherTransferBytes));
}

Sums sumsOf(SystemProcessSnapshot& snapshot, const UsageSample& earlier) {
    Sums sums;
    ProcessFacts facts;
    snapshot.restart();
    while (snapshot.next(facts)) {
        sums.workingSetBytes = sumWithoutWrap(sums.workingSetBytes, facts.workingSetBytes);
        const ProcessSample* before = earlier.find(facts.processId, facts.creationTime);
        if (before == nullptr) continue;
        sums.readBytes =
            sumWithoutWrap(sums.readBytes, growth(before->readBytes, facts.readTransferBytes));
        sums.writeBytes =
            sumWithoutWrap(sums.writeBytes, growth(before->writeBytes, facts.writeTransferBytes));
        sums.otherBytes =
            sumWithoutWrap(sums.otherBytes, growth(before->otherBytes, facts.otherTransferBytes));
        sums.userTicks = sumWithoutWrap(sums.userTicks, growth(before->userTime, facts.userTime));
    }
    return sums;
}

// The logical processors of every group; 0 (reported) when Windows does not say.
DWORD everyProcessor() {
    const DWORD processors = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (processors == 0) reportSystemError(u"GetActiveProcessorCount");
    return processors;
}

// _Total, then the row of each process that lived through the interval
// (only `onlyProcessId`'s when not 0), until the host refuses a row.
void writeRows(ListHandle& list, SystemProcessSnapshot& snapshot, const UsageSample& earlier,
               const UsageSample& later, DWORD onlyProcessId) {
    const DWORD processors = everyProcessor();
    const double capacity = processors != 0 ? machineCapacity(earlier, later, processors) : -1;
    // One value for the whole listing, moved from cell to cell.
    ValueHandle cell;
    {
        RowWriter total(list, cell);
        if (!total.added()) return;
        const Sums sums = sumsOf(snapshot, earlier);
        writeTotal(total, busyOf(earlier.machine, later.machine, capacity, sums), sums);
    }
    ProcessFacts facts;
    snapshot.restart();
    while (snapshot.next(facts)) {
        if (onlyProcessId != 0 && facts.processId != onlyProcessId) continue;
        const ProcessSample* lived = earlier.find(facts.processId, facts.creationTime);
        if (lived != nullptr) {
            RowWriter row(list, cell);
            if (!row.added()) return;
            writeProcess(row, facts, *lived, capacity);
        }
        if (onlyProcessId != 0) return;  // ids are unique in one answer
    }
}

FillOutcome fillProcessUsage(ListHandle& list, const UsageRequest& request) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kUsageColumns);

    SystemProcessSnapshot snapshot;
    FillOutcome before = FillOutcome::Filled;
    bool kept = false;
    UsageSampleOwner earlier = earlierSample(
        keptUsageSample, request.intervalMs,
        [&]() -> UsageSampleOwner {
            before = snapshot.take();
            if (before != FillOutcome::Filled) return nullptr;
            UsageSampleOwner sample = sampleUsage(snapshot);
            if (!sample) before = FillOutcome::OutOfMemory;
            return sample;
        },
        kept);
    if (!earlier) return before;
    FillOutcome after = snapshot.take();
    UsageSampleOwner later;
    if (after == FillOutcome::Filled) {
        later = sampleUsage(snapshot);
        if (!later) after = FillOutcome::OutOfMemory;
    }
    if (after != FillOutcome::Filled) {
        // The next call can still measure from the sample this one took.
        if (kept) keptUsageSample.giveBack(std::move(earlier));
        return after;
    }
    writeRows(list, snapshot, *earlier, *later, request.onlyProcessId);
    keptUsageSample.keep(std::move(later));
    return FillOutcome::Filled;
}

// The list, then optionally the interval and the id of the one process.
constexpr ParamCountRule kListIntervalAndProcessId{1, 3};

std::int32_t integerParam(const ScriptCall& call, std::uint16_t index) {
    return call.paramCount > index ? ValueHandle(call.params[index]->value).GetLong() : 0;
}

UsageRequest requestOf(const ScriptCall& call) {
    return {static_cast<DWORD>(integerParam(call, 1)), static_cast<DWORD>(integerParam(call, 2))};
}

}  // namespace

void getProcessUsage(const ScriptCall& call, ScriptResult& result) {
    // A wrong interval is refused before anything is asked or waited.
    if (call.paramCount >= 2 && call.paramCount <= kListIntervalAndProcessId.most &&
        !intervalAccepted(integerParam(call, 1))) {
        result.integer = kArgumentOutOfRange;
        return;
    }
    fillListParameter(call, result, kListIntervalAndProcessId, requestOf, fillProcessUsage);
}

}  // namespace ludra
