// $getprocesslist(list, [bool bListModules, bool bListThreads])
//
// Fills `list` with one row per running process and returns 0. With
// bListModules true, each process row is followed by one row per module the
// process has loaded; with bListThreads true, then by one row per thread it
// owns. Columns, in order (the module and thread columns only when asked for):
//
//   szExeFile, ProcessID, CntThreads, ParentProcessID, PriClassbase,
//   PriorityClass, [ModuleName, ImagePath, ModuleProcID], [ThreadID, BasePriority]
//
// A process row fills columns 1 to 6 (PriorityClass only when it could be
// read); a module row ProcessID (of the process above), ModuleName, ImagePath
// and ModuleProcID; a thread row ThreadID and BasePriority. Texts are cut at
// 255 characters. A flag counts only as a boolean that is true. The idle
// process (id 0) gets its row without PriorityClass, no module rows and no
// report. With bListThreads, the processes and the threads come from one
// snapshot, so a process's CntThreads is the number of its thread rows.
//
//   $getprocesslist(lProcs)                  -> 6 columns, process rows
//   $getprocesslist(lProcs, kTrue, kTrue)    -> 11 columns, with modules and threads
//
// Results: -1 without parameters, -2 when the process snapshot cannot be
// taken or read (the list then has its columns and no rows), the host refused
// a row (the listing ends there) or gives no handle on the list (nothing is
// done then), else 0 (also when the first parameter holds no list; nothing is
// done then). Every Windows failure on
// the way is reported to the host with the failing call's name and the
// system message, and the listing goes on. The list is marked as changed
// once it was touched, whatever happened after.
#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "sysinfo/flag_parameter.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/processes/process_access.h"
#include "sysinfo/system_error.h"
#include "sysinfo/processes/thread_table.h"
#include "sysinfo/win_handles.h"

