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
// A list that holds rows is cleared first. Returns -1 for a wrong number of
// parameters, else 0: also when parameter 1 holds no list (nothing happens)
// and when the service control manager cannot be opened (the list is left as
// it was). No failure is reported to the host.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/param_chain.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/functions.h"
#include "sysinfo/win_resources.h"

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

struct BlockFreer {
    void operator()(unsigned char* block) const noexcept { std::free(block); }
};
using EntryBlock = std::unique_ptr<unsigned char, BlockFreer>;

// Clears and fills the list; leaves it untouched when the service control
// manager does not open.
void fillServiceList(ListHandle& list) {
    const ServiceManagerHandle manager(
        OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) return;

    clearIfItHasRows(list);
    defineColumns(list, 1, kServiceColumns);

    // The probe learns the size; one entry of room is too small for any entry
    // with its names, so on a machine with services it reports more data.
    alignas(ENUM_SERVICE_STATUSW) unsigned char probe[kEntrySize] = {};
    DWORD bytesNeeded = 0;
    DWORD servicesReturned = 0;
    DWORD resumeHandle = 0;
    const BOOL probed =
        EnumServicesStatusW(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL,
                            reinterpret_cast<LPENUM_SERVICE_STATUSW>(probe), kEntrySize,
                            &bytesNeeded, &servicesReturned, &resumeHandle);
    const DWORD probeError = GetLastError();

    DeliveredEntries entries{probe, kEntrySize, 0};
    EntryBlock block;
    if (!probed || probeError == ERROR_MORE_DATA) {
        // One entry of slack over what Windows asked for. A size that does
        // not fit in 32 bits is no size Windows could deliver: no second call.
        if (bytesNeeded > 0xFFFFFFFFu - kEntrySize) return;
        const DWORD size = bytesNeeded + kEntrySize;
        // Zero-filled, so that entries a failing call left unwritten read as
        // entries without names rather than as stray bytes; calloc gets a
        // large block as fresh zero pages instead of writing every byte. A
        // block that cannot be had lists nothing.
        block.reset(static_cast<unsigned char*>(std::calloc(size, 1)));
        if (!block) return;
        // The count is the second call's alone: a call that fails without
        // setting it must not list the probe's count from this block.
        servicesReturned = 0;
        EnumServicesStatusW(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL,
                            reinterpret_cast<LPENUM_SERVICE_STATUSW>(block.get()), size,
                            &bytesNeeded, &servicesReturned, &resumeHandle);
        entries = {block.get(), size, 0};
    }
    entries.count = boundedCount(servicesReturned, entries.blockSize);
    addServiceRows(list, entries);
}

// The status $getservicelist gives.
std::int32_t listServices(const ScriptCall& call) {
    if (call.paramCount != 1) return kParamError;
    const ValueHandle listValue(call.params[0]->value);
    std::optional<ListHandle> list = listHeldBy(listValue);
    if (!list) return 0;

    fillServiceList(*list);
    markChanged(call.callInfo, 1);
    return 0;  // the list handle is released on the way out
}

}  // namespace

void getServiceList(const ScriptCall& call, ScriptResult& result) {
    result.integer = listServices(call);
}

}  // namespace ludra
