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
// the first cycle. A message that takes longer than kWatchBound names
// itself, from a watchdog thread while it goes on and once it has ended, so
// that a run that hangs says where.
//
//   ludra_soak [--cycles N] [--minutes M | --seconds S]
//
// With neither limit it runs 5000 cycles or 60 s, whichever ends first; with
// one, only that one ends it. It prints the handle count and the memory at
// the start, at every tenth of the run and at the end. Exit status 0 when
// the run passed, 1 when it failed, 2 for a wrong command line or a library
// that cannot be loaded.
//
// The handles are counted by asking after each handle value and the memory
// is read as PagefileUsage (tests/windows/process_figures.h says why).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "tests/shared/message_cases.h"
#include "tests/soak/message_watch.h"
#include "tests/windows/ludra_dll.h"
#include "tests/windows/process_figures.h"

namespace {

using ludra::HostValue;
using ludra::refhost::Cell;
using ludra::refhost::ReferenceHost;
using ludra::testing::committedMemory;
using ludra::testing::handleCount;
using ludra::testing::MessageCase;
using ludra::testing::MessageWatch;

constexpr long kDefaultCycles = 5000;
constexpr long kDefaultSeconds = 60;
constexpr int kWarmUpCycles = 20;
// The warm-up ends after this long too, whatever it reached, so that a
// machine where a message is slow cannot make it last.
constexpr double kWarmUpSeconds = 15;
constexpr long kHeavyEvery = 10;
// A message taking longer than this (a module listing under Wine) is heavy.
constexpr double kHeavySeconds = 0.02;
// A light message that takes this long in the run is heavy from then on.
constexpr double kTurnedSlowSeconds = 1;
// What the process may gain over the run without counting as a leak: a few
// handles Wine itself opens on the way (thread pool, caches), and memory the
// heap keeps around. Memory is judged by its floor: the least figure of the
// run's second half against the least of its first half (the start's
// included). Wine's heap gives back and takes again a few hundred KB
// between two figures, with no trend (seen: 6,908, 6,356, 6,880, 6,344 and
// 6,728 KB at successive tenths, the network listings and the tests pinned
// to two processors), which lifts single figures and even the middle of
// three, while a leak lifts the floor: one of 16 bytes a message, some
// 500 KB over the default run, passes the bound. No single figure may pass
// the first half's floor by kMemorySpikeTolerance.
constexpr long kHandleTolerance = 4;
constexpr std::uint64_t kMemoryTolerance = 256 * 1024;
constexpr std::uint64_t kMemorySpikeTolerance = 2 * 1024 * 1024;
// Far beyond any message's time under Wine (a module listing takes some
// 70 ms, a first $getprocessusage its 1 s wait), and far within ctest's
// timeout, so that a hang names itself before the run is ended.
constexpr std::chrono::seconds kWatchBound{10};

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
    // sending it every cycle would let a minute hold only a few hundred. A
    // heavier one is sent more rarely still: every lastSeconds /
    // kHeavySeconds cycles, so that each heavy message takes about the
    // time of one light one over the run (under Wine $getconnections
    // costs the rows of the machine's whole network times the descriptors
    // of every process of the prefix: 25 s a call was measured, with 1000
    // sockets of another program open and 100 processes in the prefix).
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
// (every machine has processes and services) and marks it changed. An
// integer or a text among the parameters may narrow the listing (a process
// id no process has, a name no service has), so then the list need only be
// marked changed.
bool sensible(const MessageCase& c, const Digest& digest) {
    if (!c.function || c.shape != ludra::testing::CallShape::AsDescribed) return true;
    const bool typed = c.function->resultType == ludra::kTypeInteger
                           ? std::holds_alternative<std::int32_t>(digest.result)
                           : std::holds_alternative<std::u32string>(digest.result);
    // Any parameter after the list may narrow the listing: a process id no
    // process has, a name no service has (the shared cases pass hexadecimal
    // digits).
    const auto& types = c.function->paramTypes;
    const bool narrowed =
        std::any_of(types.begin() + (types.empty() ? 0 : 1), types.end(), [](std::int32_t type) {
            return type == ludra::kTypeInteger || type == ludra::kTypeCharacter;
        });
    return typed && (!c.givesList() || (digest.paramChanged && (narrowed || digest.listRows != 0)));
}

// How often a heavy message that last took `seconds` is sent.
long heavyEvery(double seconds) {
    const double cycles = std::ceil(seconds / kHeavySeconds);
    return cycles > kHeavyEvery ? static_cast<long>(std::min(cycles, 1e9)) : kHeavyEvery;
}

// One pass over the message set, on a host of its own so that the host's
// logs and values do not pile up across the run. Cycle 0 sends everything.
// Ends early, false, once `timeUp` says the run's time is up.
template <class TimeUp>
bool runCycle(std::vector<Exchange>& exchanges, long cycle, Problems& problems, MessageWatch& watch,
              const TimeUp& timeUp) {
    ReferenceHost host(ludra::testing::ludraProc());
    for (Exchange& exchange : exchanges) {
        if (cycle % exchange.every != 0) continue;
        if (timeUp()) return false;
        const MessageCase& c = exchange.message;
        watch.entering(c.name);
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
        watch.left();
        if (exchange.lastSeconds >= double(watch.bound().count())) {
            std::printf("ludra_soak: %s took %.1f s in cycle %ld\n", c.name.c_str(),
                        exchange.lastSeconds, cycle);
            std::fflush(stdout);
        }
        // A message that turned slow meanwhile becomes a heavy one.
        if (exchange.every != 1 || exchange.lastSeconds >= kTurnedSlowSeconds) {
            exchange.every = heavyEvery(exchange.lastSeconds);
        }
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
    return true;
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

// How long a run lasts: at most so many cycles and so many seconds; 0 is no
// limit.
struct Limits {
    long cycles = 0;
    long seconds = 0;
};

constexpr const char* kUsage = "usage: ludra_soak [--cycles N] [--minutes M | --seconds S]\n";

// The limits of the command line, or nothing after one line on what is wrong.
std::optional<Limits> limitsFrom(int argc, char** argv) {
    Limits limits;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-h" || option == "--help") {
            std::printf("%s", kUsage);
            std::exit(0);
        }
        long* limit = option == "--cycles"                             ? &limits.cycles
                      : option == "--minutes" || option == "--seconds" ? &limits.seconds
                                                                       : nullptr;
        if (limit == nullptr) {
            std::fprintf(stderr, "ludra_soak: unknown option %s\n%s", argv[i], kUsage);
            return std::nullopt;
        }
        char* end = nullptr;
        const long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
        if (i + 1 >= argc || *end != '\0' || value <= 0 || value > 10000000) {
            std::fprintf(stderr, "ludra_soak: %s needs a whole number from 1 to 10000000\n",
                         argv[i]);
            return std::nullopt;
        }
        *limit = option == "--minutes" ? value * 60 : value;
        ++i;
    }
    if (limits.cycles == 0 && limits.seconds == 0) limits = {kDefaultCycles, kDefaultSeconds};
    return limits;
}

// The share of the run done, from 0 to 1, by whichever limit is nearer.
double progress(const Limits& limits, long cycles, double seconds) {
    const double byCycles = limits.cycles > 0 ? double(cycles) / double(limits.cycles) : 0;
    const double bySeconds = limits.seconds > 0 ? seconds / double(limits.seconds) : 0;
    return std::max(byCycles, bySeconds);
}

// The least of `figures` from `first` to `last` (not included); 0 for none.
std::uint64_t floorOf(const std::vector<std::uint64_t>& figures, std::size_t first,
                      std::size_t last) {
    if (first >= last || last > figures.size()) return 0;
    return *std::min_element(figures.begin() + long(first), figures.begin() + long(last));
}

// The handles and the memory of the process at one moment of the run.
struct Figures {
    long handles = -1;
    std::uint64_t memory = 0;

