// Soak of the real LUDRA.dll: the full message set (catalogue replies, the
// five functions with every flag combination, the fixed replies, each
// followed by the release) sent over and over with the DLL loaded once,
// until a cycle count or a time limit is reached, whichever comes first.
// Fails when the process's handle count or its committed memory grows
// beyond a small tolerance between the end of a warm-up and the end of the
// run, when the reference host records any breach or finds a library value
// or list handle left over, or when a reply stops being what it was.
//
//   ludra_soak [most-cycles [most-seconds]]     defaults: 5000 cycles, 60 s
//
// Under Wine, GetProcessHandleCount answers 0 and PrivateUsage is 0, so the
// handles are counted in NtQuerySystemInformation's system handle table and
// the memory is read as PagefileUsage. Wine counts in it the private memory
// the process has written to (pages committed but never touched do not
// show), which is what a leak of the library's would fill.
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bridge/messages.h"
#include "tests/windows/ludra_dll.h"

namespace {

using ludra::HostValue;
using ludra::refhost::Cell;
using ludra::refhost::ListSnapshot;
using ludra::refhost::NestedList;
using ludra::refhost::ReferenceHost;

constexpr long kDefaultCycles = 5000;
constexpr long kDefaultSeconds = 60;
constexpr int kWarmUpCycles = 20;
constexpr long kHeavyEvery = 10;
// What the process may gain over the run without counting as a leak: a few
// handles Wine itself opens on the way (thread pool, caches), and memory the
// heap keeps around (some 20 KB over a minute under Wine; a leak of 10 bytes
// a message passes this within the default run).
constexpr long kHandleTolerance = 4;
constexpr std::uint64_t kMemoryTolerance = 256 * 1024;

// --- Figures of the process ------------------------------------------------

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

// Handles this process holds, or -1 when they cannot be counted.
long handleCount() {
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
std::uint64_t committedMemory() {
    static const auto read =
        systemFunction<GetProcessMemoryInfoFunction>(L"kernel32.dll", "K32GetProcessMemoryInfo");
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (read == nullptr || !read(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PagefileUsage;
}

// --- The message set -------------------------------------------------------

struct Problems {
    long breaches = 0;
    long leftOver = 0;
    long wrongReplies = 0;
    std::string first;  // the first problem, described

    void note(long& counter, const std::string& what) {
        ++counter;
        if (first.empty()) first = what;
    }
    bool any() const { return breaches + leftOver + wrongReplies != 0; }
};

struct Exchange {
    const char* name;
    std::uint32_t message;
    // Builds the chain; returns the list read back by `check`, or null.
    std::function<HostValue(ReferenceHost&)> setUp;
    // True when the reply and what the host holds are as they must be.
    std::function<bool(ReferenceHost&, std::int64_t reply, HostValue list)> check;
    // Sent in every cycle whose number this divides. Under Wine a module
    // listing takes some 70 ms, ten times the rest of the set together, so
    // sending it every cycle would let a minute hold only a few hundred.
    long every = 1;
};

std::size_t rowsOf(const Cell& cell) {
    const auto* nested = std::get_if<NestedList>(&cell);
    return nested != nullptr && nested->list != nullptr ? nested->list->rows.size() : 0;
}

bool resultIs(ReferenceHost& host, const Cell& expected) {
    return host.resultValue() == expected;
}

Cell text(const char32_t* characters) {
    return Cell{std::u32string(characters)};
}

HostValue noChain(ReferenceHost&) {
    return nullptr;
}

// A function call with these parameters; the first is read back when a list.
std::function<HostValue(ReferenceHost&)> call(
    std::int32_t id, std::function<std::vector<HostValue>(ReferenceHost&)> params) {
    return [=](ReferenceHost& host) {
        const std::vector<HostValue> values = params(host);
        host.setUpCall(id, values);
        return !values.empty() && host.typeOf(values[0]) == ludra::kTypeList ? values[0]
                                                                             : HostValue{};
    };
}

std::function<HostValue(ReferenceHost&)> processList(bool modules, bool threads) {
    return call(1002, [=](ReferenceHost& h) {
        return std::vector{h.makeList({{{ludra::kTypeCharacter, 3, U"old"}}, {{text(U"row")}}}),
                           h.makeBool(modules), h.makeBool(threads)};
    });
}

bool listedWithStatus0(ReferenceHost& host, std::int64_t reply, HostValue list) {
    return reply == 1 && resultIs(host, Cell{std::int32_t{0}}) && host.paramChanged(1) &&
           !host.readListOf(list).rows.empty();
}

std::vector<Exchange> messageSet() {
    using namespace ludra;
    using Params = std::vector<HostValue>;
    auto replies = [](std::int64_t expected) {
        return
            [expected](ReferenceHost&, std::int64_t reply, HostValue) { return reply == expected; };
    };
    auto offeredList = [](ReferenceHost& host) {
        const HostValue list = host.makeList();
        host.addParam(0, list);
        return list;
    };
    return {
        {"library name", MSG_LIBRARY_NAME, noChain,
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             return r == 0 && resultIs(h, text(U"Ludra"));
         }},
        {"constant prefix", MSG_CONSTANT_PREFIX, noChain,
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             return r == 1 && resultIs(h, text(U"kLud"));
         }},
        {"constants", MSG_CONSTANTS, noChain,
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             return r == 1 && rowsOf(h.resultValue()) == 5;
         }},
        {"constants in place", MSG_CONSTANTS, offeredList,
         [](ReferenceHost& h, std::int64_t r, HostValue list) {
             return r == 1 && h.readListOf(list).rows.size() == 5;
         }},
        {"functions", MSG_FUNCTIONS, noChain,
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             return r == 1 && rowsOf(h.resultValue()) == 5;
         }},
        {"functions in place", MSG_FUNCTIONS, offeredList,
         [](ReferenceHost& h, std::int64_t r, HostValue list) {
             return r == 1 && h.readListOf(list).rows.size() == 5;
         }},
        {"offer strings", MSG_OFFER_STRINGS, noChain,
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             return r == 0 && h.offeredStrings().size() == 21;
         }},
        {"dectohex", MSG_CALL_FUNCTION,
         call(1000, [](ReferenceHost& h) { return Params{h.makeInteger(-1)}; }),
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             return r == 1 && resultIs(h, text(U"ffffffffffffffff"));
         }},
        {"hextodec", MSG_CALL_FUNCTION,
         call(1001, [](ReferenceHost& h) { return Params{h.makeText("0x1A")}; }),
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             return r == 1 && resultIs(h, Cell{std::int32_t{26}});
         }},
        {"hextodec called wrongly", MSG_CALL_FUNCTION,
         call(1001, [](ReferenceHost&) { return Params{}; }),
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             return r == 1 && resultIs(h, Cell{std::int32_t{-1}});
         }},
        {"getprocesslist", MSG_CALL_FUNCTION, processList(false, false), listedWithStatus0},
        {"getprocesslist with modules", MSG_CALL_FUNCTION, processList(true, false),
         listedWithStatus0, kHeavyEvery},
        {"getprocesslist with threads", MSG_CALL_FUNCTION, processList(false, true),
         listedWithStatus0},
        {"getprocesslist with modules and threads", MSG_CALL_FUNCTION, processList(true, true),
         listedWithStatus0, kHeavyEvery},
        {"getprocesslist of an integer", MSG_CALL_FUNCTION,
         call(1002, [](ReferenceHost& h) { return Params{h.makeInteger(1)}; }),
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             return r == 1 && resultIs(h, Cell{std::int32_t{0}});
         }},
        {"getservicelist", MSG_CALL_FUNCTION,
         call(1003, [](ReferenceHost& h) { return Params{h.makeList()}; }),
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             return r == 1 && resultIs(h, Cell{std::int32_t{0}}) && h.paramChanged(1);
         }},
        {"getosversion", MSG_CALL_FUNCTION, call(1004, [](ReferenceHost&) { return Params{}; }),
         [](ReferenceHost& h, std::int64_t r, HostValue) {
             const Cell result = h.resultValue();
             const auto* version = std::get_if<std::u32string>(&result);
             return r == 1 && version != nullptr && version->find(U'.') != std::u32string::npos;
         }},
        {"unknown function", MSG_CALL_FUNCTION, call(999, [](ReferenceHost&) { return Params{}; }),
         replies(0)},
        {messageName(MSG_ANSWERED_525), MSG_ANSWERED_525, noChain, replies(525)},
        {messageName(MSG_ANSWERED_1_A0000), MSG_ANSWERED_1_A0000, noChain, replies(1)},
        {messageName(MSG_ANSWERED_65536), MSG_ANSWERED_65536, noChain, replies(0x10000)},
        {messageName(MSG_ANSWERED_1_310000), MSG_ANSWERED_1_310000, noChain, replies(1)},
        {"window message", 0x9000, noChain, replies(0)},
    };
}

