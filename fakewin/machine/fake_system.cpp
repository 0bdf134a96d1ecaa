// The fake machine facts: the computer's name, its product name, version,
// processors, memory, architecture and time since boot, from
// machine().system.
#include <algorithm>
#include <cstring>

#include "fakewin/fake_clock.h"
#include "fakewin/fake_machine.h"
#include "fakewin/machine/fake_system.h"
#include "fakewin/machine/fake_library_loading.h"
#include "fakewin/fault_points.h"
#include "platform/win_api.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Answers questions about the machine from one SystemFacts record, so a test changes an answer by
// changing a fact. Calls with a fault point ask it before they look at their arguments. The system
// time, tick count and performance counter are each a starting fact plus clockMilliseconds(), so
// they advance together. IsWow64Process2 is reached in two steps: GetModuleHandleW gives
// kKernelModule, and GetProcAddress turns that and the name into fakeIsWow64Process2.
constexpr DWORD kErrorBufferOverflow = 111;
constexpr LSTATUS kErrorUnsupportedType = 1630;
// Not a real address: the module handle GetModuleHandleW gives kernel32.dll.
HMODULE const kKernelModule = reinterpret_cast<HMODULE>(std::uintptr_t{0x7FF80000});
constexpr LONGLONG kPerformanceFrequency = 10'000'000;

SystemFacts& facts() {
    return machine().system;
}

char16_t lowered(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

// Ignores ASCII case but wants the full name with its extension. A shorter name stops at its own
// terminator, which differs from the expected unit, so nothing past it is read: "kernel32" fails
// at index 8, where '.' is expected.
bool namesKernel32(const char16_t* name) {
    static constexpr char16_t kKernel32[] = u"kernel32.dll";
    std::size_t i = 0;
    for (; kKernel32[i] != 0; ++i) {
        if (lowered(name[i]) != kKernel32[i]) return false;
    }
    return name[i] == 0;
}

BOOL fakeIsWow64Process2(HANDLE process, USHORT* processMachine, USHORT* nativeMachine) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::IsWow64Process2)) return FALSE;
    if (process == nullptr || processMachine == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A 64-bit process is no WOW64 process.
    *processMachine = IMAGE_FILE_MACHINE_UNKNOWN;
    if (nativeMachine != nullptr) *nativeMachine = facts().nativeMachine;
    return TRUE;
}

// The letters whose case the fake folds: ASCII, Latin-1 (not the
// multiplication and division signs), Greek and Cyrillic.
char16_t upper(char16_t unit) {
    // Each range lies 0x20 above its capitals: 0xE0 to 0xFE map to 0xC0 to 0xDE, and 0x430 to
    // 0x44F map to 0x410 to 0x42F. Final sigma, 0x3C2, is left out because 0x3A2 is no letter.
    const bool lowerLetter =
        (unit >= u'a' && unit <= u'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) ||
        (unit >= 0x3B1 && unit <= 0x3C9 && unit != 0x3C2) || (unit >= 0x430 && unit <= 0x44F);
    return lowerLetter ? static_cast<char16_t>(unit - 0x20) : unit;
}

// Any negative count, not just -1, means the text ends at its terminator; other counts are taken
// as given, embedded nulls included.
std::size_t unitsOf(const WCHAR* text, int count) {
    if (count >= 0) return static_cast<std::size_t>(count);
    std::size_t units = 0;
    while (text[units] != 0) ++units;
    return units;
}

}  // namespace

NTSTATUS queryTimeOfDay(void* information, ULONG length, ULONG* returnLength) {
    std::uint32_t error = 0;
    if (shouldFail(Call::NtQuerySystemTimeOfDay, error)) return statusForError(error);
    constexpr ULONG kRecordBytes = 48;
    // A shorter length is accepted and cuts the record off: 8 gives just the boot time, 16 adds
    // the system time. Past byte 16 the record is zero.
    if (length > kRecordBytes) return ludra::win::kStatusInfoLengthMismatch;
    unsigned char record[kRecordBytes] = {};
    const ULONGLONG now = facts().systemTime + clockMilliseconds() * 10'000;
    std::memcpy(record, &facts().bootTime, 8);
    std::memcpy(record + 8, &now, 8);
    if (information != nullptr) std::memcpy(information, record, length);
    if (returnLength != nullptr) *returnLength = length;
    return 0;
}

}  // namespace fakewin

