// A host that frees the library and loads it again while it keeps running:
// each load must give back at unload what it took, or the host's memory grows
// with every reload. In an executable of its own, since LUDRA.dll must not be
// loaded by anything else in the process (FreeLibrary would then only lower
// its count and nothing would be unloaded).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "bridge/messages.h"
#include "tests/windows/ludra_dll.h"
#include "tests/windows/process_figures.h"

namespace ludra {
namespace {

constexpr int kCycles = 2000;
constexpr int kSettleCycles = 100;
// Memory the heap may keep around after the settling cycles without it
// counting as a leak; a loss of 4 KB a load passes it within 64 cycles.
constexpr std::uint64_t kMemoryTolerance = 256 * 1024;

// How many busy blocks of each size the process's heaps hold. A block left
// behind by every load shows as one size whose count grows with the
// reloads, however small it is; PagefileUsage sees only the pages written.
std::map<SIZE_T, long> busyHeapBlocks() {
    std::map<SIZE_T, long> blocks;
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ++blocks[entry.cbData];
        }
        HeapUnlock(heaps[i]);
    }
    return blocks;
}

// The bytes of all busy heap blocks.
long long busyHeapBytes() {
    long long bytes = 0;
    for (const auto& [size, count] : busyHeapBlocks())
        bytes += static_cast<long long>(size) * count;
    return bytes;
}

// One host's life with a freshly loaded library: the library captures the
// tables anew, and a real script call goes through them (with `measureUsage`
// also $getprocessusage, $getprocessorusage and $getnetworkadapters over
// 10 ms, each of which keeps a sample until the library is unloaded). Empty
// when all went as it must, else what went wrong.
std::string loadCallAndFree(bool measureUsage = false) {
    const HMODULE module = LoadLibraryW(testing::ludraDllPath().c_str());
    if (module == nullptr) return "LoadLibraryW failed with " + std::to_string(GetLastError());
    const auto address = reinterpret_cast<void (*)()>(GetProcAddress(module, "LudraProc"));
    std::string problem;
    if (address == nullptr) {
        problem = "no LudraProc";
    } else {
        refhost::ReferenceHost host(reinterpret_cast<refhost::EntryProcedure>(address));
        const refhost::CallResult called = host.call(1000, {host.makeInteger(255)});
        if (called.reply != 1 || called.result != refhost::Cell{std::u32string(U"ff")}) {
            problem = "$dectohex(255): " + describe(called);
        }
        if (problem.empty() && measureUsage) {
            const refhost::CallResult usage =
                host.call(1008, {host.makeList(), host.makeInteger(10)});
            if (usage.reply != 1 || usage.result != refhost::Cell{std::int32_t{0}}) {
                problem = "$getprocessusage(list, 10): " + describe(usage);
            }
            const refhost::CallResult traffic =
                host.call(1013, {host.makeList(), host.makeInteger(10)});
            if (problem.empty() &&
                (traffic.reply != 1 || traffic.result != refhost::Cell{std::int32_t{0}})) {
                problem = "$getnetworkadapters(list, 10): " + describe(traffic);
            }
        }
        if (problem.empty() && measureUsage) {
            const refhost::CallResult processors =
                host.call(1014, {host.makeList(), host.makeInteger(10)});
            if (processors.reply != 1 || processors.result != refhost::Cell{std::int32_t{0}}) {
                problem = "$getprocessorusage(list, 10): " + describe(processors);
            }
        }
        if (problem.empty() && !host.breaches().empty()) problem = host.describeBreaches();
        if (problem.empty() && host.liveLibraryValues() != 0) problem = "values left";
    }
    if (!FreeLibrary(module)) return "FreeLibrary failed with " + std::to_string(GetLastError());
    if (problem.empty() && testing::ludraDllLoaded()) problem = "still loaded after FreeLibrary";
    return problem;
}

