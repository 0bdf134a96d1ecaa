// $getprocessdetails(list, [integer processId])
//
// Fills `list` with one row per process, or only the row of the process
// whose id is given (when the second parameter is there and not 0), and
// returns 0. Columns, in order:
//
//   1 ProcessID          integer
//   2 ParentProcessID    integer
//   3 Name               text     the image name Windows gives the process
//   4 ImagePath          text     the full Win32 path of the executable
//   5 CommandLine        text     the whole command line, however long
//   6 UserName           text     DOMAIN\user of the process's token
//   7 SessionID          integer
//   8 Threads            integer
//   9 Handles            integer
//  10 WorkingSetKB       integer  KB (1024 bytes)
//  11 PeakWorkingSetKB   integer  KB
//  12 PrivateKB          integer  KB of private committed memory
//  13 KernelTimeMs       integer  ms of CPU time in kernel mode
//  14 UserTimeMs         integer  ms of CPU time in user mode
//  15 CreationTime       text     UTC, ISO 8601: 2026-12-18T21:16:54.123Z
//  16 PriorityClass      integer  as GetPriorityClass gives it: 32 normal, 64 idle, ...
//
// No figure wraps: one beyond 32 bits reads 2147483647. A cell that cannot
// be read stays empty: the image path, command line and user of a process
// (and PriorityClass) one may not look into, or that ended meanwhile (also when Windows gave its
// id to a new process: the handle's creation time is not the answer's), or
// that has none (the pseudo-processes Registry and Memory Compression have
// no image file and no command line), CreationTime of a process Windows
// gives no creation time. Those are not reported; any other failure of a
// call about one process is reported with the call's name and the system
// message, and the listing goes on. An account that cannot be named shows
// its SID (S-1-5-21-...). A text with malformed UTF-16 shows U+FFFD for
// each malformed unit. A row the host refuses ends the listing with -2.
//
//   $getprocessdetails(lProcs)        -> 0, one row per process
//   $getprocessdetails(lProcs, 4242)  -> 0, the row of process 4242 (none if it runs no more)
//
// Results: -1 for a wrong number of parameters; -2 when the processes could
// not be listed at all (reported; the list holds its columns and no rows);
// else 0, also when parameter 1 holds no list (nothing is done then).
//
// The figures of every process come from one system-wide answer, without
// opening any process (so they are there also for the protected processes
// and those of other users); only the path, command line and user are asked
// of each process, through one handle with the least access they need
// (where the command line must be read from the process's memory and a
// process refuses that, query access alone: its path and user without it).
#include <cstddef>
#include <memory>
#include <new>

#include "glue/heap_block.h"
#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/utf_buffers.h"
#include "glue/value_handle.h"
#include "sysinfo/processes/account_names.h"
#include "sysinfo/processes/command_line_reader.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/processes/process_access.h"
#include "sysinfo/processes/process_figures.h"
#include "sysinfo/processes/process_reading.h"
#include "sysinfo/processes/process_snapshot.h"
#include "sysinfo/utc_time_text.h"
#include "sysinfo/win_handles.h"