namespace ludra {
namespace {

// Both flags, so that a 32-bit process lists the modules it runs, not only
// its 64-bit ntdll and WOW64 layer.
constexpr DWORD kModuleSnapshotFlags = TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32;

// A module snapshot fails with ERROR_BAD_LENGTH while the target's loader
// data is changing and may succeed when asked again; a few tries, never an
// endless loop.
constexpr int kModuleSnapshotTries = 5;

// The idle process is no process one can open or look into: Windows refuses
// to open id 0, and a module snapshot of id 0 means the calling process, so it
// would list the host's modules a second time under the wrong id.
constexpr DWORD kIdleProcessId = 0;

constexpr std::int32_t kTextLength = 260;

constexpr ColumnSpec kProcessColumns[] = {
    {u"szExeFile", kTypeCharacter, kTextLength},
    {u"ProcessID", kTypeInteger, 0},
    {u"CntThreads", kTypeInteger, 0},
    {u"ParentProcessID", kTypeInteger, 0},
    {u"PriClassbase", kTypeInteger, 0},
    {u"PriorityClass", kTypeInteger, 0},
};
constexpr ColumnSpec kModuleColumns[] = {
    {u"ModuleName", kTypeCharacter, kTextLength},
    {u"ImagePath", kTypeCharacter, kTextLength},
    {u"ModuleProcID", kTypeInteger, 0},
};
constexpr ColumnSpec kThreadColumns[] = {
    {u"ThreadID", kTypeInteger, 0},
    {u"BasePriority", kTypeInteger, 0},
};

enum ProcessColumn : std::int32_t {
    kExeFile = 1,
    kProcessId,
    kThreadCount,
    kParentId,
    kPriClassBase,
    kPriorityClass,
    kModuleName,
    kImagePath,
    kModuleProcessId,
};

// What the two flags ask for.
struct ListingOptions {
    bool modules;
    bool threads;
};

// Where the thread cells go: the columns this fill defined for them, whatever
// else the host's list may still carry.
struct ThreadColumns {
    std::int32_t id;
    std::int32_t basePriority;
};

ThreadColumns defineListColumns(ListHandle& list, bool modules, bool threads) {
    std::int32_t next = defineColumns(list, 1, kProcessColumns);
    if (modules) next = defineColumns(list, next, kModuleColumns);
    if (threads) defineColumns(list, next, kThreadColumns);
    return {next, next + 1};
}

// `text` is a fixed array of a Tool Help entry; its last unit is made a
// terminator so that an unterminated entry cannot be read past its end.
template <std::size_t N>
void setEntryText(RowWriter& row, std::int32_t column, WCHAR (&text)[N]) {
    text[N - 1] = 0;
    row.setText(column, win::utf16(text));
}

std::int32_t asLong(DWORD value) {
    return static_cast<std::int32_t>(value);
}

// The process's priority class, or 0 when it cannot be read (reported).
DWORD readPriorityClass(DWORD processId) {
    const ProcessHandle process = openProcessForQuery(processId);
    if (!process) return 0;
    const DWORD priorityClass = GetPriorityClass(process.get());
    if (priorityClass == 0) reportSystemError(u"GetPriorityClass");
    return priorityClass;
}

// Each adder of rows answers false at a row the host refused: the listing
// ends there, a failed one.
bool addProcessRow(ListHandle& list, ValueHandle& cell, PROCESSENTRY32W& entry) {
    RowWriter row(list, cell);
    if (!row.added()) return false;
    setEntryText(row, kExeFile, entry.szExeFile);
    const DWORD priorityClass =
        entry.th32ProcessID == kIdleProcessId ? 0 : readPriorityClass(entry.th32ProcessID);
    row.setLong(kProcessId, asLong(entry.th32ProcessID));
    row.setLong(kThreadCount, asLong(entry.cntThreads));
    row.setLong(kParentId, asLong(entry.th32ParentProcessID));
    row.setLong(kPriClassBase, entry.pcPriClassBase);
    if (priorityClass != 0) row.setLong(kPriorityClass, asLong(priorityClass));
    return true;
}

// The module snapshot of `processId`, tried again while Windows answers
// ERROR_BAD_LENGTH. The last error is left as the last try set it.
ToolhelpSnapshot takeModuleSnapshot(DWORD processId) {
    for (int tries = 1;; ++tries) {
        ToolhelpSnapshot snapshot(CreateToolhelp32Snapshot(kModuleSnapshotFlags, processId));
        if (snapshot || GetLastError() != ERROR_BAD_LENGTH || tries == kModuleSnapshotTries) {
            return snapshot;
        }
    }
}

bool addModuleRows(DWORD processId, ListHandle& list, ValueHandle& cell) {
    const ToolhelpSnapshot snapshot = takeModuleSnapshot(processId);
    if (!snapshot) {
        reportSystemError(u"CreateToolhelp32Snapshot (of modules)");
        return true;
    }
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    if (!Module32FirstW(snapshot.get(), &entry)) {
        reportSystemError(u"Module32First");
        return true;
    }
    do {
        RowWriter row(list, cell);
        if (!row.added()) return false;
        row.setLong(kProcessId, asLong(processId));
        setEntryText(row, kModuleName, entry.szModule);
        setEntryText(row, kImagePath, entry.szExePath);
        row.setLong(kModuleProcessId, asLong(entry.th32ProcessID));
    } while (Module32NextW(snapshot.get(), &entry));
    return true;
}

bool addThreadRows(DWORD processId, ListHandle& list, ValueHandle& cell, ThreadColumns columns,
                   const ThreadTable& threads) {
    for (const ThreadInfo& thread : threads.threadsOf(processId)) {
        RowWriter row(list, cell);
        if (!row.added()) return false;
        row.setLong(columns.id, asLong(thread.id));
        row.setLong(columns.basePriority, thread.basePriority);
    }
    return true;
}

// Clears and fills the list; CouldNotList only when the process snapshot
// cannot be taken or its first entry read.
FillOutcome fillProcessList(ListHandle& list, const ListingOptions& options) {
    clearIfItHasRows(list);
    const ThreadColumns threadColumns = defineListColumns(list, options.modules, options.threads);

    // With threads, one snapshot holds both, so that a process's thread count
    // and its thread rows tell of the same moment.
    const DWORD flags =
        options.threads ? TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD : TH32CS_SNAPPROCESS;
    const ToolhelpSnapshot snapshot(CreateToolhelp32Snapshot(flags, 0));
    if (!snapshot) {
        reportSystemError(u"CreateToolhelp32Snapshot (of processes)");
        return FillOutcome::CouldNotList;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    if (!Process32FirstW(snapshot.get(), &entry)) {
        reportSystemError(u"Process32First");
        return FillOutcome::CouldNotList;
    }
    ThreadTable threadTable;
    if (options.threads && !threadTable.read(snapshot.get())) return FillOutcome::OutOfMemory;
    // One value for the whole listing: the handle is made with a value of its
    // own, which the first binding frees, and then moves from cell to cell.
    ValueHandle cell;
    do {
        // A refused row ends the listing; fillListParameter then answers -2.
        if (!addProcessRow(list, cell, entry)) break;
        if (options.modules && entry.th32ProcessID != kIdleProcessId &&
            !addModuleRows(entry.th32ProcessID, list, cell)) {
            break;
        }
        if (options.threads &&
            !addThreadRows(entry.th32ProcessID, list, cell, threadColumns, threadTable)) {
            break;
        }
    } while (Process32NextW(snapshot.get(), &entry));
    return FillOutcome::Filled;
}

// Read once parameter 1 is known to hold a list and before the list is
// taken, in the order the host has always seen the reads.
ListingOptions readOptions(const ScriptCall& call) {
    const bool modules = flagIsTrue(call.params[1]);
    const bool threads = flagIsTrue(call.params[2]);
    return {modules, threads};
}

}  // namespace

void getProcessList(const ScriptCall& call, ScriptResult& result) {
    fillListParameter(call, result, kOneOrMoreParameters, readOptions, fillProcessList);
}

}  // namespace ludra
