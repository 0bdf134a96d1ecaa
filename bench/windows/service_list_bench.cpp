// Under Wine or Windows: $getservicelist of the real LUDRA.dll through the
// reference host, beside the two enumeration calls it makes, alone (open the
// manager, probe with one entry of room, fetch with what the probe asked
// for plus one entry, close): their ratio is what the library and the host
// add to the Windows calls. And beside those calls with the host's share
// added (every host service the listing calls, called directly with texts
// made beforehand), which leaves only the library's own code between the two.
//
//   ludra_windows_service_list_bench.exe [rounds [runs]]     (default 7 9)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bridge/host_records.h"
#include "bench/windows/host_listing.h"
#include "bench/windows/host_service_slots.h"
#include "bench/windows/timer.h"
#include "tests/windows/ludra_dll.h"

namespace {

// The enumeration as the library makes it, without the host or the rows.
DWORD enumerateTwice() {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (manager == nullptr) return 0;
    ENUM_SERVICE_STATUSW probe{};
    DWORD needed = 0;
    DWORD returned = 0;
    DWORD resume = 0;
    EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL, &probe, sizeof probe, &needed,
                        &returned, &resume);
    std::vector<unsigned char> block(needed + sizeof probe);
    EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                        reinterpret_cast<ENUM_SERVICE_STATUSW*>(block.data()), DWORD(block.size()),
                        &needed, &returned, &resume);
    CloseServiceHandle(manager);
    return returned;
}

// The services' cells as the host is handed them, made once.
struct ServiceRow {
    ludra::HostTextBuffer<255> displayName;
    ludra::HostTextBuffer<255> name;
    std::int32_t state;
};

void setText(ludra::HostTextBuffer<255>& text, const wchar_t* units) {
    text->capacity = 255;
    text->kind = ludra::kHostTextKind;
    std::int32_t length = 0;
    for (; units != nullptr && units[length] != 0 && length < 255; ++length) {
        const char32_t c = units[length];  // service names here are all BMP
        std::memcpy(text.characters + 4 * std::size_t(length), &c, 4);
    }
    text->length = length;
}

std::vector<ServiceRow> serviceRows() {
    std::vector<ServiceRow> rows;
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (manager == nullptr) return rows;
    DWORD needed = 0;
    DWORD returned = 0;
    DWORD resume = 0;
    ENUM_SERVICE_STATUSW probe{};
    EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL, &probe, sizeof probe, &needed,
                        &returned, &resume);
    std::vector<unsigned char> block(needed + sizeof probe);
    const auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSW*>(block.data());
    EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                        reinterpret_cast<ENUM_SERVICE_STATUSW*>(block.data()), DWORD(block.size()),
                        &needed, &returned, &resume);
    CloseServiceHandle(manager);
    rows.resize(returned);
    for (DWORD i = 0; i < returned; ++i) {
        setText(rows[i].displayName, entries[i].lpDisplayName);
        setText(rows[i].name, entries[i].lpServiceName);
        rows[i].state = std::int32_t(entries[i].ServiceStatus.dwCurrentState);
    }
    return rows;
}

// What one $getservicelist call asks of the host, asked directly: in the
// call's message, the parameter's type and list, a handle on the list, its
// row count, the three columns, then for each service a new value, a row,
// and the three cells bound (the first binding frees the value) and written,
// the handle freed, and the result value made, set and freed; then the
// release message.
class HostShare : public ludra::bench::HostShareOfAListing {
public:
    HostShare() {
        using namespace ludra;
        const char* names[] = {"Display Name", "Name", "Status"};
        for (int i = 0; i < 3; ++i) bench::setAsciiText(columnNames_[i], names[i]);
    }

    void run(const std::vector<ServiceRow>& rows) {
        using namespace ludra;
        const HostListHandle handle = beginListing();
        slots.defineColumn(handle, 1, kTypeCharacter, 0, 255, 0, &*columnNames_[0]);
        slots.defineColumn(handle, 2, kTypeCharacter, 0, 255, 0, &*columnNames_[1]);
        slots.defineColumn(handle, 3, kTypeInteger, 0, 0, 0, &*columnNames_[2]);
        for (const ServiceRow& row : rows) {
            const HostValue made = slots.newValue();
            const std::int32_t number = slots.addRow(handle, 0, 0, 0);
            HostValue cell = nullptr;
            slots.getCell(handle, number, 1, &cell, 1);
            slots.freeValue(made);
            slots.setText(cell, &*row.displayName, 255);
            slots.getCell(handle, number, 2, &cell, 1);
            slots.setText(cell, &*row.name, 255);
            slots.getCell(handle, number, 3, &cell, 1);
            slots.setLong(cell, row.state);
        }
        endListing(handle);
    }

private:
    ludra::HostTextBuffer<31> columnNames_[3];
};

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 9});
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    if (entry == nullptr) return 1;

    DWORD services = 0;
    bench::HostListing listing(entry, bench::kGetServiceList, {});
    const std::vector<ServiceRow> rows = serviceRows();
    HostShare hostShare;
    std::vector<bench::Work> works{
        {"service_list_plain_calls", [&] { services = enumerateTwice(); }},
        {"service_list_library", [&] { listing.run(); }, [&] { listing.prepare(); },
         [&] { listing.check(); }},
        {"service_list_plain_calls_and_host",
         [&] {
             services = enumerateTwice();
             hostShare.run(rows);
         },
         [&] { hostShare.prepare(entry); }, [&] { hostShare.check(); }},
    };
    const auto series = bench::compareRounds(repetitions, works);

    const std::size_t breaches = listing.breaches() + hostShare.breaches();
    std::printf("%d rounds of %d runs; %lu Win32 services; rows listed: %zu, host breaches: %zu\n",
                repetitions.rounds, repetitions.runs, services, listing.rows(), breaches);
    bench::printRatio("$getservicelist / the two enumeration calls", series, "service_list_library",
                      "service_list_plain_calls");
    bench::printRatio("$getservicelist / those calls and the host's share", series,
                      "service_list_library", "service_list_plain_calls_and_host");
    return breaches == 0 ? 0 : 1;
}
