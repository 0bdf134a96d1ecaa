// What the running process holds, for the tests and the soak that watch the
// real LUDRA.dll for leaks under Wine.
//
// Under Wine, GetProcessHandleCount answers 0 and PrivateUsage is 0, so the
// handles are counted by asking after each handle value in turn, and the
// memory is read as PagefileUsage. Wine counts in it the private memory the
// process has written to (pages committed but never touched do not show),
// which is what a leak would fill.
//
// The system handle table (NtQuerySystemInformation class 16) would count
// the handles in one call, but Wine 8's server crashes on that query when a
// process starts or ends while it runs (measured: four processes asking it
// in a loop while cmd.exe was started fifteen times brought the server down
// with SIGSEGV, and every Wine process of the prefix with it). The tests run
// beside others that start processes, so they never ask it.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <cstdint>

namespace ludra::testing {

namespace figures_detail {

using GetProcessMemoryInfoFunction = BOOL(WINAPI*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);

// Handle values are multiples of 4, and Windows and Wine both give a new
// handle the lowest free slot. So past the highest handle in use come only
// free slots; a process that never held this many handles at once has no
// handle beyond such a run of free ones.
constexpr ULONG_PTR kHandleStep = 4;
constexpr ULONG_PTR kFreeSlotsAfterTheLast = 2048;

template <typename Function>
Function systemFunction(const wchar_t* module, const char* name) {
    const auto address =
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(module), name));
    return reinterpret_cast<Function>(address);
}

}  // namespace figures_detail

// Handles this process holds: every handle value up to the last one in use
// and kFreeSlotsAfterTheLast free slots beyond it is asked after (some 34 us
// a value under Wine here, so under 0.1 s for a process of a few hundred
// handles). Counting adds no handle and no memory.
inline long handleCount() {
    using namespace figures_detail;
    long count = 0;
    ULONG_PTR freeInARow = 0;
    for (ULONG_PTR value = kHandleStep; freeInARow < kFreeSlotsAfterTheLast; value += kHandleStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            freeInARow = 0;
        } else {
            ++freeInARow;
        }
    }
    return count;
}

// The process's PagefileUsage in bytes, or 0 when it cannot be read.
inline std::uint64_t committedMemory() {
    using namespace figures_detail;
    static const auto read =
        systemFunction<GetProcessMemoryInfoFunction>(L"kernel32.dll", "K32GetProcessMemoryInfo");
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (read == nullptr || !read(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PagefileUsage;
}

}  // namespace ludra::testing
