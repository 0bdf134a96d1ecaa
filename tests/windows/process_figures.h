// What the running process holds, for the tests and the soak that watch the
// real LUDRA.dll for leaks under Wine.
//
// Under Wine, GetProcessHandleCount answers 0 and PrivateUsage is 0, so the
// handles are counted in NtQuerySystemInformation's system handle table and
// the memory is read as PagefileUsage. Wine counts in it the private memory
// the process has written to (pages committed but never touched do not
// show), which is what a leak would fill.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ludra::testing {

namespace figures_detail {

// One entry of the SYSTEM_HANDLE_INFORMATION table (information class 16).
struct SystemHandleEntry {
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectType;
    UCHAR attributes;
    USHORT handle;
    PVOID object;
    ULONG grantedAccess;
};

struct SystemHandleTable {
    ULONG count;
    SystemHandleEntry entries[1];
};

using NtQuerySystemInformationFunction = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
using GetProcessMemoryInfoFunction = BOOL(WINAPI*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);

constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

template <typename Function>
Function systemFunction(const wchar_t* module, const char* name) {
    const auto address =
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(module), name));
    return reinterpret_cast<Function>(address);
}

}  // namespace figures_detail

// Handles this process holds, or -1 when they cannot be counted. The table's
// buffer is kept from call to call, so counting adds no handle and, once
// grown, no memory.
inline long handleCount() {
    using namespace figures_detail;
    static const auto query =
        systemFunction<NtQuerySystemInformationFunction>(L"ntdll.dll", "NtQuerySystemInformation");
    if (query == nullptr) return -1;
    static std::vector<unsigned char> buffer(1 << 20);
    for (int tries = 0; tries < 8; ++tries) {
        ULONG needed = 0;
        const LONG status =
            query(kSystemHandleInformation, buffer.data(), ULONG(buffer.size()), &needed);
        if (status == kStatusInfoLengthMismatch) {
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status < 0) return -1;
        const auto* table = reinterpret_cast<const SystemHandleTable*>(buffer.data());
        const auto self = static_cast<USHORT>(GetCurrentProcessId());
        long count = 0;
        for (ULONG i = 0; i < table->count; ++i) count += table->entries[i].processId == self;
        return count;
    }
    return -1;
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
