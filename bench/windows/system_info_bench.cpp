// Under Wine or Windows: $getsysteminfo of the real LUDRA.dll through the
// reference host, beside the Windows calls it makes made alone (the computer
// name, the version from ntdll, the product name from the registry, the
// architecture through IsWow64Process2, the processors of all groups, the
// memory, the clock and the time since boot).
//
//   ludra_windows_system_info_bench.exe [rounds [runs]]     (default 7 50)
#include <windows.h>

#include <cstdio>

#include "bench/windows/host_listing.h"
#include "bench/windows/timer.h"
#include "tests/windows/ludra_dll.h"

extern "C" __declspec(dllimport) LONG WINAPI RtlGetVersion(RTL_OSVERSIONINFOW* version);

namespace {

constexpr std::int32_t kGetSystemInfo = 1007;
using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);

// The calls of one $getsysteminfo; the sum of what they gave, so that none
// is optimised away.
ULONGLONG plainCalls() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ULONGLONG sum = GetComputerNameW(name, &size) ? size : 0;
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (RtlGetVersion(&version) == 0) sum += version.dwBuildNumber;
    wchar_t product[256];
    DWORD bytes = sizeof product;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                     L"ProductName", RRF_RT_REG_SZ, nullptr, product, &bytes) == ERROR_SUCCESS)
        sum += bytes;
    const auto query = reinterpret_cast<IsWow64Process2Function>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2")));
    USHORT process = 0;
    USHORT native = 0;
    if (query != nullptr && query(GetCurrentProcess(), &process, &native)) sum += native;
    sum += GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory)) sum += memory.ullTotalPhys >> 20;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return sum + now.dwLowDateTime + GetTickCount64();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 50});
    const refhost::EntryProcedure entry = testing::ludraProc();
    if (entry == nullptr) {
        std::fprintf(stderr, "LUDRA.dll not found beside the executable\n");
        return 1;
    }
    volatile ULONGLONG sink = 0;
    bench::HostListing listing(entry, kGetSystemInfo, {});
    std::vector<bench::Work> works{
        {"system_info_plain_calls", [&] { sink = sink + plainCalls(); }},
        {"system_info_library", [&] { listing.run(); }, [&] { listing.prepare(); },
         [&] { listing.check(); }},
    };
    const auto series = bench::compareRounds(repetitions, works);
    std::printf("%d rounds of %d runs; rows listed: %zu, reports: %zu, host breaches: %zu\n",
                repetitions.rounds, repetitions.runs, listing.rows(), listing.reports(),
                listing.breaches());
    bench::printRatio("$getsysteminfo / its calls alone", series, "system_info_library",
                      "system_info_plain_calls");
    return listing.breaches() == 0 && listing.rows() == 1 ? 0 : 1;
}
