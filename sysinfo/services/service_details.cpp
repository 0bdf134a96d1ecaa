// $getservicedetails(list, [text serviceName]) -> integer: fills `list` with
// one row per Win32 service of the local machine, in the order Windows lists
// them, saying how each is set up; with a service name that is not empty,
// only that service's row (names match without regard to case, over the
// whole of Unicode, as the service manager matches them):
//
//   column 1  "Name"          text     the service name, whole
//   column 2  "DisplayName"   text     its display name
//   column 3  "Status"        integer  its current state, as $getservicelist
//                                      gives it: 1 stopped, 2 start pending,
//                                      3 stop pending, 4 running, 5 continue
//                                      pending, 6 pause pending, 7 paused
//   column 4  "ProcessID"     integer  the process that runs it; 0 when it
//                                      does not run
//   column 5  "ServiceType"   integer  Windows' code: 0x10 own process, 0x20
//                                      shared process, with 0x100 when it may
//                                      interact with the desktop, ...
//   column 6  "StartType"     integer  0 boot, 1 system, 2 automatic,
//                                      3 on demand, 4 disabled
//   column 7  "DelayedStart"  integer  1 for an automatic service started
//                                      late, else 0
//   column 8  "BinaryPath"    text     the command Windows starts it with,
//                                      whole (not cut at 255 characters)
//   column 9  "Account"       text     the account it runs under
//   column 10 "Description"   text     its description, whole
//
//   $getservicedetails(lServices)              -> 0, a row per service
//   $getservicedetails(lServices, "Spooler")   -> 0, the row of the spooler
//   $getservicedetails(lServices, "nosuch")    -> 0, no row
//
// A list that holds rows is cleared first, and the columns are defined
// before Windows is asked. Columns 6 to 10 stay empty for a service the user
// may not query, or one removed while it was being listed, without a report;
// any other failure of a service's calls is reported to the host with the
// call's name and the system message, leaves the cells that call would have
// filled empty, and the listing goes on. A machine with many services is
// read a page at a time; the rows are written once every page came. A host
// text holds at most 255 characters, so a name that fills them all may have
// been cut: it matches nothing, and neither does one with U+0000 inside.
// Results: -1 for a wrong number of parameters; -2 when the services could
// not be listed (the failed Windows call is reported, and the list holds its
// columns and no rows), when the host refused a row (the rows before it
// stay), or the host gives no handle on the list (nothing is done then);
// else 0, also when parameter 1 holds no list (nothing is done then). The
// list is marked as changed once it was touched. Running out of memory fails
// the whole message, as it does for every function.
#include <cstdint>
#include <cstring>

#include "glue/heap_block.h"
#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/services/enumeration_pages.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/text_parameter.h"
#include "sysinfo/services/service_config.h"
#include "sysinfo/services/service_name.h"
#include "sysinfo/services/service_pages.h"

namespace ludra {
namespace {

constexpr std::size_t kEntrySize = sizeof(ENUM_SERVICE_STATUS_PROCESSW);

// The service manager takes names of up to 256 characters.
constexpr std::int32_t kMostServiceNameCharacters = 256;

constexpr ColumnSpec kDetailColumns[] = {
    {u"Name", kTypeCharacter, kMostServiceNameCharacters},
    {u"DisplayName", kTypeCharacter, kCutTextCharacters},
    {u"Status", kTypeInteger, 0},
    {u"ProcessID", kTypeInteger, 0},
    {u"ServiceType", kTypeInteger, 0},
    {u"StartType", kTypeInteger, 0},
    {u"DelayedStart", kTypeInteger, 0},
    {u"BinaryPath", kTypeCharacter, kWholeTextCharacters},
    {u"Account", kTypeCharacter, kCutTextCharacters},
    {u"Description", kTypeCharacter, kWholeTextCharacters},
};

// Listing services and opening each one's configuration: nothing more.
constexpr DWORD kManagerAccess = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE;

// Which services a listing gives: every one, the one of this name, or none.
// The host gives at most 255 characters, each at most two units.
struct ServiceFilter {
    char16_t name[2 * kHostTextCharacters];
    std::int32_t units = 0;  // 0: every service
    // A name no service can have: one with U+0000 inside, or one that fills
    // the host's text and so may be a longer name cut.
    bool matchesNone = false;

