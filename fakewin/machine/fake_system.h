// Native tests only: the scriptable facts of the machine behind the fake
// GetComputerNameW, RegGetValueW (ProductName only), RtlGetVersion,
// GetActiveProcessorCount, GlobalMemoryStatusEx, GetNativeSystemInfo,
// IsWow64Process2 (found through GetModuleHandleW and GetProcAddress),
// GetTickCount64, GetSystemTimeAsFileTime, NtQuerySystemInformation's time
// of day (kind NtQuerySystemTimeOfDay), GetSystemTimes, the performance
// counter and CompareStringOrdinal (which folds the case of ASCII, Latin-1,
// Greek and Cyrillic letters, enough to show an ordinal comparison beyond
// ASCII). The calls that can fail on Windows ask fakewin::shouldFail first
// (GetComputerName, RegGetValue, RtlGetVersion, GetActiveProcessorCount,
// GlobalMemoryStatusEx, IsWow64Process2, GetSystemTimes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/native_windows.h"

namespace fakewin {

struct SystemFacts {
    std::u16string computerName = u"FAKEPC";
    std::u16string productName = u"Windows 10 Pro";
    LSTATUS productNameStatus = 0;  // not 0: RegGetValueW answers this
    DWORD majorVersion = 10;
    DWORD minorVersion = 0;
    DWORD buildNumber = 19045;
    NTSTATUS versionStatus = 0;  // not 0: RtlGetVersion answers this
    // Per processor group; GetActiveProcessorCount(ALL_PROCESSOR_GROUPS) adds them.
    std::vector<DWORD> groupProcessors = {8};
    ULONGLONG totalPhysicalBytes = ULONGLONG{16} << 30;
    ULONGLONG availablePhysicalBytes = ULONGLONG{9} << 30;
    WORD processorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;  // GetNativeSystemInfo
    bool hasIsWow64Process2 = true;  // false: GetProcAddress finds no IsWow64Process2
    USHORT nativeMachine = IMAGE_FILE_MACHINE_AMD64;
    ULONGLONG tickCount = 3'723'000;  // 1 h 2 min 3 s
    // 2026-12-18T22:00:00Z
    ULONGLONG systemTime = 134'421'048'000'000'000;
    // The boot time Windows keeps: it stays put while the clock runs on.
    // 2026-12-18T20:57:57Z, the tick count before the system time.
    ULONGLONG bootTime = 134'421'010'770'000'000;
    // GetSystemTimes, in 100 ns units summed over the processors; the kernel
    // time includes the idle time, as Windows counts it. They stand still
    // unless a test moves them (with the clock, fake_clock.h).
    ULONGLONG idleTime = 0;
    ULONGLONG kernelTime = 0;
    ULONGLONG userTime = 0;
    // The performance counter runs at 10 MHz with the clock, from here.
    LONGLONG performanceCount = 5'000'000'000;
};

// NtQuerySystemInformation(SystemTimeOfDayInformation): the boot time and the
// system time, into a record of at most 48 bytes.
NTSTATUS queryTimeOfDay(void* information, ULONG length, ULONG* returnLength);

}  // namespace fakewin
