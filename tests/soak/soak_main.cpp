// Soak of the real LUDRA.dll: the shared message cases (catalogue replies,
// the fixed replies, every function its MSG_FUNCTIONS reply lists, called
// with every flag combination and wrongly; tests/shared/message_cases.h),
// each followed by the release, sent over and over with the DLL loaded
// once, until a cycle count or a time limit is reached, whichever comes
// first. Fails when the process's handle count or its committed memory
// grows beyond a small tolerance between the end of a warm-up and the end
// of the run, when the reference host records any breach or finds a library
// value or list handle left over, when a reply is not the one the case
// gives, or when what the host sees of a message stops being what it was in
// the first cycle.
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
#include <optional>
#include <string>
#include <vector>

#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "tests/shared/message_cases.h"
#include "tests/windows/ludra_dll.h"

namespace {

using ludra::HostValue;
using ludra::refhost::Cell;
using ludra::refhost::ReferenceHost;
using ludra::testing::MessageCase;

constexpr long kDefaultCycles = 5000;
constexpr long kDefaultSeconds = 60;
constexpr int kWarmUpCycles = 20;
constexpr long kHeavyEvery = 10;
// A message taking longer than this (a module listing under Wine) is heavy.
constexpr double kHeavySeconds = 0.02;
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

// What the host sees of one message that must not change from one cycle to
// the next. The rows of a listing change with the machine, so of the list a
// call was given only whether it got rows counts; the list a catalogue reply
// filled in place must get the same rows every time.
struct Digest {
    std::int64_t reply = 0;
    Cell result;
    bool paramChanged = false;
    std::size_t listRows = 0;
    std::size_t offered = 0;
    bool operator==(const Digest&) const = default;
};

std::string describe(const Digest& digest) {
    return "reply " + std::to_string(digest.reply) + ", result " +
           ludra::refhost::printCell(digest.result) + (digest.paramChanged ? ", changed" : "") +
           ", " + std::to_string(digest.listRows) + " rows, " + std::to_string(digest.offered) +
           " strings offered";
}

// A shared message case (tests/shared/message_cases.h) with the soak's own
// expectation: the reply the case gives, and from the first cycle on the
// same digest as in the first cycle.
struct Exchange {
    MessageCase message;
    std::optional<Digest> first;
    // Sent in every cycle whose number this divides. Under Wine a module
    // listing takes some 70 ms, ten times the rest of the set together, so
    // sending it every cycle would let a minute hold only a few hundred.
    long every = 1;
    double lastSeconds = 0;  // how long the last sending took
};

Digest digestOf(ReferenceHost& host, const MessageCase& c, std::int64_t reply, HostValue list) {
    Digest digest;
    digest.reply = reply;
    digest.result = host.resultValue();
    digest.paramChanged = host.paramChanged(1);
    if (list != nullptr) {
        const std::size_t rows = host.readListOf(list).rows.size();
        digest.listRows = c.kind == ludra::testing::MessageKind::Call ? (rows != 0 ? 1 : 0) : rows;
    }
    digest.offered = host.offeredStrings().size();
    return digest;
}

// What holds whatever the machine: a function called as described gives a
// result of the type its descriptor names, and one given a list fills it
// (every machine has processes and services) and marks it changed.
bool sensible(const MessageCase& c, const Digest& digest) {
    if (!c.function || c.shape != ludra::testing::CallShape::AsDescribed) return true;
    const bool typed = c.function->resultType == ludra::kTypeInteger
                           ? std::holds_alternative<std::int32_t>(digest.result)
                           : std::holds_alternative<std::u32string>(digest.result);
    return typed && (!c.givesList() || (digest.paramChanged && digest.listRows != 0));
}

// One pass over the message set, on a host of its own so that the host's
// logs and values do not pile up across the run. Cycle 0 sends everything.
void runCycle(std::vector<Exchange>& exchanges, long cycle, Problems& problems) {
    ReferenceHost host(ludra::testing::ludraProc());
    for (Exchange& exchange : exchanges) {
        if (cycle % exchange.every != 0) continue;
        const MessageCase& c = exchange.message;
        const auto started = std::chrono::steady_clock::now();
        host.resetChain();
        host.clearReports();
        const HostValue list = c.setUp(host);
        const std::int64_t reply = host.send(c.message);
        const Digest digest = digestOf(host, c, reply, list);
        if (reply != c.reply || !sensible(c, digest)) {
            problems.note(problems.wrongReplies, c.name + ": " + describe(digest) +
                                                     ", not the reply " + std::to_string(c.reply) +
                                                     " with a sensible result");
        } else if (!exchange.first) {
            exchange.first = digest;
        } else if (!(digest == *exchange.first)) {
            problems.note(problems.wrongReplies,
                          c.name + ": " + describe(digest) + " after " + describe(*exchange.first));
        }
        host.send(ludra::MSG_RELEASE_RECORDS);
        exchange.lastSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (host.liveLibraryValues() != 0 || host.openListHandles() != 0) {
            problems.note(problems.leftOver,
                          c.name + ": " + std::to_string(host.liveLibraryValues()) + " values, " +
                              std::to_string(host.openListHandles()) + " list handles left");
        }
        if (!host.breaches().empty()) {
            problems.note(problems.breaches, c.name + ": " + host.describeBreaches());
            host.clearBreaches();
        }
        host.clearCalls();
    }
}

// The message set for the loaded library: its functions as its
// MSG_FUNCTIONS reply lists them.
std::vector<Exchange> messageSet() {
    std::vector<Exchange> exchanges;
    std::vector<ludra::testing::KnownFunction> functions;
    {
        ReferenceHost host(ludra::testing::ludraProc());
        functions = ludra::testing::readKnownFunctions(host);
    }
    if (functions.empty()) return exchanges;
    for (MessageCase& c : ludra::testing::messageCases(functions)) {
        Exchange exchange;
        exchange.message = std::move(c);
        exchanges.push_back(std::move(exchange));
    }
    return exchanges;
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
    std::vector<Exchange> exchanges = messageSet();
    if (exchanges.empty()) {
        std::fprintf(stderr,
                     "ludra_soak: the MSG_FUNCTIONS reply of LUDRA.dll lists no function\n");
        return 1;
    }
    Problems problems;

    // The first cycles fill the caches of Windows, the runtime and the heap.
    for (int i = 0; i < kWarmUpCycles; ++i) runCycle(exchanges, 0, problems);
    // What took long in the last of them is sent in every kHeavyEvery-th cycle only.
    long heavy = 0;
    for (Exchange& exchange : exchanges) {
        if (exchange.lastSeconds > kHeavySeconds) {
            exchange.every = kHeavyEvery;
            ++heavy;
        }
    }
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
        "ludra_soak: %ld cycles of %zu messages (%ld of them, the slow ones, in every %ldth) in "
        "%.1f s, after %d warm-up cycles\n",
        cycles, exchanges.size(), heavy, kHeavyEvery, seconds, kWarmUpCycles);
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
