// Under Wine or Windows: $getservicedetails of the real LUDRA.dll through the
// reference host, beside a plain loop of the Windows calls it makes (open the
// manager; EnumServicesStatusExW probed with one entry's room, then each page
// with the room Windows asked for, as the listing asks; per service OpenServiceW,
// QueryServiceConfigW and the description of QueryServiceConfig2W, the
// delayed start of an automatic one while Windows knows that level; close),
// and beside what a script would otherwise start for the same data: wmic
// once for the services' process, type and start mode (all Wine's wmic
// gives), and `sc qc NAME` once per service (Wine's sc writes nothing to its
// output for it, so what is timed there is the starting of one program per
// service).
//
//   ludra_windows_service_details_bench.exe [rounds [runs]]     (default 7 9)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/windows/host_listing.h"
#include "bench/windows/timer.h"
#include "tests/windows/ludra_dll.h"
#include "tests/windows/wmic_table.h"

namespace {

constexpr std::int32_t kGetServiceDetails = 1006;
constexpr DWORD kPageBytes = 256 * 1024;
constexpr DWORD kEntryBytes = sizeof(ENUM_SERVICE_STATUS_PROCESSW);
constexpr int kMostPageCalls = 64;
constexpr DWORD kWmicMilliseconds = 120000;

// One query sized by its own answer, into a block kept from call to call.
template <typename Query>
bool queryGrowing(std::vector<unsigned char>& block, Query&& query) {
    for (int call = 0; call < 4; ++call) {
        DWORD needed = 0;
        if (query(block.data(), DWORD(block.size()), &needed)) return true;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        block.resize(needed > block.size() ? needed : 2 * block.size());
    }
    return false;
}

// The calls of one $getservicedetails, without the host or the rows; the
// number of services.
class PlainCalls {
public:
    std::size_t run() {
        const SC_HANDLE manager =
            OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
        if (manager == nullptr) return 0;
        std::size_t services = 0;
        bool delayedLevelKnown = true;
        DWORD resume = 0;
        DWORD room = kEntryBytes;  // the probe
        for (int call = 0; call < kMostPageCalls; ++call) {
            DWORD needed = 0;
            DWORD returned = 0;
            const BOOL last = EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32,
                                                    SERVICE_STATE_ALL, page_.data(), room, &needed,
                                                    &returned, &resume, nullptr);
            if (!last && GetLastError() != ERROR_MORE_DATA) break;
            const DWORD asked = needed + kEntryBytes;
            room = asked < kPageBytes ? asked : kPageBytes;
            const auto* entries =
                reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(page_.data());
            for (DWORD i = 0; i < returned; ++i) {
                ++services;
                const SC_HANDLE service =
                    OpenServiceW(manager, entries[i].lpServiceName, SERVICE_QUERY_CONFIG);
                if (service == nullptr) continue;
                const bool configured = queryGrowing(config_, [&](auto* b, DWORD size, DWORD* n) {
                    return QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(b),
                                               size, n);
                });
                queryGrowing(description_, [&](auto* b, DWORD size, DWORD* n) {
                    return QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, b, size, n);
                });
                const auto* config = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(config_.data());
                if (configured && config->dwStartType == SERVICE_AUTO_START && delayedLevelKnown) {
                    DWORD n = 0;
                    if (!QueryServiceConfig2W(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO,
                                              delayed_.data(), DWORD(delayed_.size()), &n) &&
                        GetLastError() == ERROR_INVALID_LEVEL) {
                        delayedLevelKnown = false;
                    }
                }
                CloseServiceHandle(service);
            }
            if (last) break;
        }
        CloseServiceHandle(manager);
        return services;
    }

    // The service names, for the runs of sc.
    std::vector<std::wstring> names() {
        std::vector<std::wstring> all;
        const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        if (manager == nullptr) return all;
        DWORD needed = 0;
        DWORD returned = 0;
        DWORD resume = 0;
        if (EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                  page_.data(), kPageBytes, &needed, &returned, &resume, nullptr)) {
            const auto* entries =
                reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(page_.data());
            for (DWORD i = 0; i < returned; ++i) all.emplace_back(entries[i].lpServiceName);
        }
        CloseServiceHandle(manager);
        return all;
    }

private:
    std::vector<unsigned char> page_ = std::vector<unsigned char>(kPageBytes);
    std::vector<unsigned char> config_ = std::vector<unsigned char>(2048);
    std::vector<unsigned char> description_ = std::vector<unsigned char>(2048);
    std::vector<unsigned char> delayed_ = std::vector<unsigned char>(2048);
};

// `sc qc NAME` for every service, each to a file read back, as a script
// would run it.
std::size_t runScForEach(const std::vector<std::wstring>& names) {
    wchar_t folder[MAX_PATH];
    wchar_t file[MAX_PATH];
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"lsc", 0, file) == 0)
        return 0;
    std::size_t bytes = 0;
    for (const std::wstring& name : names) {
        if (!ludra::testing::wmic_detail::runToFile(L"sc qc " + name, file, kWmicMilliseconds))
            continue;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExW(file, GetFileExInfoStandard, &data)) bytes += data.nFileSizeLow;
    }
    DeleteFileW(file);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 9});
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    if (entry == nullptr) return 1;

    PlainCalls plain;
    std::size_t services = 0;
    bench::HostListing listing(entry, kGetServiceDetails, {});
    std::vector<bench::Work> works{
        {"service_details_plain_calls", [&] { services = plain.run(); }},
        {"service_details_library", [&] { listing.run(); }, [&] { listing.prepare(); },
         [&] { listing.check(); }},
    };
    const auto series = bench::compareRounds(repetitions, works);
    std::printf(
        "%d rounds of %d runs; %zu Win32 services; rows listed: %zu, reports: %zu, host "
        "breaches: %zu\n",
        repetitions.rounds, repetitions.runs, services, listing.rows(), listing.reports(),
        listing.breaches());
    bench::printRatio("$getservicedetails / a plain loop of its calls", series,
                      "service_details_library", "service_details_plain_calls");

    // Starting programs is slow: fewer rounds and runs.
    const bench::Repetitions spawning{repetitions.rounds < 5 ? repetitions.rounds : 5, 1};
    const std::vector<std::wstring> names = plain.names();
    std::size_t wmicRows = 0;
    std::size_t scBytes = 0;
    bench::HostListing again(entry, kGetServiceDetails, {});
    std::vector<bench::Work> spawns{
        {"wmic_service_details",
         [&] {
             wmicRows =
                 testing::runWmic(L"path win32_service get Name,ProcessId,StartMode,ServiceType",
                                  kWmicMilliseconds)
                     .rows.size();
         }},
        {"sc_qc_each_service", [&] { scBytes = runScForEach(names); }},
        {"library_service_details", [&] { again.run(); }, [&] { again.prepare(); },
         [&] { again.check(); }},
    };
    const auto spawned = bench::compareRounds(spawning, spawns);
    std::printf("%d rounds of %d runs; wmic rows %zu; sc qc for %zu services wrote %zu bytes\n",
                spawning.rounds, spawning.runs, wmicRows, names.size(), scBytes);
    bench::printRatio("wmic path win32_service get ... / $getservicedetails", spawned,
                      "wmic_service_details", "library_service_details");
    bench::printRatio("sc qc NAME for every service / $getservicedetails", spawned,
                      "sc_qc_each_service", "library_service_details");
    const std::size_t breaches = listing.breaches() + again.breaches();
    return breaches == 0 && listing.rows() == services && wmicRows > 0 ? 0 : 1;
}