// One pass over the message set, on a host of its own so that the host's
// logs and values do not pile up across the run. Cycle 0 sends everything.
void runCycle(const std::vector<Exchange>& exchanges, long cycle, Problems& problems) {
    ReferenceHost host(ludra::testing::ludraProc());
    for (const Exchange& exchange : exchanges) {
        if (cycle % exchange.every != 0) continue;
        host.resetChain();
        host.clearReports();
        const HostValue list = exchange.setUp(host);
        const std::int64_t reply = host.send(exchange.message);
        if (!exchange.check(host, reply, list)) {
            problems.note(problems.wrongReplies, std::string(exchange.name) +
                                                     ": unexpected reply " + std::to_string(reply));
        }
        host.send(ludra::MSG_RELEASE_RECORDS);
        if (host.liveLibraryValues() != 0 || host.openListHandles() != 0) {
            problems.note(problems.leftOver,
                          std::string(exchange.name) + ": " +
                              std::to_string(host.liveLibraryValues()) + " values, " +
                              std::to_string(host.openListHandles()) + " list handles left");
        }
        if (!host.breaches().empty()) {
            problems.note(problems.breaches,
                          std::string(exchange.name) + ": " + host.describeBreaches());
            host.clearBreaches();
        }
        host.clearCalls();
    }
}

