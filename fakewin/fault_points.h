// Native tests only: every Windows call the library makes can be told to fail,
// with a chosen last-error code, at its n-th occurrence or at all of them.
// The fake's implementations ask shouldFail() at their start.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fakewin {

// The one list of the kinds of call the fake counts and can fail: each kind's
// enumerator and the name a test prints for it. A new Windows call the
// library makes is one line here; the enum, the names and every loop over
// the kinds follow.
#define FAKEWIN_CALL_KINDS(KIND)                                                            \
    KIND(SnapshotProcesses, "CreateToolhelp32Snapshot(processes)") /* TH32CS_SNAPPROCESS */ \
    KIND(SnapshotModules, "CreateToolhelp32Snapshot(modules)")     /* TH32CS_SNAPMODULE */  \
    KIND(SnapshotThreads, "CreateToolhelp32Snapshot(threads)")     /* TH32CS_SNAPTHREAD */  \
    KIND(Process32First, "Process32FirstW")                                                 \
    KIND(Process32Next, "Process32NextW")                                                   \
    KIND(Module32First, "Module32FirstW")                                                   \
    KIND(Module32Next, "Module32NextW")                                                     \
    KIND(Thread32First, "Thread32First")                                                    \
    KIND(Thread32Next, "Thread32Next")                                                      \
    KIND(OpenProcess, "OpenProcess")                                                        \
    KIND(GetPriorityClass, "GetPriorityClass")                                              \
    KIND(OpenSCManager, "OpenSCManagerW")                                                   \
    /* the first EnumServicesStatusW call on a manager handle, then any later one */        \
    KIND(EnumServicesProbe, "EnumServicesStatusW(probe)")                                   \
    KIND(EnumServicesFetch, "EnumServicesStatusW(fetch)")                                   \
    KIND(NetWkstaGetInfo, "NetWkstaGetInfo")                                                \
    KIND(FormatMessage, "FormatMessageW")                                                   \
    KIND(LoadString, "LoadStringW")                                                         \
    KIND(NtQuerySystemInformation, "NtQuerySystemInformation")                              \
    KIND(NtQueryInformationProcess, "NtQueryInformationProcess")                            \
    KIND(ReadProcessMemory, "ReadProcessMemory")                                            \
    KIND(QueryFullProcessImageName, "QueryFullProcessImageNameW")                           \
    KIND(OpenProcessToken, "OpenProcessToken")                                              \
    KIND(GetTokenInformation, "GetTokenInformation")                                        \
    KIND(LookupAccountSid, "LookupAccountSidW")                                             \
    KIND(EnumServicesStatusEx, "EnumServicesStatusExW")                                     \
    KIND(OpenService, "OpenServiceW")                                                       \
    KIND(QueryServiceConfig, "QueryServiceConfigW")                                         \
    KIND(QueryServiceConfig2Description, "QueryServiceConfig2W(description)")               \
    KIND(QueryServiceConfig2DelayedStart, "QueryServiceConfig2W(delayed start)")            \
    KIND(GetComputerName, "GetComputerNameW")                                               \
    KIND(RegGetValue, "RegGetValueW")                                                       \
    KIND(RtlGetVersion, "RtlGetVersion")                                                    \
    KIND(GetActiveProcessorCount, "GetActiveProcessorCount")                                \
    KIND(GlobalMemoryStatusEx, "GlobalMemoryStatusEx")                                      \
    KIND(IsWow64Process2, "IsWow64Process2")                                                \
    KIND(GetProcessTimes, "GetProcessTimes")                                                \
    KIND(TerminateProcess, "TerminateProcess")                                              \
    KIND(WaitForSingleObject, "WaitForSingleObject")                                        \
    KIND(StartService, "StartServiceW")                                                     \
    KIND(ControlService, "ControlService")                                                  \
    KIND(QueryServiceStatusEx, "QueryServiceStatusEx")                                      \
    KIND(NtQuerySystemTimeOfDay, "NtQuerySystemInformation(time of day)")                   \
    KIND(GetSystemTimes, "GetSystemTimes")                                                  \
    KIND(SetThreadErrorMode, "SetThreadErrorMode")                                          \
    KIND(GetLogicalDriveStrings, "GetLogicalDriveStringsW")                                 \
    KIND(GetDriveType, "GetDriveTypeW")                                                     \
    KIND(GetVolumeNameForVolumeMountPoint, "GetVolumeNameForVolumeMountPointW")             \
    KIND(FindFirstVolume, "FindFirstVolumeW")                                               \
    KIND(FindNextVolume, "FindNextVolumeW")                                                 \
    KIND(GetVolumePathNamesForVolumeName, "GetVolumePathNamesForVolumeNameW")               \
    KIND(GetVolumeInformation, "GetVolumeInformationW")                                     \
    KIND(GetDiskFreeSpaceEx, "GetDiskFreeSpaceExW")                                         \
    KIND(GetExtendedTcpTable4, "GetExtendedTcpTable(IPv4)")                                 \
    KIND(GetExtendedTcpTable6, "GetExtendedTcpTable(IPv6)")                                 \
    KIND(GetExtendedUdpTable4, "GetExtendedUdpTable(IPv4)")                                 \
    KIND(GetExtendedUdpTable6, "GetExtendedUdpTable(IPv6)")                                 \
    KIND(OpenThread, "OpenThread")                                                          \
    KIND(NtQueryInformationThread, "NtQueryInformationThread")                              \
    KIND(QueryServiceConfig2FailureActions, "QueryServiceConfig2W(failure actions)")        \
    KIND(SetPriorityClass, "SetPriorityClass")                                              \
    KIND(NtSuspendProcess, "NtSuspendProcess")                                              \
    KIND(NtResumeProcess, "NtResumeProcess")                                                \
    KIND(GetActiveProcessorGroupCount, "GetActiveProcessorGroupCount")                      \
    KIND(NtQueryProcessorTimes, "NtQuerySystemInformation(processor times)")                \
    KIND(NtQueryProcessorTimesEx, "NtQuerySystemInformationEx(processor times)")            \
    KIND(K32GetPerformanceInfo, "K32GetPerformanceInfo")                                    \
    KIND(NtQueryPageFiles, "NtQuerySystemInformation(page files)")                          \
    KIND(GetIfTable2, "GetIfTable2")                                                        \
    KIND(GetAdaptersAddresses, "GetAdaptersAddresses")