using namespace fakewin;

extern "C" {

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::GetComputerName)) return FALSE;
    const std::u16string& name = facts().computerName;
    // A null buffer is allowed with a size of 0, which asks for the needed size. That case falls
    // into the overflow answer below, so the copy never sees a null buffer.
    if (size == nullptr || (buffer == nullptr && *size != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size goes in as room with the terminator and comes out without it on success: FAKEPC
    // needs 7 units and returns 6, while a refusal returns 7.
    if (*size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(kErrorBufferOverflow);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type,
                     LPVOID data, LPDWORD bytes) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    std::uint32_t error = 0;
    if (shouldFail(Call::RegGetValue, error)) return static_cast<LSTATUS>(error);
    static const std::u16string kKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    // Only the product name is described.
    if (key != HKEY_LOCAL_MACHINE || subKey == nullptr || value == nullptr ||
        std::u16string(subKey) != kKey || std::u16string(value) != u"ProductName") {
        return ERROR_FILE_NOT_FOUND;
    }
    if ((flags & RRF_RT_REG_SZ) == 0) return kErrorUnsupportedType;
    if (facts().productNameStatus != 0) return facts().productNameStatus;
    const std::u16string& name = facts().productName;
    // In bytes, where GetComputerNameW counts units: "Windows 10 Pro" is 14 units, so (14 + 1) * 2
    // = 30.
    const DWORD needed = static_cast<DWORD>((name.size() + 1) * sizeof(char16_t));
    // Written before the size checks, so the type is also known after a size query or
    // ERROR_MORE_DATA.
    if (type != nullptr) *type = 1;  // REG_SZ
    // Without a byte count there is no telling how much data can hold, so data has to be null as
    // well.
    if (bytes == nullptr) return data == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    if (data == nullptr || *bytes < needed) {
        *bytes = needed;
        return data == nullptr ? ERROR_SUCCESS : ERROR_MORE_DATA;
    }
    std::memcpy(data, name.c_str(), needed);
    *bytes = needed;
    return ERROR_SUCCESS;
}

NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* version) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    std::uint32_t error = 0;
    // The injected value is returned as the NTSTATUS itself, where queryTimeOfDay converts it
    // through statusForError, so this call has to be given a status.
    if (shouldFail(Call::RtlGetVersion, error)) return static_cast<NTSTATUS>(error);
    if (facts().versionStatus != 0) return facts().versionStatus;
    constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);
    // The caller must fill in the size first, as on Windows. The scripted versionStatus above wins
    // even over a null pointer.
    if (version == nullptr || version->dwOSVersionInfoSize != sizeof(RTL_OSVERSIONINFOW)) {
        return kInvalidParameter;
    }
    version->dwMajorVersion = facts().majorVersion;
    version->dwMinorVersion = facts().minorVersion;
    version->dwBuildNumber = facts().buildNumber;
    version->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
    version->szCSDVersion[0] = 0;
    return 0;
}

DWORD GetActiveProcessorCount(WORD groupNumber) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::GetActiveProcessorCount)) return 0;
    const std::vector<DWORD>& groups = facts().groupProcessors;
    // Groups of 8 and 4 give 12 here, and 4 for group 1 alone. An empty list sums to 0 with no
    // last error set.
    if (groupNumber == ALL_PROCESSOR_GROUPS) {
        DWORD total = 0;
        for (const DWORD count : groups) total += count;
        return total;
    }
    if (groupNumber >= groups.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return groups[groupNumber];
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::GlobalMemoryStatusEx)) return FALSE;
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SystemFacts& f = facts();
    // The share in use, from the whole percent available: 9 of 16 GiB is 900 / 16 = 56, so the
    // load is 44. The zero test avoids a division by zero. Available must not exceed the total, or
    // the unsigned subtraction wraps.
    status->dwMemoryLoad =
        f.totalPhysicalBytes == 0
            ? 0
            : static_cast<DWORD>(100 - f.availablePhysicalBytes * 100 / f.totalPhysicalBytes);
    status->ullTotalPhys = f.totalPhysicalBytes;
    status->ullAvailPhys = f.availablePhysicalBytes;
    status->ullTotalPageFile = f.totalPhysicalBytes * 2;
    status->ullAvailPageFile = f.availablePhysicalBytes * 2;
    status->ullTotalVirtual = ULONGLONG{128} << 40;
    status->ullAvailVirtual = ULONGLONG{127} << 40;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (info == nullptr) return;
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = facts().processorArchitecture;
    info->dwPageSize = 4096;
    const std::vector<DWORD>& groups = facts().groupProcessors;
    // Describes the first group only, capped at 64, the most a Windows processor group holds:
    // groups of 8 and 4 give 8, not 12.
    info->dwNumberOfProcessors = groups.empty() ? 0 : std::min<DWORD>(groups.front(), 64);
    info->dwAllocationGranularity = 65536;
}