    bool all() const { return units == 0 && !matchesNone; }
    bool takes(const char16_t* serviceName) const {
        return !matchesNone && sameServiceName(serviceName, name, units);
    }
};

// Read once parameter 1 is known to hold a list and before the list is taken.
ServiceFilter readFilter(const ScriptCall& call) {
    ServiceFilter filter{};
    if (call.paramCount < 2 || call.params[1] == nullptr) return filter;
    const TextArgument<> name(*call.params[1]);
    const std::int32_t count =
        name.unitCount() < 2 * kHostTextCharacters ? name.unitCount() : 2 * kHostTextCharacters;
    std::memcpy(filter.name, name.units(), sizeof(char16_t) * static_cast<std::size_t>(count));
    filter.units = count;
    filter.matchesNone = name.mayBeCut() || name.holdsNul();
    return filter;
}

// Writes a zero-terminated text whole (up to kWholeTextCharacters), where
// RowWriter::setText cuts at 255.
void writeWholeText(RowWriter& row, std::int32_t column, const char16_t* units,
                    WholeTextScratch& scratch) {
    std::int32_t count = 0;
    while (units[count] != 0 && count < 2 * kWholeTextCharacters) ++count;
    row.setWholeText(column, units, count, scratch);
}

enum class RowAdded { Added, Refused, OutOfMemory };

// Reads the service's configuration and adds its row.
RowAdded addDetailRow(ListHandle& list, ValueHandle& cell, ServiceConfigReader& configs,
                      WholeTextScratch& scratch, SC_HANDLE manager, const EnumerationPage& page,
                      const ENUM_SERVICE_STATUS_PROCESSW& entry) {
    const char16_t* name = page.name(entry.lpServiceName);
    ServiceConfiguration config;
    if (configs.read(manager, name, config) == ServiceConfigReader::Read::OutOfMemory) {
        return RowAdded::OutOfMemory;
    }
    const SERVICE_STATUS_PROCESS& status = entry.ServiceStatusProcess;
    RowWriter row(list, cell);
    if (!row.added()) return RowAdded::Refused;
    writeWholeText(row, 1, name, scratch);
    row.setText(2, page.name(entry.lpDisplayName));
    row.setLong(3, static_cast<std::int32_t>(status.dwCurrentState));
    row.setLong(4, static_cast<std::int32_t>(status.dwProcessId));
    row.setLong(5, static_cast<std::int32_t>(status.dwServiceType));
    if (!config.known) return RowAdded::Added;
    row.setLong(6, static_cast<std::int32_t>(config.startType));
    if (config.delayedStartKnown) row.setLong(7, config.delayedStart ? 1 : 0);
    writeWholeText(row, 8, config.binaryPath, scratch);
    row.setText(9, config.account);
    if (config.descriptionKnown) writeWholeText(row, 10, config.description, scratch);
    return RowAdded::Added;
}

// Adds a row per service the filter takes, in the order of the pages.
FillOutcome addDetailRows(ListHandle& list, SC_HANDLE manager, const EnumerationPages& pages,
                          const ServiceFilter& filter) {
    const HeapArray<WholeTextScratch> scratch(1);
    if (!scratch) return FillOutcome::OutOfMemory;
    ValueHandle cell;  // one for every row; the first binding frees its own value
    ServiceConfigReader configs;
    for (const EnumerationPage* page = pages.first(); page != nullptr; page = page->next) {
        for (DWORD i = 0; i < page->count; ++i) {
            ENUM_SERVICE_STATUS_PROCESSW entry;
            std::memcpy(&entry, page->entry(i, kEntrySize), kEntrySize);
            if (!filter.all() && !filter.takes(page->name(entry.lpServiceName))) continue;
            switch (addDetailRow(list, cell, configs, scratch[0], manager, *page, entry)) {
                case RowAdded::Added: break;
                case RowAdded::Refused: return FillOutcome::Filled;  // fillListParameter gives -2
                case RowAdded::OutOfMemory: return FillOutcome::OutOfMemory;
            }
            // Service names are unique: the one asked for is found.
            if (!filter.all()) return FillOutcome::Filled;
        }
    }
    return FillOutcome::Filled;
}

// Clears the list, defines its columns and adds a row per service the filter
// takes; CouldNotList when the services could not be listed (reported), and
// the list then has its columns and no rows.
FillOutcome fillServiceDetails(ListHandle& list, const ServiceFilter& filter) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kDetailColumns);

    ServiceManagerHandle manager;
    EnumerationPages pages(kEntrySize);
    const FillOutcome read =
        readServiceProcessPages(manager, kManagerAccess, pages, SERVICE_STATE_ALL);
    if (read != FillOutcome::Filled) return read;
    return addDetailRows(list, manager.get(), pages, filter);
}

}  // namespace

void getServiceDetails(const ScriptCall& call, ScriptResult& result) {
    fillListParameter(call, result, ParamCountRule{1, 2}, readFilter, fillServiceDetails);
}

}  // namespace ludra
