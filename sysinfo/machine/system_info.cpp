// $getsysteminfo(list) -> integer: fills `list` with one row saying what
// machine this is:
//
//   column 1  "ComputerName"       text     its NetBIOS name
//   column 2  "OsName"             text     the product name Windows records
//                                           for itself (the ProductName of
//                                           Windows NT's CurrentVersion key
//                                           under HKLM); on Windows 11,
//                                           which still records "Windows 10",
//                                           "Windows 11" (told by its build)
//   column 3  "OsVersion"          text     "major.minor.build" of the Windows
//                                           that runs, whatever the host's
//                                           manifest declares ("10.0.22631")
//   column 4  "OsBuild"            integer  the build alone
//   column 5  "Architecture"       text     of the machine, not of the
//                                           process: "x64", "ARM64" or "x86"
//   column 6  "ProcessorCount"     integer  logical processors of all
//                                           processor groups
//   column 7  "MemoryTotalMB"      integer  physical memory, in MB (2^20 bytes)
//   column 8  "MemoryAvailableMB"  integer  physical memory free now, in MB
//   column 9  "BootTime"           text     when Windows started, as it records
//                                           it, UTC, ISO 8601 to the second:
//                                           "2026-12-18T21:16:04Z"
//   column 10 "UptimeSeconds"      integer  whole seconds since then
//
//   $getsysteminfo(lSystem)   -> 0, lSystem has its one row
//
// A list that holds rows is cleared first. A value that cannot be read
// leaves its cell empty and is reported to the host with the failed call's
// name and the system message; the other cells are still filled. Results: -1
// for a wrong number of parameters; -2 when the host refused the row, or
// gives no handle on the list (nothing is done then); else 0, also when
// parameter 1 holds no list (nothing is done then). The list is marked as
// changed once it was touched.
#include <cstdint>
#include <cstring>
#include <optional>

#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/decimal_format.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/machine/machine_architecture.h"
#include "sysinfo/machine/megabytes.h"
#include "sysinfo/machine/product_name.h"
#include "sysinfo/system_error.h"
#include "sysinfo/utc_time_text.h"

namespace ludra {
namespace {

constexpr ColumnSpec kSystemColumns[] = {
    {u"ComputerName", kTypeCharacter, kCutTextCharacters},
    {u"OsName", kTypeCharacter, kCutTextCharacters},
    {u"OsVersion", kTypeCharacter, kCutTextCharacters},
    {u"OsBuild", kTypeInteger, 0},
    {u"Architecture", kTypeCharacter, kCutTextCharacters},
    {u"ProcessorCount", kTypeInteger, 0},
    {u"MemoryTotalMB", kTypeInteger, 0},
    {u"MemoryAvailableMB", kTypeInteger, 0},
    {u"BootTime", kTypeCharacter, kCutTextCharacters},
    {u"UptimeSeconds", kTypeInteger, 0},
};

constexpr char16_t kCurrentVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// Longer product names are cut here; Windows' own are a few words.
constexpr DWORD kProductNameUnits = 256;
constexpr std::int64_t kIntervalsPerSecond = 10'000'000;

void writeComputerName(RowWriter& row) {
    char16_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(win::wide(name), &size)) {
        reportSystemError(u"GetComputerNameW");
        return;
    }
    name[size <= MAX_COMPUTERNAME_LENGTH ? size : MAX_COMPUTERNAME_LENGTH] = 0;
    row.setText(1, name);
}

// The version of the Windows that runs, or nothing (reported). RtlGetVersion
// answers with a status, not a last error: the status is what is reported.
std::optional<RTL_OSVERSIONINFOW> readVersion() {
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const NTSTATUS status = RtlGetVersion(&version);
    if (status != 0) {
        SetLastError(static_cast<DWORD>(status));
        reportSystemError(u"RtlGetVersion");
        return std::nullopt;
    }
    return version;
}

void writeProductName(RowWriter& row, const std::optional<RTL_OSVERSIONINFOW>& version) {
    char16_t name[kProductNameUnits];
    DWORD bytes = sizeof name;
    const LSTATUS status =
        RegGetValueW(HKEY_LOCAL_MACHINE, win::wide(kCurrentVersionKey), win::wide(u"ProductName"),
                     RRF_RT_REG_SZ, nullptr, name, &bytes);
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        reportSystemError(u"RegGetValueW (ProductName)");
        return;
    }
    name[kProductNameUnits - 1] = 0;  // RRF_RT_REG_SZ terminates; this only makes sure
    if (version) correctProductName(name, version->dwBuildNumber);
    row.setText(2, name);
}

