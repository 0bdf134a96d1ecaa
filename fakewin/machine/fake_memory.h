// Native tests only: the scriptable memory of the machine behind the fake
// K32GetPerformanceInfo (kind K32GetPerformanceInfo) and the page-file answer
// of NtQuerySystemInformation (kind NtQueryPageFiles). Physical memory is
// SystemFacts' (fake_system.h), which GlobalMemoryStatusEx answers from.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/native_windows.h"

namespace fakewin {

struct FakePageFile {
    std::u16string name;  // as Windows gives it: "\??\C:\pagefile.sys"
    ULONG totalPages = 0;
    ULONG usedPages = 0;
    ULONG peakPages = 0;
};

struct MemoryFacts {
    // GetPerformanceInfo's answer, in pages of pageSize bytes but the counts.
    SIZE_T commitTotalPages = 1'500'000;
    SIZE_T commitLimitPages = 5'000'000;
    SIZE_T commitPeakPages = 2'000'000;
    SIZE_T systemCachePages = 600'000;
    SIZE_T kernelPagedPages = 100'000;
    SIZE_T kernelNonpagedPages = 50'000;
    SIZE_T pageSize = 4096;
    DWORD handleCount = 54'321;
    DWORD processCount = 123;
    DWORD threadCount = 2'345;

    std::vector<FakePageFile> pageFiles = {{u"\\??\\C:\\pagefile.sys", 262'144, 2'560, 5'120}};
    // Not 0: the page-file answer is this status (Wine's is
    // STATUS_INVALID_INFO_CLASS).
    NTSTATUS pageFileStatus = 0;
    // Set: the page-file answer is what it writes, for answers no described
    // machine gives.
    std::function<NTSTATUS(unsigned char* block, ULONG length, ULONG* returnLength)>
        rawPageFileAnswer;
};

// NtQuerySystemInformation(SystemPageFileInformation).
NTSTATUS queryPageFiles(void* information, ULONG length, ULONG* returnLength);

}  // namespace fakewin
