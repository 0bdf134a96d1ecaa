// A host that reloads the library while it keeps running, and in every cycle
// meets a message that runs out of memory inside the library: each reload
// must still give back every handle and TLS slot it took. The failure is
// made in the real DLL as it ships: its import table's malloc and calloc
// (the C runtime's, through which every allocation of the DLL and of the
// runtime linked into it passes) are pointed at ones of this test that fail
// when told to.
//
// LUDRA_RELOAD_DLL names another LUDRA.dll to load instead of the one built
// beside this test, so that a build can be measured against an older one.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/windows/ludra_dll.h"
#include "tests/windows/process_figures.h"

namespace ludra {
namespace {

constexpr int kSettleCycles = 5;
constexpr int kCycles = 100;

// --- Allocations that fail when told ------------------------------------------

std::atomic<int> allocationsUntilFailure{0};  // 0: none fails
std::atomic<int> failuresMade{0};

bool failThisOne() {
    int left = allocationsUntilFailure.load();
    while (left > 0 && !allocationsUntilFailure.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 1) return false;
    ++failuresMade;
    return true;
}

void* __cdecl failingMalloc(std::size_t size) {
    return failThisOne() ? nullptr : std::malloc(size);
}

void* __cdecl failingCalloc(std::size_t count, std::size_t size) {
    return failThisOne() ? nullptr : std::calloc(count, size);
}

// Points the module's import of `function` from the C runtime at
// `replacement`; false when the module imports no such function.
bool patchRuntimeImport(HMODULE module, const char* function, void* replacement) {
    auto* const base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "msvcrt.dll") != 0)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                &protection)) {
                return false;
            }
            slots->u1.Function = reinterpret_cast<ULONGLONG>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

// --- What the process holds ----------------------------------------------------

// TLS indexes the process could still allocate.
long freeTlsSlots() {
    std::vector<DWORD> taken;
    for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(index);
    for (const DWORD index : taken) TlsFree(index);
    return static_cast<long>(taken.size());
}

std::filesystem::path dllUnderTest() {
    if (const wchar_t* other = _wgetenv(L"LUDRA_RELOAD_DLL"); other != nullptr && *other != 0) {
        return other;
    }
    return testing::ludraDllPath();
}

// --- One cycle ---------------------------------------------------------------

// A call sent with the n-th allocation of the library made to fail.
struct FailingCall {
    const char* what;
    std::int32_t functionId;
    int failingAllocation;
    bool listing;  // the first parameter is a list, with these flags after it
    bool modules;
    bool threads;
};

constexpr FailingCall kFailingCalls[] = {
    {"$dectohex(255), its result record", 1000, 1, false, false, false},
    {"$getprocesslist(list, false, true), its thread table", 1002, 2, true, false, true},
    {"$getservicelist(list), its first page", 1003, 2, true, false, false},
};

// Loads the library, sends one catalogue message and each failing call,
// frees the library. Empty when all went as it must, else what went wrong.
std::string loadFailAndFree(const std::filesystem::path& dll) {
    const HMODULE module = LoadLibraryW(dll.c_str());
    if (module == nullptr) return "LoadLibraryW failed with " + std::to_string(GetLastError());
    std::string problem;
    if (!patchRuntimeImport(module, "malloc", reinterpret_cast<void*>(&failingMalloc)) ||
        !patchRuntimeImport(module, "calloc", reinterpret_cast<void*>(&failingCalloc))) {
        problem = "the library imports no malloc or calloc from msvcrt.dll";
    }
    const auto address = reinterpret_cast<void (*)()>(GetProcAddress(module, "LudraProc"));
    if (problem.empty() && address == nullptr) problem = "no LudraProc";
    if (problem.empty()) {
        refhost::ReferenceHost host(reinterpret_cast<refhost::EntryProcedure>(address));
        for (const FailingCall& c : kFailingCalls) {
            std::vector<HostValue> params;
            if (c.listing) {
                params = {host.makeList(), host.makeBool(c.modules), host.makeBool(c.threads)};
                if (c.functionId == 1003) params.resize(1);
            } else {
                params = {host.makeInteger(255)};
            }
            const int failuresBefore = failuresMade.load();
            allocationsUntilFailure = c.failingAllocation;
            const refhost::CallResult called = host.call(c.functionId, params);
            allocationsUntilFailure = 0;
            host.resetChain();
            if (failuresMade.load() != failuresBefore + 1) {
                problem = std::string(c.what) + ": no allocation failed";
            } else if (called.reply != 0 || called.result != refhost::Cell{}) {
                problem = std::string(c.what) + ": " + describe(called);
            } else if (c.listing && !called.paramChanged) {
                problem = std::string(c.what) + ": the list it touched was not marked";
            }
            if (problem.empty() && !host.breaches().empty()) problem = host.describeBreaches();
            if (problem.empty() && host.liveLibraryValues() != 0) problem = "values left";
            if (problem.empty() && host.openListHandles() != 0) problem = "list handles left";
            if (!problem.empty()) break;
        }
    }
    if (!FreeLibrary(module)) return "FreeLibrary failed with " + std::to_string(GetLastError());
    if (problem.empty() && testing::ludraDllLoaded()) problem = "still loaded after FreeLibrary";
    return problem;
}

TEST(FailingReloadTest, AFailureInEveryCycleLeavesNoHandleOrTlsSlotBehind) {
    ASSERT_FALSE(testing::ludraDllLoaded()) << "something else keeps LUDRA.dll loaded";
    const std::filesystem::path dll = dllUnderTest();
    // The first wrong answer is kept, and the cycles go on, so that what
    // the reloads leave behind is measured whatever the answers.
    std::string firstProblem;
    auto cycleOnce = [&](int cycle) {
        const std::string problem = loadFailAndFree(dll);
        if (firstProblem.empty() && !problem.empty())
            firstProblem = "cycle " + std::to_string(cycle) + ": " + problem;
    };
    for (int cycle = 1; cycle <= kSettleCycles; ++cycle) cycleOnce(cycle);
    const long handlesSettled = testing::handleCount();
    const long slotsSettled = freeTlsSlots();
    ASSERT_GE(handlesSettled, 0);
    ASSERT_GT(slotsSettled, kCycles) << "too few TLS slots to see one lost a cycle";

    for (int cycle = kSettleCycles + 1; cycle <= kCycles; ++cycle) cycleOnce(cycle);
    const long handlesAtEnd = testing::handleCount();
    const long slotsAtEnd = freeTlsSlots();
    std::printf(
        "failing reload: %d cycles of %zu failing calls; handles %ld after cycle %d, %ld after "
        "cycle %d; free TLS slots %ld, then %ld\n",
        kCycles, std::size(kFailingCalls), handlesSettled, kSettleCycles, handlesAtEnd, kCycles,
        slotsSettled, slotsAtEnd);
    EXPECT_EQ(firstProblem, "");
    EXPECT_EQ(handlesAtEnd, handlesSettled);
    EXPECT_EQ(slotsAtEnd, slotsSettled);
}

}  // namespace
}  // namespace ludra