void writeVersion(RowWriter& row, const RTL_OSVERSIONINFOW& version) {
    char16_t units[3 * kDecimal32Room];
    std::size_t length = 0;
    for (const DWORD part :
         {version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber}) {
        if (length > 0) units[length++] = u'.';
        length += formatDecimal32(static_cast<std::int32_t>(part), units + length);
    }
    units[length] = 0;
    row.setText(3, units);
    row.setLong(4, static_cast<std::int32_t>(version.dwBuildNumber));
}

void writeMemory(RowWriter& row) {
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (!GlobalMemoryStatusEx(&memory)) {
        reportSystemError(u"GlobalMemoryStatusEx");
        return;
    }
    row.setLong(7, megabytesOf(memory.ullTotalPhys));
    row.setLong(8, megabytesOf(memory.ullAvailPhys));
}

// The boot moment Windows keeps, and the time of day beside it, from one
// answer: a boot time worked out as now less the tick count would move by a
// second between two calls as the two are cut, and drift as the tick count
// does, and a script comparing boot times would see a restart that never
// happened. With Fast Startup, it is the last full start.
void writeBootTime(RowWriter& row) {
    alignas(8) unsigned char timeOfDay[win::kTimeOfDayBytes] = {};
    ULONG written = 0;
    const NTSTATUS status = NtQuerySystemInformation(
        static_cast<SYSTEM_INFORMATION_CLASS>(win::kSystemTimeOfDayInformation), timeOfDay,
        sizeof timeOfDay, &written);
    if (!win::ntSucceeded(status)) {
        SetLastError(RtlNtStatusToDosError(status));
        reportSystemError(u"NtQuerySystemInformation (time of day)");
        return;
    }
    std::int64_t boot = 0;
    std::int64_t now = 0;
    std::memcpy(&boot, timeOfDay, sizeof boot);
    std::memcpy(&now, timeOfDay + 8, sizeof now);
    // To the second: the UTC text's milliseconds (".123" before the "Z") dropped.
    char16_t text[kUtcTimeUnits + 1];
    if (formatUtcTime(boot, text) == kUtcTimeUnits) {
        text[kUtcTimeUnits - 5] = u'Z';
        text[kUtcTimeUnits - 4] = 0;
        row.setText(9, text);
    }
    // Whole seconds from the boot's whole second, so that the two cells agree.
    const std::int64_t bootSecond = boot / kIntervalsPerSecond;
    const std::int64_t nowSecond = now / kIntervalsPerSecond;
    if (boot > 0 && nowSecond >= bootSecond) {
        row.setLong(10, clampedToInt32(static_cast<std::uint64_t>(nowSecond - bootSecond)));
    }
}

// Clears the list, defines its columns and writes the one row; a value that
// cannot be read is reported and leaves its cell empty, so the list is
// always filled.
bool fillSystemInfo(ListHandle& list) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kSystemColumns);

    ValueHandle cell;
    RowWriter row(list, cell);
    if (!row.added()) return true;  // the refused row gives -2
    writeComputerName(row);
    const std::optional<RTL_OSVERSIONINFOW> version = readVersion();
    writeProductName(row, version);
    if (version) writeVersion(row, *version);
    if (const char16_t* architecture = machineArchitecture()) row.setText(5, architecture);
    const DWORD processors = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (processors != 0) {
        row.setLong(6, static_cast<std::int32_t>(processors));
    } else {
        reportSystemError(u"GetActiveProcessorCount");
    }
    writeMemory(row);
    writeBootTime(row);
    return true;
}

}  // namespace

void getSystemInfo(const ScriptCall& call, ScriptResult& result) {
    fillListParameter(call, result, kExactlyOneParameter, fillSystemInfo);
}

}  // namespace ludra