    static Figures now() { return {handleCount(), committedMemory()}; }
    bool readable() const { return handles >= 0 && memory != 0; }
};

Figures printFigures(const std::string& when, long cycles, double seconds, MessageWatch& watch) {
    static const std::string kReading = "the reading of the handle count and the memory";
    watch.entering(kReading);
    const Figures figures = Figures::now();
    watch.left();
    std::printf("ludra_soak: %-5s cycle %7ld, %8.1f s: handles %ld, memory %llu KB\n", when.c_str(),
                cycles, seconds, figures.handles,
                static_cast<unsigned long long>(figures.memory / 1024));
    std::fflush(stdout);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Limits> limits = limitsFrom(argc, argv);
    if (!limits) return 2;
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
    MessageWatch watch(kWatchBound);

    // The first cycles fill the caches of Windows, the runtime and the heap.
    const auto warmUpStart = std::chrono::steady_clock::now();
    const auto warmUpOver = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - warmUpStart)
                   .count() >= kWarmUpSeconds;
    };
    // A message the warm-up did not reach takes its digest when the run
    // first sends it.
    int warmUps = 0;
    for (; warmUps < kWarmUpCycles && !warmUpOver(); ++warmUps) {
        runCycle(exchanges, 0, problems, watch, warmUpOver);
    }
    // What took long in the last of them is sent in every kHeavyEvery-th
    // cycle only, or more rarely still.
    long heavy = 0;
    for (Exchange& exchange : exchanges) {
        if (exchange.lastSeconds > kHeavySeconds) {
            exchange.every = heavyEvery(exchange.lastSeconds);
            ++heavy;
        }
    }
    std::printf("ludra_soak: bounds: handles may grow by %ld, memory by %llu KB\n",
                kHandleTolerance, static_cast<unsigned long long>(kMemoryTolerance / 1024));
    const Figures atStart = printFigures("start", 0, 0, watch);
    // The most either figure reached at a tenth of the run or at its end.
    Figures most = atStart;
    std::vector<std::uint64_t> memories{atStart.memory};
    auto note = [&most, &memories](const Figures& figures) {
        most.handles = std::max(most.handles, figures.handles);
        most.memory = std::max(most.memory, figures.memory);
        memories.push_back(figures.memory);
    };

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    long cycles = 0;
    int tenthsShown = 0;
    // The time limit is also checked between messages, so that a slow one
    // overruns it by its own time only.
    const auto timeUp = [&] { return limits->seconds > 0 && elapsed() >= double(limits->seconds); };
    while (progress(*limits, cycles, elapsed()) < 1) {
        ++cycles;
        if (!runCycle(exchanges, cycles, problems, watch, timeUp)) break;
        const double seconds = elapsed();
        const int tenths = static_cast<int>(progress(*limits, cycles, seconds) * 10);
        if (tenths > tenthsShown && tenths < 10) {
            tenthsShown = tenths;
            note(printFigures(std::to_string(tenths * 10) + "%", cycles, seconds, watch));
        }
    }
    const double seconds = elapsed();
    const Figures atEnd = printFigures("end", cycles, seconds, watch);
    note(atEnd);

    std::printf(
        "ludra_soak: %ld cycles of %zu messages (%ld of them, the slow ones, in every %ldth or "
        "more rarely) in %.1f s, after %d warm-up cycles\n",
        cycles, exchanges.size(), heavy, kHeavyEvery, seconds, warmUps);
    std::printf("ludra_soak: handles %ld at start, %ld at end, %ld at most\n", atStart.handles,
                atEnd.handles, most.handles);
    std::printf(
        "ludra_soak: memory (PagefileUsage) %llu KB at start, %llu KB at end, %llu KB at most\n",
        static_cast<unsigned long long>(atStart.memory / 1024),
        static_cast<unsigned long long>(atEnd.memory / 1024),
        static_cast<unsigned long long>(most.memory / 1024));
    std::printf(
        "ludra_soak: %ld breaches, %ld messages left values or handles, %ld wrong replies\n",
        problems.breaches, problems.leftOver, problems.wrongReplies);

    bool failed = problems.any();
    if (!problems.first.empty())
        std::printf("ludra_soak: first problem: %s\n", problems.first.c_str());
    if (!atStart.readable() || !atEnd.readable()) {
        std::printf("ludra_soak: the handle count or the memory could not be read\n");
        failed = true;
    }
    if (most.handles > atStart.handles + kHandleTolerance) {
        std::printf("ludra_soak: the handle count grew by %ld\n", most.handles - atStart.handles);
        failed = true;
    }
    // The start and the tenths up to the middle, then the rest to the end.
    const std::size_t half = (memories.size() + 1) / 2;
    const std::uint64_t first = floorOf(memories, 0, half);
    const std::uint64_t last =
        half < memories.size() ? floorOf(memories, half, memories.size()) : memories.back();
    std::printf("ludra_soak: memory at least %llu KB in the first half, %llu KB in the second\n",
                static_cast<unsigned long long>(first / 1024),
                static_cast<unsigned long long>(last / 1024));
    if (last > first + kMemoryTolerance) {
        std::printf("ludra_soak: memory grew by %llu KB\n",
                    static_cast<unsigned long long>((last - first) / 1024));
        failed = true;
    }
    if (most.memory > first + kMemorySpikeTolerance) {
        std::printf("ludra_soak: memory reached %llu KB above the first half's least\n",
                    static_cast<unsigned long long>((most.memory - first) / 1024));
        failed = true;
    }
    std::printf("ludra_soak: %s\n", failed ? "FAILED" : "passed");
    return failed ? 1 : 0;
}