enum class Call : int {
#define FAKEWIN_CALL_ENUMERATOR(kind, name) kind,
    FAKEWIN_CALL_KINDS(FAKEWIN_CALL_ENUMERATOR)
#undef FAKEWIN_CALL_ENUMERATOR
        Count
};

constexpr int kCallKinds = static_cast<int>(Call::Count);

// Every kind, in the order of the list.
inline constexpr std::array<Call, kCallKinds> kEveryCall = {
#define FAKEWIN_CALL_VALUE(kind, name) Call::kind,
    FAKEWIN_CALL_KINDS(FAKEWIN_CALL_VALUE)
#undef FAKEWIN_CALL_VALUE
};

inline constexpr std::array<std::string_view, kCallKinds> kCallNames = {
#define FAKEWIN_CALL_NAME(kind, name) name,
    FAKEWIN_CALL_KINDS(FAKEWIN_CALL_NAME)
#undef FAKEWIN_CALL_NAME
};

// A line copied and not renamed shows when the tests are built.
constexpr bool everyKindHasANameOfItsOwn() {
    for (std::size_t i = 0; i < kCallNames.size(); ++i) {
        if (kCallNames[i].empty()) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kCallNames[j] == kCallNames[i]) return false;
        }
    }
    return true;
}
static_assert(everyKindHasANameOfItsOwn(), "each call kind needs a name of its own");

// The kind's name as Windows calls the function; "?" for no kind.
constexpr std::string_view callName(Call call) {
    const int index = static_cast<int>(call);
    return index >= 0 && index < kCallKinds ? kCallNames[static_cast<std::size_t>(index)] : "?";
}

// Makes `call` fail with `error`: at its `occurrence`-th call from now
// (1 = the next one), or at every call when `occurrence` is 0.
void failCall(Call call, std::uint32_t error, int occurrence = 0);

// Asked by the fake at the start of each call: counts the call and tells
// whether it must fail, and with which error.
bool shouldFail(Call call, std::uint32_t& error);

// The same for a call whose fake has nothing of its own to do on failure:
// when the call must fail, sets the last error and returns true.
bool failsWithLastError(Call call);

// The NTSTATUS a fake of an NT call answers when made to fail with `error`:
// the status Windows maps to that Win32 error, or one of the Win32 facility.
std::int32_t statusForError(std::uint32_t error);

// Calls made of each kind since the last reset.
int callCount(Call call);

// Forgets every injected failure and every count.
void resetFaults();

}  // namespace fakewin
