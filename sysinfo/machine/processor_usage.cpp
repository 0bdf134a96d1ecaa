// $getprocessorusage(list, [integer intervalMs])
//
// Fills `list` with how busy each logical processor of every processor group
// was during an interval, and returns 0: a row a processor, by group and then
// by number within the group, then a row for the whole machine named _Total.
// Columns, in order:
//
//   1 Name                text     "group,number" ("0,3"); _Total for the machine
//   2 Group               integer  the processor group; empty in _Total
//   3 Number              integer  the processor within its group; empty in _Total
//   4 BusyPercent         integer  hundredths of a percent of that processor
//                                  (10000: busy the whole interval): user
//                                  and kernel time less idle
//   5 UserPercent         integer  the same, of user-mode time
//   6 KernelPercent       integer  the same, of kernel-mode time without idle
//                                  (DPCs and interrupts included)
//   7 InterruptPercent    integer  the same, of time spent in interrupts
//   8 DpcPercent          integer  the same, of time spent in DPCs
//   9 IdlePercent         integer  the same, of idle time
//  10 InterruptsPerSecond integer  interrupts the processor took, a second
//
// In _Total the percents are hundredths of the whole machine (10000: every
// processor of every group busy), as $getprocessusage's _Total is, and the
// interrupts are the sum. A processor that came or went between the two
// answers has a row with its name, group and number and empty figures, and
// counts in no _Total figure.
//
// The interval is $getprocessusage's: intervalMs from 10 to 10000 waits that
// long between two answers; absent or 0, the call measures from the previous
// call of this function without waiting once 250 ms have passed since it
// (a sooner call waits out the rest; the first waits 1000 ms).
//
//   $getprocessorusage(lCpu, 500)  -> 0, each processor over the next 500 ms
//   $getprocessorusage(lCpu)       -> 0, each processor since the last call
//
// Results: -1 for a wrong number of parameters; -6 (ArgumentOutOfRange) for
// an interval other than 0 and 10 to 10000, nothing waited; -2 when the
// processors' times could not be read (reported; the list holds its columns
// and no rows) or the host refused a row; else 0, also when parameter 1
// holds no list (nothing is done then).
#include <cstdint>

#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "sysinfo/decimal_format.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/machine/kept_processor_sample.h"
#include "sysinfo/machine/megabytes.h"
#include "sysinfo/measuring_span.h"
#include "sysinfo/shares.h"

namespace ludra {
namespace {

constexpr ColumnSpec kProcessorColumns[] = {
    {u"Name", kTypeCharacter, kCutTextCharacters},
    {u"Group", kTypeInteger, 0},
    {u"Number", kTypeInteger, 0},
    {u"BusyPercent", kTypeInteger, 0},
    {u"UserPercent", kTypeInteger, 0},
    {u"KernelPercent", kTypeInteger, 0},
    {u"InterruptPercent", kTypeInteger, 0},
    {u"DpcPercent", kTypeInteger, 0},
    {u"IdlePercent", kTypeInteger, 0},
    {u"InterruptsPerSecond", kTypeInteger, 0},
};

enum ProcessorColumn : std::int32_t {
    kName = 1,
    kGroup,
    kNumber,
    kBusy,
    kUser,
    kKernel,
    kInterrupt,
    kDpc,
    kIdle,
    kInterruptsPerSecond,
};

// What one processor, or all of them, spent during the interval.
struct Spent {
    std::uint64_t whole = 0;  // kernel + user: the time counted
    std::uint64_t busy = 0;
    std::uint64_t user = 0;
    std::uint64_t kernelBusy = 0;
    std::uint64_t interrupt = 0;
    std::uint64_t dpc = 0;
    std::uint64_t idle = 0;
    std::uint64_t interrupts = 0;

