// Native tests only: every Windows call the library makes can be told to fail,
// with a chosen last-error code, at its n-th occurrence or at all of them.
// The fake's implementations ask shouldFail() at their start.
#pragma once

#include <cstdint>

namespace fakewin {

enum class Call : int {
    SnapshotProcesses,  // CreateToolhelp32Snapshot with TH32CS_SNAPPROCESS
    SnapshotModules,    // ... with TH32CS_SNAPMODULE
    SnapshotThreads,    // ... with TH32CS_SNAPTHREAD
    Process32First,
    Process32Next,
    Module32First,
    Module32Next,
    Thread32First,
    Thread32Next,
    OpenProcess,
    GetPriorityClass,
    OpenSCManager,
    EnumServicesProbe,  // the first EnumServicesStatusW call on a manager handle
    EnumServicesFetch,  // any later call on the same handle
    NetWkstaGetInfo,
    FormatMessage,
    LoadString,
    NtQuerySystemInformation,
    NtQueryInformationProcess,
    ReadProcessMemory,
    QueryFullProcessImageName,
    OpenProcessToken,
    GetTokenInformation,
    LookupAccountSid,
    Count
};

constexpr int kCallKinds = static_cast<int>(Call::Count);
const char* callName(Call call);

// Makes `call` fail with `error`: at its `occurrence`-th call from now
// (1 = the next one), or at every call when `occurrence` is 0.
void failCall(Call call, std::uint32_t error, int occurrence = 0);

// Asked by the fake at the start of each call: counts the call and tells
// whether it must fail, and with which error.
bool shouldFail(Call call, std::uint32_t& error);

// Calls made of each kind since the last reset.
int callCount(Call call);

// Forgets every injected failure and every count.
void resetFaults();

}  // namespace fakewin
