// $getservicelist(list) -> integer: fills `list` with the Win32 services of
// the local machine, one row each, in the order Windows gives them:
//
//   column 1 "Display Name"  text (255)  the service's display name
//   column 2 "Name"          text (255)  its service name
//   column 3 "Status"        integer     its current state: 1 stopped,
//                                        2 start pending, 3 stop pending,
//                                        4 running, 5 continue pending,
//                                        6 pause pending, 7 paused
//
//   $getservicelist(lServices)   -> 0, lServices has one row per service
//
// A list that holds rows is cleared first, and the three columns are defined
// before Windows is asked. A machine with many services is read a page at a
// time; the rows are written once every page came. Results: -1 for a wrong
// number of parameters; -2 when the services could not be listed (the failed
// Windows call is reported to the host with its name and the system message,
// and the list holds its columns and no rows, never the rows of an earlier
// listing), the host refused a row (the listing ends there) or gives no
// handle on the list (nothing is done then);
// else 0, also when parameter 1 holds no list (nothing is done then). The
// list is marked as changed once it was touched. Running out of memory fails
// the whole message, as it does for every function.
#include <cstring>

#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/services/enumeration_pages.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/services/service_pages.h"

namespace ludra {
namespace {

constexpr std::size_t kEntrySize = sizeof(ENUM_SERVICE_STATUSW);

constexpr ColumnSpec kServiceColumns[] = {
    {u"Display Name", kTypeCharacter, kCutTextCharacters},
    {u"Name", kTypeCharacter, kCutTextCharacters},
    {u"Status", kTypeInteger, 0},
};

// Stops at a row the host refuses, which makes the listing a failed one.
void addServiceRows(ListHandle& list, const EnumerationPages& pages) {
    if (pages.first() == nullptr) return;
    ValueHandle cell;  // one for every row; the first binding frees its own value
    for (const EnumerationPage* page = pages.first(); page != nullptr; page = page->next) {
        for (DWORD i = 0; i < page->count; ++i) {
            ENUM_SERVICE_STATUSW entry;
            std::memcpy(&entry, page->entry(i, kEntrySize), kEntrySize);
            RowWriter row(list, cell);
            if (!row.added()) return;
            row.setText(1, page->name(entry.lpDisplayName));
            row.setText(2, page->name(entry.lpServiceName));
            row.setLong(3, static_cast<std::int32_t>(entry.ServiceStatus.dwCurrentState));
        }
    }
}

// Clears the list, defines its columns and adds a row per service;
// CouldNotList when the services could not be listed (reported), and the
// list then has its columns and no rows.
FillOutcome fillServiceList(ListHandle& list) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kServiceColumns);

    ServiceManagerHandle manager;
    EnumerationPages pages(kEntrySize);
    const FillOutcome read = readServicePages(
        manager, SC_MANAGER_ENUMERATE_SERVICE, pages, u"EnumServicesStatusW",
        [](SC_HANDLE opened, unsigned char* buffer, DWORD size, DWORD* bytesNeeded,
           DWORD* servicesReturned, DWORD* resumeHandle) {
            return EnumServicesStatusW(opened, SERVICE_WIN32, SERVICE_STATE_ALL,
                                       reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer), size,
                                       bytesNeeded, servicesReturned, resumeHandle);
        });
    if (read != FillOutcome::Filled) return read;
    addServiceRows(list, pages);
    return FillOutcome::Filled;
}

}  // namespace

void getServiceList(const ScriptCall& call, ScriptResult& result) {
    fillListParameter(call, result, kExactlyOneParameter, fillServiceList);
}

}  // namespace ludra