    void add(const Spent& other) {
        whole = sumWithoutWrap(whole, other.whole);
        busy = sumWithoutWrap(busy, other.busy);
        user = sumWithoutWrap(user, other.user);
        kernelBusy = sumWithoutWrap(kernelBusy, other.kernelBusy);
        interrupt = sumWithoutWrap(interrupt, other.interrupt);
        dpc = sumWithoutWrap(dpc, other.dpc);
        idle = sumWithoutWrap(idle, other.idle);
        interrupts = sumWithoutWrap(interrupts, other.interrupts);
    }
};

Spent spentBetween(const ProcessorTimes& before, const ProcessorTimes& after) {
    Spent spent;
    const std::uint64_t kernel = growth(before.kernel, after.kernel);
    spent.user = growth(before.user, after.user);
    spent.whole = sumWithoutWrap(kernel, spent.user);
    // Idle time is kernel time; a tick more of it than of the kernel's is
    // rounding, not time.
    spent.idle = growth(before.idle, after.idle);
    if (spent.idle > kernel) spent.idle = kernel;
    spent.kernelBusy = kernel - spent.idle;
    spent.busy = sumWithoutWrap(spent.kernelBusy, spent.user);
    spent.interrupt = growth(before.interrupt, after.interrupt);
    spent.dpc = growth(before.dpc, after.dpc);
    // The count is a ULONG that wraps; the difference modulo 2^32 is right
    // across one wrap.
    spent.interrupts = static_cast<std::uint32_t>(after.interrupts - before.interrupts);
    return spent;
}

void writeSpent(RowWriter& row, const Spent& spent, double seconds) {
    const auto whole = static_cast<double>(spent.whole);
    row.setLong(kBusy, hundredths(static_cast<double>(spent.busy), whole));
    row.setLong(kUser, hundredths(static_cast<double>(spent.user), whole));
    row.setLong(kKernel, hundredths(static_cast<double>(spent.kernelBusy), whole));
    row.setLong(kInterrupt, hundredths(static_cast<double>(spent.interrupt), whole));
    row.setLong(kDpc, hundredths(static_cast<double>(spent.dpc), whole));
    row.setLong(kIdle, hundredths(static_cast<double>(spent.idle), whole));
    const double perSecond = seconds > 0 ? static_cast<double>(spent.interrupts) / seconds : 0;
    row.setLong(kInterruptsPerSecond, clampedToInt32(static_cast<std::uint64_t>(perSecond + 0.5)));
}

// "group,number", as Windows' own counters name a processor.
void writeName(RowWriter& row, const ProcessorTimes& processor) {
    char16_t name[2 * kDecimal32Room];
    std::size_t length = formatDecimal32(processor.group, name);
    name[length++] = u',';
    length += formatDecimal32(processor.number, name + length);
    name[length] = 0;
    row.setText(kName, name);
    row.setLong(kGroup, processor.group);
    row.setLong(kNumber, processor.number);
}

bool comesBefore(const ProcessorTimes& a, const ProcessorTimes& b) {
    return a.group != b.group ? a.group < b.group : a.number < b.number;
}

// A row a processor of either answer, in order (both are sorted), then
// _Total, until the host refuses a row.
void writeRows(ListHandle& list, const ProcessorSample& earlier, const ProcessorSample& later) {
    const double seconds = later.taken.secondsSince(earlier.taken);
    const ProcessorTimes* before = earlier.processors();
    const ProcessorTimes* const beforeEnd = before + earlier.count;
    const ProcessorTimes* after = later.processors();
    const ProcessorTimes* const afterEnd = after + later.count;
    Spent total;
    ValueHandle cell;  // one value for the whole listing, moved from cell to cell
    while (before != beforeEnd || after != afterEnd) {
        RowWriter row(list, cell);
        if (!row.added()) return;
        if (after == afterEnd || (before != beforeEnd && comesBefore(*before, *after))) {
            writeName(row, *before++);  // gone since
        } else if (before == beforeEnd || comesBefore(*after, *before)) {
            writeName(row, *after++);  // come since
        } else {
            writeName(row, *after);
            const Spent spent = spentBetween(*before++, *after++);
            writeSpent(row, spent, seconds);
            total.add(spent);
        }
    }
    RowWriter row(list, cell);
    if (!row.added()) return;
    row.setText(kName, u"_Total");
    writeSpent(row, total, seconds);
}

FillOutcome fillProcessorUsage(ListHandle& list, DWORD intervalMs) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kProcessorColumns);

    FillOutcome outcome = FillOutcome::Filled;
    bool kept = false;
    ProcessorSampleOwner earlier = earlierSample(
        keptProcessorSample, intervalMs, [&] { return sampleProcessors(outcome); }, kept);
    if (!earlier) return outcome;
    ProcessorSampleOwner later = sampleProcessors(outcome);
    if (!later) {
        // The next call can still measure from the sample this one took.
        if (kept) keptProcessorSample.giveBack(std::move(earlier));
        return outcome;
    }
    writeRows(list, *earlier, *later);
    keptProcessorSample.keep(std::move(later));
    return FillOutcome::Filled;
}

// The list, then optionally the interval.
constexpr ParamCountRule kListAndInterval{1, 2};

std::int32_t intervalOf(const ScriptCall& call) {
    return call.paramCount > 1 ? ValueHandle(call.params[1]->value).GetLong() : 0;
}

}  // namespace

void getProcessorUsage(const ScriptCall& call, ScriptResult& result) {
    // Read once; a wrong interval is refused before anything is asked or waited.
    const std::int32_t intervalMs = call.paramCount == 2 ? intervalOf(call) : 0;
    if (!intervalAccepted(intervalMs)) {
        result.integer = kArgumentOutOfRange;
        return;
    }
    fillListParameter(
        call, result, kListAndInterval,
        [intervalMs](const ScriptCall&) { return static_cast<DWORD>(intervalMs); },
        fillProcessorUsage);
}

}  // namespace ludra
