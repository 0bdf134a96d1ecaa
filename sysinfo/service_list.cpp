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
// before Windows is asked. Results: -1 for a wrong number of parameters; -2
// when the services could not be listed (the failed Windows call is reported
// to the host with its name and the system message, and the list holds its
// columns and no rows, never the rows of an earlier listing); else 0, also
// when parameter 1 holds no list (nothing is done then). Running out of
// memory fails the whole message, as it does for every function.
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/param_chain.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/functions.h"
#include "sysinfo/system_error.h"
#include "sysinfo/win_handles.h"

namespace ludra {
namespace {

constexpr std::int32_t kNameLength = 255;
constexpr DWORD kEntrySize = sizeof(ENUM_SERVICE_STATUSW);

constexpr ColumnSpec kServiceColumns[] = {
    {u"Display Name", kTypeCharacter, kNameLength},
    {u"Name", kTypeCharacter, kNameLength},
    {u"Status", kTypeInteger, 0},
};

// Where one enumeration call delivered its entries. Windows writes the entry
// array at the start of the block and the names behind it in the same block.
struct DeliveredEntries {
    const unsigned char* block = nullptr;
    std::size_t blockSize = 0;
    DWORD count = 0;
};

// A name of an entry, or an empty text when the pointer does not lead to a
// zero-terminated name inside the block (Windows may also give no display
// name at all): nothing outside the block is ever read.
const char16_t* nameInBlock(const DeliveredEntries& entries, const WCHAR* name) {
    static constexpr char16_t kNoName[] = u"";
    const auto address = reinterpret_cast<std::uintptr_t>(name);
    const auto start = reinterpret_cast<std::uintptr_t>(entries.block);
    const std::uintptr_t end = start + entries.blockSize;
    if (name == nullptr || address < start || address >= end || address % 2 != 0) return kNoName;
    const char16_t* units = win::utf16(name);
    for (std::uintptr_t at = address; at + 2 <= end; at += 2, ++units) {
        if (*units == 0) return win::utf16(name);
    }
    return kNoName;
}

void addServiceRows(ListHandle& list, const DeliveredEntries& entries) {
    if (entries.count == 0) return;
    ValueHandle cell;  // one for every row; the first binding frees its own value
    for (DWORD i = 0; i < entries.count; ++i) {
        ENUM_SERVICE_STATUSW entry;
        std::memcpy(&entry, entries.block + std::size_t{i} * kEntrySize, kEntrySize);
        RowWriter row(list, cell);
        row.setText(1, nameInBlock(entries, entry.lpDisplayName));
        row.setText(2, nameInBlock(entries, entry.lpServiceName));
        row.setLong(3, static_cast<std::int32_t>(entry.ServiceStatus.dwCurrentState));
    }
}

// Services returned as Windows left it, but never more entries than the block
// can hold: a count beyond that would make the rows read past its end.
DWORD boundedCount(DWORD servicesReturned, std::size_t blockSize) {
    const std::size_t fit = blockSize / kEntrySize;
    return servicesReturned < fit ? servicesReturned : static_cast<DWORD>(fit);
}

// A service installed between two calls makes the next one answer "more
// data" again; on a machine where services keep coming, a few rounds are all
// a listing waits for: the probe, the fetch and three more tries.
constexpr int kMostEnumerationCalls = 5;

// Room for a whole fresh listing after a call that answered "more data":
// Windows counts in bytes needed only the entries it did not deliver, so
// when it delivered some, the room they took is added back. One entry of
// slack, as for the first fetch. 0 when that does not fit in 32 bits, which
// no buffer Windows could fill would need.
DWORD roomAfterMoreData(DWORD size, DWORD bytesNeeded, DWORD servicesReturned) {
    const std::uint64_t room =
        std::uint64_t{servicesReturned > 0 ? size : 0} + bytesNeeded + kEntrySize;
    return room <= 0xFFFFFFFFu ? static_cast<DWORD>(room) : 0;
}

// Every Win32 service in one answer of EnumServicesStatusW. The probe learns
// the size: one entry of room is too small for any entry with its names, so
// on a machine with services it answers "more data". Each later call starts
// again from the first service into a block with room for all of them, so
// the rows always come from one call, never from pieces of several. Returns
// false once a call fails otherwise, the tries are used up, or the size
// asked for cannot be given, each after reporting the call's last error.
// Throws std::bad_alloc when the block cannot be had.
class ServiceEnumeration {
public:
    bool run(SC_HANDLE manager) {
        unsigned char* buffer = probe_;
        DWORD size = kEntrySize;
        for (int call = 1;; ++call) {
            DWORD bytesNeeded = 0;
            DWORD servicesReturned = 0;
            DWORD resumeHandle = 0;
            if (EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                    reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer), size,
                                    &bytesNeeded, &servicesReturned, &resumeHandle)) {
                entries_ = {buffer, size, boundedCount(servicesReturned, size)};
                return true;
            }
            const DWORD room = roomAfterMoreData(size, bytesNeeded, servicesReturned);
            if (GetLastError() != ERROR_MORE_DATA || call == kMostEnumerationCalls || room == 0) {
                reportSystemError(u"EnumServicesStatusW");
                return false;
            }
            // Zero-filled, so that entries beyond those Windows wrote read as
            // entries without names rather than as stray bytes.
            block_.reset(new unsigned char[room]());
            buffer = block_.get();
            size = room;
        }
    }

    const DeliveredEntries& entries() const { return entries_; }

private:
    alignas(ENUM_SERVICE_STATUSW) unsigned char probe_[kEntrySize] = {};
    std::unique_ptr<unsigned char[]> block_;
    DeliveredEntries entries_;
};

// Clears the list, defines its columns and adds a row per service; false
// when the services could not be listed (reported), and the list then has
// its columns and no rows.
bool fillServiceList(ListHandle& list) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kServiceColumns);

    const ServiceManagerHandle manager(
        OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) {
        reportSystemError(u"OpenSCManagerW");
        return false;
    }
    ServiceEnumeration enumeration;
    if (!enumeration.run(manager.get())) return false;
    addServiceRows(list, enumeration.entries());
    return true;
}

// The status $getservicelist gives.
std::int32_t listServices(const ScriptCall& call) {
    if (call.paramCount != 1) return kParamError;
    const ValueHandle listValue(call.params[0]->value);
    std::optional<ListHandle> list = listHeldBy(listValue);
    if (!list) return 0;

    // Marked changed also after a failure: the list was cleared.
    const bool filled = fillServiceList(*list);
    markChanged(call.callInfo, 1);
    return filled ? 0 : kErrorGettingProcList;  // the list handle is released on the way out
}

}  // namespace

void getServiceList(const ScriptCall& call, ScriptResult& result) {
    result.integer = listServices(call);
}

}  // namespace ludra
