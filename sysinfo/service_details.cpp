// $getservicedetails(list, [text serviceName]) -> integer: fills `list` with
// one row per Win32 service of the local machine, in the order Windows lists
// them, saying how each is set up; with a service name that is not empty,
// only that service's row (names match without regard to case):
//
//   column 1  "Name"          text     the service name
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
// filled empty, and the listing goes on. Results: -1 for a wrong number of
// parameters; -2 when the services could not be listed (the failed Windows
// call is reported, and the list holds its columns and no rows); else 0,
// also when parameter 1 holds no list (nothing is done then). Running out of
// memory fails the whole message, as it does for every function.
#include <cstdint>
#include <new>
#include <optional>

#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/param_chain.h"
#include "glue/utf_buffers.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/fill_outcome.h"
#include "sysinfo/functions.h"
#include "sysinfo/service_config.h"
#include "sysinfo/service_name.h"
#include "sysinfo/service_pages.h"
#include "sysinfo/system_error.h"
#include "sysinfo/whole_text.h"
#include "sysinfo/win_handles.h"

namespace ludra {
namespace {

constexpr std::int32_t kNameLength = 255;
// The paths and texts are given whole; this is the longest a registry
// string of the service's keys holds in practice.
constexpr std::int32_t kLongTextLength = 32767;

constexpr ColumnSpec kDetailColumns[] = {
    {u"Name", kTypeCharacter, kNameLength},
    {u"DisplayName", kTypeCharacter, kNameLength},
    {u"Status", kTypeInteger, 0},
    {u"ProcessID", kTypeInteger, 0},
    {u"ServiceType", kTypeInteger, 0},
    {u"StartType", kTypeInteger, 0},
    {u"DelayedStart", kTypeInteger, 0},
    {u"BinaryPath", kTypeCharacter, kLongTextLength},
    {u"Account", kTypeCharacter, kNameLength},
    {u"Description", kTypeCharacter, kLongTextLength},
};

// Listing services and opening each one's configuration: nothing more.
constexpr DWORD kManagerAccess = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE;

// Which services a listing gives: every one, or the one of this name.
struct ServiceFilter {
    const char16_t* name = nullptr;  // null or empty: every service

    bool all() const { return name == nullptr || *name == 0; }
};

// Everything one row needs, and the blocks it is read and written through.
class DetailRows {
public:
    DetailRows(ListHandle& list, SC_HANDLE manager) : list_(list), manager_(manager) {}

    // Reads the service's configuration and adds its row; false when a
    // block could not be had.
    bool add(const ServicePages& pages, const ENUM_SERVICE_STATUS_PROCESSW& entry) {
        const char16_t* name = pages.text(entry.lpServiceName);
        ServiceConfiguration config;
        if (configs_.read(manager_, name, config) == ServiceConfigReader::Read::OutOfMemory) {
            return false;
        }
        const SERVICE_STATUS_PROCESS& status = entry.ServiceStatusProcess;
        RowWriter row(list_, cell_);
        if (!texts_.write(row, 1, name)) return false;
        if (!texts_.write(row, 2, pages.text(entry.lpDisplayName))) return false;
        row.setLong(3, static_cast<std::int32_t>(status.dwCurrentState));
        row.setLong(4, static_cast<std::int32_t>(status.dwProcessId));
        row.setLong(5, static_cast<std::int32_t>(status.dwServiceType));
        if (!config.known) return true;
        row.setLong(6, static_cast<std::int32_t>(config.startType));
        if (config.delayedStartKnown) row.setLong(7, config.delayedStart ? 1 : 0);
        if (!texts_.write(row, 8, config.binaryPath)) return false;
        if (!texts_.write(row, 9, config.account)) return false;
        return !config.descriptionKnown || texts_.write(row, 10, config.description);
    }

private:
    ListHandle& list_;
    SC_HANDLE manager_;
    ValueHandle cell_;  // one for every row; the first binding frees its own value
    ServiceConfigReader configs_;
    WholeTextWriter texts_;
};

// After a page failed, the rows of the pages before are no listing.
FillOutcome notListed(ListHandle& list) {
    if (list.RowCount() > 0) {
        list.ClearList();
        defineColumns(list, 1, kDetailColumns);
    }
    return FillOutcome::NotListed;
}

// Clears the list, defines its columns and adds a row per service the filter
// takes, page after page.
FillOutcome fillServiceDetails(ListHandle& list, const ServiceFilter& filter) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kDetailColumns);

    const ServiceManagerHandle manager(OpenSCManagerW(nullptr, nullptr, kManagerAccess));
    if (!manager) {
        reportSystemError(u"OpenSCManagerW");
        return FillOutcome::NotListed;
    }
    ServicePages pages;
    DetailRows rows(list, manager.get());
    for (;;) {
        switch (pages.next(manager.get())) {
            case ServicePages::Step::Page: break;
            case ServicePages::Step::Done: return FillOutcome::Filled;
            case ServicePages::Step::Failed: return notListed(list);
            case ServicePages::Step::OutOfMemory: return FillOutcome::OutOfMemory;
        }
        for (std::size_t i = 0; i < pages.entryCount(); ++i) {
            const ENUM_SERVICE_STATUS_PROCESSW entry = pages.entry(i);
            const char16_t* name = pages.text(entry.lpServiceName);
            if (pages.repeatsEarlier(name)) continue;
            if (!filter.all() && !sameServiceName(name, filter.name)) continue;
            if (!rows.add(pages, entry)) return FillOutcome::OutOfMemory;
            // Service names are unique: the one asked for is found.
            if (!filter.all()) return FillOutcome::Filled;
        }
    }
}

// The status $getservicedetails gives.
std::int32_t listServiceDetails(const ScriptCall& call) {
    if (call.paramCount < 1 || call.paramCount > 2) return kParamError;
    const ValueHandle listValue(call.params[0]->value);
    std::optional<ListHandle> list = listHeldBy(listValue);
    if (!list) return 0;

    HostTextBuffer<255> nameText;
    initText(nameText);
    if (call.paramCount == 2) {
        const ValueHandle name(call.params[1]->value);
        name.GetText(*nameText);
        name.NoteTextRead();
    }
    const Utf16Buffer name(*nameText);  // at most 255 characters: no allocation
    const ServiceFilter filter{name.units()};

    const FillOutcome outcome = fillServiceDetails(*list, filter);
    if (outcome == FillOutcome::OutOfMemory) {
        throw std::bad_alloc();  // until the library-wide no-throw convention lands
    }
    // Marked changed also after a failure: the list was cleared.
    markChanged(call.callInfo, 1);
    return outcome == FillOutcome::Filled ? 0 : kErrorGettingProcList;
}

}  // namespace

void getServiceDetails(const ScriptCall& call, ScriptResult& result) {
    result.integer = listServiceDetails(call);
}

}  // namespace ludra
