// Under Wine or Windows: $getsysteminfo of the real LUDRA.dll through the
// reference host, beside the Windows calls it makes made alone (the computer
// name, the version from ntdll, the product name from the registry, the
// architecture through IsWow64Process2, the processors of all groups, the
// memory, the clock and the time since boot), and beside those calls with
// the host's share added (every host service the listing calls, called
// directly with texts made beforehand), which leaves only the library's own
// code between the two.
//
//   ludra_windows_system_info_bench.exe [rounds [runs]]     (default 7 50)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/windows/host_listing.h"
#include "bridge/host_records.h"
#include "bench/windows/timer.h"
#include "bench/windows/host_service_slots.h"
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

// What one $getsysteminfo call asks of the host, asked directly: in the
// call's message, the parameter's type and list, a handle on the list, its
// row count, the ten columns, a new value, the row, the ten cells bound (the
// first binding frees the value) and written, the handle freed, and the
// result value made, set and freed; then the release message. The texts are
// made once, as long as the machine's.
class HostShare : public ludra::bench::HostShareOfAListing {
public:
    HostShare() {
        using namespace ludra;
        const char* names[kColumns] = {
            "ComputerName",   "OsName",        "OsVersion",         "OsBuild",  "Architecture",
            "ProcessorCount", "MemoryTotalMB", "MemoryAvailableMB", "BootTime", "UptimeSeconds"};
        for (int i = 0; i < kColumns; ++i) bench::setAsciiText(columnNames_[i], names[i]);
        wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        GetComputerNameW(computer, &size);
        wchar_t product[256] = {};
        DWORD bytes = sizeof product;
        RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                     L"ProductName", RRF_RT_REG_SZ, nullptr, product, &bytes);
        bench::setAsciiText(texts_[0], std::string(computer, computer + size));
        bench::setAsciiText(texts_[1], std::string(product, product + std::wcslen(product)));
        bench::setAsciiText(texts_[2], "10.0.19045");
        bench::setAsciiText(texts_[4], "x64");
        bench::setAsciiText(texts_[8], "2026-12-18T22:34:37Z");
    }

    void run() {
        using namespace ludra;
        const HostListHandle handle = beginListing();
        for (int i = 0; i < kColumns; ++i) {
            const bool text = kIsText[i];
            slots.defineColumn(handle, i + 1, text ? kTypeCharacter : kTypeInteger, 0,
                               text ? 255 : 0, 0, &*columnNames_[i]);
        }
        const HostValue made = slots.newValue();
        const std::int32_t number = slots.addRow(handle, 0, 0, 0);
        HostValue cell = nullptr;
        for (int i = 0; i < kColumns; ++i) {
            slots.getCell(handle, number, i + 1, &cell, 1);
            if (i == 0) slots.freeValue(made);
            if (kIsText[i]) {
                slots.setText(cell, &*texts_[i], 255);
            } else {
                slots.setLong(cell, 12345);
            }
        }
        endListing(handle);
    }

private:
    static constexpr int kColumns = 10;
    static constexpr bool kIsText[kColumns] = {true,  true,  true,  false, true,
                                               false, false, false, true,  false};
    ludra::HostTextBuffer<31> columnNames_[kColumns];
    ludra::HostTextBuffer<255> texts_[kColumns];
};

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 50});
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    if (entry == nullptr) return 1;
    volatile ULONGLONG sink = 0;
    bench::HostListing listing(entry, kGetSystemInfo, {});
    HostShare hostShare;
    std::vector<bench::Work> works{
        {"system_info_plain_calls", [&] { sink = sink + plainCalls(); }},
        {"system_info_library", [&] { listing.run(); }, [&] { listing.prepare(); },
         [&] { listing.check(); }},
        {"system_info_plain_calls_and_host",
         [&] {
             sink = sink + plainCalls();
             hostShare.run();
         },
         [&] { hostShare.prepare(entry); }, [&] { hostShare.check(); }},
    };
    const auto series = bench::compareRounds(repetitions, works);
    const std::size_t breaches = listing.breaches() + hostShare.breaches();
    std::printf("%d rounds of %d runs; rows listed: %zu, reports: %zu, host breaches: %zu\n",
                repetitions.rounds, repetitions.runs, listing.rows(), listing.reports(), breaches);
    bench::printRatio("$getsysteminfo / its calls alone", series, "system_info_library",
                      "system_info_plain_calls");
    bench::printRatio("$getsysteminfo / those calls and the host's share", series,
                      "system_info_library", "system_info_plain_calls_and_host");
    return breaches == 0 && listing.rows() == 1 ? 0 : 1;
}