namespace ludra {
namespace {

constexpr ColumnSpec kDetailColumns[] = {
    {u"ProcessID", kTypeInteger, 0},
    {u"ParentProcessID", kTypeInteger, 0},
    {u"Name", kTypeCharacter, 260},
    {u"ImagePath", kTypeCharacter, kWholeTextCharacters},
    {u"CommandLine", kTypeCharacter, kWholeTextCharacters},
    {u"UserName", kTypeCharacter, kAccountNameUnits},
    {u"SessionID", kTypeInteger, 0},
    {u"Threads", kTypeInteger, 0},
    {u"Handles", kTypeInteger, 0},
    {u"WorkingSetKB", kTypeInteger, 0},
    {u"PeakWorkingSetKB", kTypeInteger, 0},
    {u"PrivateKB", kTypeInteger, 0},
    {u"KernelTimeMs", kTypeInteger, 0},
    {u"UserTimeMs", kTypeInteger, 0},
    {u"CreationTime", kTypeCharacter, kUtcTimeUnits},
    {u"PriorityClass", kTypeInteger, 0},
};

enum DetailColumn : std::int32_t {
    kProcessId = 1,
    kParentId,
    kName,
    kImagePath,
    kCommandLine,
    kUserName,
    kSessionId,
    kThreads,
    kHandles,
    kWorkingSet,
    kPeakWorkingSet,
    kPrivate,
    kKernelTime,
    kUserTime,
    kCreationTime,
    kPriorityClass,
};

// The idle process is no process one can open. Windows gives it no name in
// the system answer; it is shown with the one Tool Help gives it.
constexpr char16_t kIdleProcessName[] = u"[System Process]";

// What one listing works in: too large for a host's stack, so it is taken
// from the heap once per listing and serves every row.
struct DetailScratch {
    alignas(8) unsigned char block[kCommandLineBlockBytes];
    WholeTextScratch text;
    AccountNames accounts;
    CommandLineReader commandLines;
};

// The scratch of one listing, from the library's heap (glue/heap_block.h);
// null when it cannot be had.
struct ScratchRelease {
    void operator()(DetailScratch* scratch) const noexcept {
        scratch->~DetailScratch();
        freeBlock(scratch);
    }
};
using ScratchOwner = std::unique_ptr<DetailScratch, ScratchRelease>;

static_assert(alignof(DetailScratch) <= alignof(std::max_align_t), "malloc's alignment holds it");

ScratchOwner newScratch() noexcept {
    void* block = allocateArray<unsigned char>(sizeof(DetailScratch));
    return ScratchOwner(block != nullptr ? new (block) DetailScratch : nullptr);
}

void addFigures(RowWriter& row, const ProcessFacts& facts, DetailScratch& scratch) {
    row.setLong(kProcessId, capped(facts.processId));
    row.setLong(kParentId, capped(facts.parentId));
    if (facts.nameUnits > 0) {
        row.setWholeText(kName, facts.name, facts.nameUnits, scratch.text);
    } else if (facts.processId == kIdleProcessId) {
        row.setText(kName, kIdleProcessName);
    }
    row.setLong(kSessionId, capped(facts.sessionId));
    row.setLong(kThreads, capped(facts.threadCount));
    row.setLong(kHandles, capped(facts.handleCount));
    row.setLong(kWorkingSet, kilobytes(facts.workingSetBytes));
    row.setLong(kPeakWorkingSet, kilobytes(facts.peakWorkingSetBytes));
    row.setLong(kPrivate, kilobytes(facts.privateBytes));
    row.setLong(kKernelTime, cappedTime(facts.kernelTime));
    row.setLong(kUserTime, cappedTime(facts.userTime));
    char16_t created[kUtcTimeUnits + 1];
    if (formatUtcTime(facts.creationTime, created) > 0) row.setText(kCreationTime, created);
}

// True when `process` is the process the system answer spoke of, created at
// `creationTime`: between the answer and the open, the process may have
// ended and Windows given its id to a new one, whose path, command line and
// user must not fill this row. A handle whose times cannot be read proves
// nothing either (reported unless the process may not be looked into).
bool isTheProcessListed(HANDLE process, std::int64_t creationTime) {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        reportUnlessUnreadable(u"GetProcessTimes", process);
        return false;
    }
    const std::uint64_t handleCreation =
        (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
    return handleCreation == static_cast<std::uint64_t>(creationTime);
}

// A path Windows gives for a process that has no image file: a bare name
// (as for Registry and Memory Compression) is no path.
bool isPath(const char16_t* units, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        if (units[i] == u'\\') return true;
    }
    return false;
}

// The image path, command line, user and priority class, through one handle.
void addWhatTheProcessTells(RowWriter& row, const ProcessFacts& facts, DetailScratch& scratch) {
    const auto processId = static_cast<DWORD>(facts.processId);
    scratch.commandLines.decideWay();
    // The command line may need more than query access (read from the
    // process's memory); a process that refuses that, as a protected one
    // does, still tells its path and user through query access alone.
    const DWORD commandLineAccess = scratch.commandLines.accessNeeded();
    DWORD granted = 0;
    const ProcessHandle process = openProcessForQuery(processId, commandLineAccess, kQueryAccess,
                                                      OpenFailure::ReportUnlessUnreadable, granted);
    if (!process || !isTheProcessListed(process.get(), facts.creationTime)) return;
    const bool commandLineReadable = granted == commandLineAccess;
    auto* path = reinterpret_cast<char16_t*>(scratch.block);
    DWORD pathUnits = kWholeTextCharacters + 1;
    if (QueryFullProcessImageNameW(process.get(), 0, win::wide(path), &pathUnits)) {
        if (isPath(path, pathUnits)) {
            row.setWholeText(kImagePath, path, static_cast<std::int32_t>(pathUnits), scratch.text);
        }
    } else if (GetLastError() != ERROR_GEN_FAILURE) {  // a process without an image file
        reportUnlessUnreadable(u"QueryFullProcessImageNameW", process.get());
    }
    ReadText commandLine;
    if (commandLineReadable &&
        scratch.commandLines.read(process.get(), scratch.block, commandLine)) {
        row.setWholeText(kCommandLine, commandLine.units, commandLine.count, scratch.text);
    }
    const char16_t* user = nullptr;
    std::int32_t userUnits = 0;
    if (scratch.accounts.userOf(process.get(), user, userUnits)) {
        row.setWholeText(kUserName, user, userUnits, scratch.text);
    }
    // The class $setprocesspriority sets, read through the same handle.
    const DWORD priorityClass = GetPriorityClass(process.get());
    if (priorityClass != 0) {
        row.setLong(kPriorityClass, static_cast<std::int32_t>(priorityClass));
    } else {
        reportUnlessUnreadable(u"GetPriorityClass", process.get());
    }
}

// Clears the list, defines its columns and adds the row of every process,
// or only of `onlyProcessId` when it is not 0.
FillOutcome fillProcessDetails(ListHandle& list, DWORD onlyProcessId) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kDetailColumns);

    SystemProcessSnapshot snapshot;
    const FillOutcome taken = snapshot.take();
    if (taken != FillOutcome::Filled) return taken;
    const ScratchOwner scratch = newScratch();
    if (!scratch) return FillOutcome::OutOfMemory;

    // One value for the whole listing, moved from cell to cell.
    ValueHandle cell;
    ProcessFacts facts;
    while (snapshot.next(facts)) {
        if (onlyProcessId != 0 && facts.processId != onlyProcessId) continue;
        RowWriter row(list, cell);
        if (!row.added()) break;  // fillListParameter gives -2
        addFigures(row, facts, *scratch);
        if (facts.processId != kIdleProcessId && facts.processId <= 0xFFFFFFFFu) {
            addWhatTheProcessTells(row, facts, *scratch);
        }
        if (onlyProcessId != 0) break;  // ids are unique in one answer
    }
    return FillOutcome::Filled;
}

}  // namespace

void getProcessDetails(const ScriptCall& call, ScriptResult& result) {
    fillListParameter(call, result, kListAndProcessId, processIdOption, fillProcessDetails);
}

}  // namespace ludra