TEST(LoadUnloadTest, MemoryAndHandlesStayFlatOverTwoThousandReloads) {
    ASSERT_FALSE(testing::ludraDllLoaded()) << "something else keeps LUDRA.dll loaded";
    for (int cycle = 1; cycle <= kSettleCycles; ++cycle) {
        const std::string problem = loadCallAndFree();
        ASSERT_EQ(problem, "") << "cycle " << cycle;
    }
    const long handlesSettled = testing::handleCount();
    const std::uint64_t memorySettled = testing::committedMemory();
    const std::map<SIZE_T, long> blocksSettled = busyHeapBlocks();
    ASSERT_GE(handlesSettled, 0);
    ASSERT_GT(memorySettled, 0u);
    ASSERT_FALSE(blocksSettled.empty()) << "the heaps could not be walked";

    for (int cycle = kSettleCycles + 1; cycle <= kCycles; ++cycle) {
        const std::string problem = loadCallAndFree();
        ASSERT_EQ(problem, "") << "cycle " << cycle;
    }
    const long handlesAtEnd = testing::handleCount();
    const std::uint64_t memoryAtEnd = testing::committedMemory();
    const std::map<SIZE_T, long> blocksAtEnd = busyHeapBlocks();

    // Sizes of which at least one block a reload was left behind.
    std::string leftBehind;
    long long heapGrowth = 0;
    for (const auto& [size, count] : blocksAtEnd) {
        const auto settled = blocksSettled.find(size);
        const long added = count - (settled == blocksSettled.end() ? 0 : settled->second);
        heapGrowth += static_cast<long long>(size) * added;
        if (added >= kCycles - kSettleCycles)
            leftBehind += " " + std::to_string(added) + " of " + std::to_string(size) + " bytes;";
    }

    const auto growth = static_cast<std::int64_t>(memoryAtEnd - memorySettled);
    std::printf(
        "load/unload: after %d cycles %llu KB, %ld handles; after %d cycles %llu KB, %ld "
        "handles; %lld KB growth, %.0f bytes a cycle\n",
        kSettleCycles, static_cast<unsigned long long>(memorySettled / 1024), handlesSettled,
        kCycles, static_cast<unsigned long long>(memoryAtEnd / 1024), handlesAtEnd,
        static_cast<long long>(growth / 1024), double(growth) / (kCycles - kSettleCycles));
    std::printf("load/unload: busy heap bytes %+lld from cycle %d to cycle %d\n", heapGrowth,
                kSettleCycles, kCycles);
    EXPECT_LE(memoryAtEnd, memorySettled + kMemoryTolerance);
    EXPECT_EQ(handlesAtEnd, handlesSettled);
    EXPECT_EQ(leftBehind, "") << "heap blocks left behind by the reloads";
}

// The sample $getprocessusage keeps between calls (some 56 bytes a process)
// and its system answer's block (256 KB) go back at every unload, and so
// do $getprocessorusage's (some 3 KB a processor group) and the table
// $getnetworkadapters keeps (24 bytes an interface: too small for this bound
// alone; the native tests see it freed) with the IP Helper DLL it binds from
// System32. The
// sample's size follows the number of processes, which other tests change,
// so the heap is weighed as a whole: a sample lost at every unload would
// pass the bound within 300 cycles.
TEST(LoadUnloadTest, TheUsageSampleKeptBetweenCallsGoesBackAtEveryUnload) {
    constexpr int kUsageCycles = 600;
    constexpr long long kHeapTolerance = 128 * 1024;
    ASSERT_FALSE(testing::ludraDllLoaded()) << "something else keeps LUDRA.dll loaded";
    for (int cycle = 1; cycle <= kSettleCycles; ++cycle) {
        ASSERT_EQ(loadCallAndFree(true), "") << "cycle " << cycle;
    }
    const long long settled = busyHeapBytes();
    const long handlesSettled = testing::handleCount();
    for (int cycle = 1; cycle <= kUsageCycles; ++cycle) {
        ASSERT_EQ(loadCallAndFree(true), "") << "cycle " << cycle;
    }
    const long long growth = busyHeapBytes() - settled;
    std::printf("load/unload with $getprocessusage: busy heap bytes %+lld over %d cycles\n", growth,
                kUsageCycles);
    EXPECT_LE(growth, kHeapTolerance);
    EXPECT_EQ(testing::handleCount(), handlesSettled);
}

}  // namespace
}  // namespace ludra