// Both clocks run on from the machine's facts by the time the library slept.
ULONGLONG GetTickCount64() {
    return facts().tickCount + clockMilliseconds();
}

void GetSystemTimeAsFileTime(FILETIME* time) {
    if (time == nullptr) return;
    const ULONGLONG now = facts().systemTime + clockMilliseconds() * 10'000;
    time->dwLowDateTime = static_cast<DWORD>(now);
    time->dwHighDateTime = static_cast<DWORD>(now >> 32);
}

BOOL GetSystemTimes(FILETIME* idleTime, FILETIME* kernelTime, FILETIME* userTime) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::GetSystemTimes)) return FALSE;
    const auto write = [](FILETIME* time, ULONGLONG value) {
        if (time == nullptr) return;
        time->dwLowDateTime = static_cast<DWORD>(value);
        time->dwHighDateTime = static_cast<DWORD>(value >> 32);
    };
    write(idleTime, facts().idleTime);
    write(kernelTime, facts().kernelTime);
    write(userTime, facts().userTime);
    return TRUE;
}

// Windows XP and later never fail these two.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    // The clock adds 10,000,000 / 1000 = 10,000 counts per millisecond, so 5 ms add 50,000. The
    // count pointer must not be null.
    count->QuadPart = facts().performanceCount +
                      static_cast<LONGLONG>(clockMilliseconds()) * (kPerformanceFrequency / 1000);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = kPerformanceFrequency;
    return TRUE;
}

int CompareStringOrdinal(const WCHAR* string1, int count1, const WCHAR* string2, int count2,
                         BOOL ignoreCase) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    // ignoreCase has to be exactly TRUE or FALSE. The failure answer is 0, which no comparison
    // below returns, so the two can't be confused.
    if (string1 == nullptr || string2 == nullptr || (ignoreCase != FALSE && ignoreCase != TRUE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::size_t units1 = unitsOf(string1, count1);
    const std::size_t units2 = unitsOf(string2, count2);
    for (std::size_t i = 0; i < units1 && i < units2; ++i) {
        const char16_t a = ignoreCase ? upper(string1[i]) : string1[i];
        const char16_t b = ignoreCase ? upper(string2[i]) : string2[i];
        // 1 is less and 3 is greater, on either side of CSTR_EQUAL. Units compare by value, so
        // with case kept "B" comes before "a".
        if (a != b) return a < b ? 1 : 3;
    }
    // After a common prefix the shorter text is less: "ab" against "abc" gives 1.
    return units1 == units2 ? CSTR_EQUAL : (units1 < units2 ? 1 : 3);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (moduleName != nullptr && namesKernel32(moduleName)) return kKernelModule;
    SetLastError(126);  // ERROR_MOD_NOT_FOUND
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    // With hasIsWow64Process2 false this name is looked up through procAddressInLoaded like any
    // other, as on a Windows without the function.
    if (module == kKernelModule && procName != nullptr &&
        std::strcmp(procName, "IsWow64Process2") == 0 && facts().hasIsWow64Process2) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&fakeIsWow64Process2));
    }
    if (procName != nullptr) {
        const FARPROC loaded = fakewin::procAddressInLoaded(module, procName);
        if (loaded != nullptr) return loaded;
    }
    SetLastError(127);  // ERROR_PROC_NOT_FOUND
    return nullptr;
}

}  // extern "C"