long argument(int argc, char** argv, int index, long fallback) {
    if (argc <= index) return fallback;
    const long value = std::strtol(argv[index], nullptr, 10);
    return value > 0 ? value : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const long mostCycles = argument(argc, argv, 1, kDefaultCycles);
    const long mostSeconds = argument(argc, argv, 2, kDefaultSeconds);
    if (ludra::testing::ludraProc() == nullptr) {
        std::fprintf(stderr,
                     "ludra_soak: LUDRA.dll could not be loaded from beside the executable\n");
        return 2;
    }
    const std::vector<Exchange> exchanges = messageSet();
    Problems problems;

    // The first cycles fill the caches of Windows, the runtime and the heap.
    for (int i = 0; i < kWarmUpCycles; ++i) runCycle(exchanges, 0, problems);
    const long handlesAtStart = handleCount();
    const std::uint64_t memoryAtStart = committedMemory();

    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(mostSeconds);
    long cycles = 0;
    while (cycles < mostCycles && std::chrono::steady_clock::now() < deadline) {
        ++cycles;
        runCycle(exchanges, cycles, problems);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long handlesAtEnd = handleCount();
    const std::uint64_t memoryAtEnd = committedMemory();

    std::printf(
        "ludra_soak: %ld cycles of %zu messages (the module listings in every %ldth) in %.1f s, "
        "after %d warm-up cycles\n",
        cycles, exchanges.size(), kHeavyEvery, seconds, kWarmUpCycles);
    std::printf("ludra_soak: handles %ld at start, %ld at end\n", handlesAtStart, handlesAtEnd);
    std::printf("ludra_soak: memory (PagefileUsage) %llu KB at start, %llu KB at end\n",
                static_cast<unsigned long long>(memoryAtStart / 1024),
                static_cast<unsigned long long>(memoryAtEnd / 1024));
    std::printf(
        "ludra_soak: %ld breaches, %ld messages left values or handles, %ld wrong replies\n",
        problems.breaches, problems.leftOver, problems.wrongReplies);

    bool failed = problems.any();
    if (!problems.first.empty())
        std::printf("ludra_soak: first problem: %s\n", problems.first.c_str());
    if (handlesAtStart < 0 || memoryAtStart == 0) {
        std::printf("ludra_soak: the handle count or the memory could not be read\n");
        failed = true;
    }
    if (handlesAtEnd > handlesAtStart + kHandleTolerance) {
        std::printf("ludra_soak: the handle count grew by %ld\n", handlesAtEnd - handlesAtStart);
        failed = true;
    }
    if (memoryAtEnd > memoryAtStart + kMemoryTolerance) {
        std::printf("ludra_soak: memory grew by %llu KB\n",
                    static_cast<unsigned long long>((memoryAtEnd - memoryAtStart) / 1024));
        failed = true;
    }
    std::printf("ludra_soak: %s\n", failed ? "FAILED" : "passed");
    return failed ? 1 : 0;
}
