// A host that frees the library and loads it again while it keeps running:
// each load must give back at unload what it took, or the host's memory grows
// with every reload. In an executable of its own, since LUDRA.dll must not be
// loaded by anything else in the process (FreeLibrary would then only lower
// its count and nothing would be unloaded).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

// One host's life with a freshly loaded library: the library captures the
// tables anew, and a real script call goes through them. Empty when all went
// as it must, else what went wrong.
std::string loadCallAndFree() {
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
    ASSERT_GE(handlesSettled, 0);
    ASSERT_GT(memorySettled, 0u);

    for (int cycle = kSettleCycles + 1; cycle <= kCycles; ++cycle) {
        const std::string problem = loadCallAndFree();
        ASSERT_EQ(problem, "") << "cycle " << cycle;
    }
    const long handlesAtEnd = testing::handleCount();
    const std::uint64_t memoryAtEnd = testing::committedMemory();

    const auto growth = static_cast<std::int64_t>(memoryAtEnd - memorySettled);
    std::printf(
        "load/unload: after %d cycles %llu KB, %ld handles; after %d cycles %llu KB, %ld "
        "handles; %lld KB growth, %.0f bytes a cycle\n",
        kSettleCycles, static_cast<unsigned long long>(memorySettled / 1024), handlesSettled,
        kCycles, static_cast<unsigned long long>(memoryAtEnd / 1024), handlesAtEnd,
        static_cast<long long>(growth / 1024), double(growth) / (kCycles - kSettleCycles));
    EXPECT_LE(memoryAtEnd, memorySettled + kMemoryTolerance);
    EXPECT_EQ(handlesAtEnd, handlesSettled);
}

}  // namespace
}  // namespace ludra
