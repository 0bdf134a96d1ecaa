// Under Wine or Windows: $getservicelist of the real LUDRA.dll through the
// reference host, beside the two enumeration calls it makes, alone (open the
// manager, probe with one entry of room, fetch with what the probe asked
// for plus one entry, close). Their ratio is what the library and the host
// add to the Windows calls.
//
//   ludra_windows_service_list_bench.exe [rounds [runs]]     (default 7 9)
#include <windows.h>

#include <cstdio>
#include <vector>

#include "bench/windows/host_listing.h"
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

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 9});
    const refhost::EntryProcedure entry = testing::ludraProc();
    if (entry == nullptr) {
        std::fprintf(stderr, "LUDRA.dll not found beside the executable\n");
        return 1;
    }

    DWORD services = 0;
    bench::HostListing listing(entry, bench::kGetServiceList, {});
    std::vector<bench::Work> works{
        {"service_list_plain_calls", [&] { services = enumerateTwice(); }},
        {"service_list_library", [&] { listing.run(); }, [&] { listing.prepare(); },
         [&] { listing.check(); }},
    };
    const auto series = bench::compareRounds(repetitions, works);

    std::printf("%d rounds of %d runs; %lu Win32 services; rows listed: %zu, host breaches: %zu\n",
                repetitions.rounds, repetitions.runs, services, listing.rows(),
                listing.breaches());
    bench::printRatio("$getservicelist / the two enumeration calls", series,
                      "service_list_library", "service_list_plain_calls");
    return listing.breaches() == 0 ? 0 : 1;
}
