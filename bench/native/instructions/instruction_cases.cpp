// Work for callgrind to count, where time on a shared machine is too noisy to
// show a small difference: each case sets itself up, then runs its work
// inside ludra_counted_work, the one function callgrind collects in
// (scripts/bench runs it under valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect=ludra_counted_work). Instruction counts do not depend on
// the load, the clock speed or where buffers lie; they do depend on the
// compiler and its flags.
//
//   ludra_native_instruction_cases CASE   runs one case, prints "CASE REPEATS ROWS"
//   ludra_native_instruction_cases --list prints the cases, one a line
//
// Exit status: 0 done, 2 an unknown case or a bad command line, 1 the work
// went wrong (a breach of the host contract, a listing without its rows).
//
// Each case uses one host only (the library keeps the tables of the first
// host that calls it): the text cases none, the message cases and the
// reference_ listings the reference host, the other listings the lean host.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "bridge/entry_procedure.h"
#include "bridge/messages.h"
#include "bridge/module_handle.h"
#include "fakewin/fake_module.h"
#include "glue/utf_buffers.h"
#include "lean_listing.h"
#include "machine_description.h"
#include "resources/string_table.h"
#include "refhost/reference_host.h"
#include "texts.h"

// Everything callgrind counts runs inside this function (noipa: no clone of
// it under another name, which callgrind would not collect in).
extern "C" [[gnu::noipa]] void ludra_counted_work(const std::function<void()>& work, int repeats) {
    for (int i = 0; i < repeats; ++i) work();
    asm volatile("" ::: "memory");
}

namespace {

using ludra::bench::TextBuffers;

struct Outcome {
    int repeats;
    std::int64_t rows;  // rows of one listing, 0 for the other cases
    bool ok;
};

Outcome textCase(const std::u16string& text, bool widenOnly) {
    constexpr int kRepeats = 1000;
    TextBuffers buffers{};
    std::copy(text.begin(), text.end(), buffers.source);
    const auto count = static_cast<std::int32_t>(text.size());
    volatile std::int32_t sink = 0;
    ludra_counted_work(
        [&] {
            if (widenOnly) {
                ludra::bench::widenEveryUnit(buffers.source, count, buffers.destination);
            } else {
                sink = ludra::utf16ToUtf32(buffers.source, count, buffers.destination, 256);
            }
        },
        kRepeats);
    // Every unit converted: a conversion cut short would count less work.
    const bool whole =
        widenOnly ||
        sink == count - std::int32_t(std::count_if(text.begin(), text.end(), [](char16_t unit) {
                    return unit >= 0xD800 && unit <= 0xDBFF;
                }));
    return {kRepeats, 0, whole};
}

// $dectohex (1000) or $hextodec (1001): MSG_CALL_FUNCTION and its release.
Outcome roundTripCase(std::int32_t id) {
    constexpr int kRepeats = 1000;
    ludra::refhost::ReferenceHost host(&LudraProc);
    host.primeLibrary();
    const ludra::HostValue parameter =
        id == 1000 ? host.makeInteger(-123456) : host.makeText("  0x7fA0c3");
    host.setUpCall(id, {parameter});
    ludra_counted_work(
        [&] {
            host.send(ludra::MSG_CALL_FUNCTION);
            host.send(ludra::MSG_RELEASE_RECORDS);
        },
        kRepeats);
    return {kRepeats, 0, host.breaches().empty()};
}

// MSG_OFFER_STRINGS: 32767 string numbers asked for, every string of the table offered.
Outcome offerStringsCase() {
    constexpr int kRepeats = 5;
    ludra::recordModuleHandle(fakewin::kLibraryModule);
    ludra::refhost::ReferenceHost host(&LudraProc);
    host.primeLibrary();
    bool ok = true;
    for (int i = 0; i < kRepeats; ++i) {
        ludra_counted_work([&] { host.send(ludra::MSG_OFFER_STRINGS, 1, 2); }, 1);
        ok = ok && host.offeredStrings().size() == ludra::resources::tableStrings().size();
        host.clearReports();
        host.clearCalls();
    }
    return {kRepeats, 0, ok && host.breaches().empty()};
}

Outcome listingCase(int processes, int modules, int threads) {
    constexpr int kRepeats = 3;
    ludra::bench::describeMachine(processes, modules, threads);
    std::int64_t rows = 0;
    for (int i = 0; i < kRepeats; ++i) {
        ludra::bench::LeanListing listing(modules > 0, threads > 0);
        ludra_counted_work([&] { listing.run(); }, 1);
        rows = listing.rows();
    }
    return {kRepeats, rows, rows == std::int64_t(processes) * (1 + modules + threads)};
}

// The same listing through the reference host, which logs every service call
// and checks the contract after each message: what the older scale figure
// measured.
Outcome referenceListingCase(int processes, int threads) {
    constexpr int kRepeats = 3;
    ludra::bench::describeMachine(processes, 0, threads);
    std::int64_t rows = 0;
    bool ok = true;
    for (int i = 0; i < kRepeats; ++i) {
        ludra::refhost::ReferenceHost host(&LudraProc);
        host.primeLibrary();
        const ludra::HostValue list = host.makeList();
        host.setUpCall(ludra::bench::kGetProcessListId,
                       {list, host.makeBool(false), host.makeBool(true)});
        ludra_counted_work(
            [&] {
                host.send(ludra::MSG_CALL_FUNCTION);
                host.send(ludra::MSG_RELEASE_RECORDS);
            },
            1);
        rows = static_cast<std::int64_t>(host.readListOf(list).rows.size());
        ok = ok && host.breaches().empty();
    }
    return {kRepeats, rows, ok && rows == std::int64_t(processes) * (1 + threads)};
}

struct Case {
    const char* name;
    std::function<Outcome()> run;
};

const Case kCases[] = {
    {"text_plain", [] { return textCase(ludra::bench::plainText(255), false); }},
    {"text_surrogates", [] { return textCase(ludra::bench::mixedText(255), false); }},
    {"text_widen", [] { return textCase(ludra::bench::plainText(255), true); }},
    {"dectohex", [] { return roundTripCase(1000); }},
    {"hextodec", [] { return roundTripCase(1001); }},
    {"offer_strings", [] { return offerStringsCase(); }},
    {"threads_200", [] { return listingCase(200, 0, 10); }},
    {"threads_400", [] { return listingCase(400, 0, 10); }},
    {"full_500", [] { return listingCase(500, 40, 20); }},
    {"full_1000", [] { return listingCase(1000, 40, 20); }},
    {"reference_threads_200", [] { return referenceListingCase(200, 10); }},
    {"reference_threads_400", [] { return referenceListingCase(400, 10); }},
};

}  // namespace

int main(int argc, char** argv) {
    const char* const usage = "usage: ludra_native_instruction_cases CASE | --list\n";
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string wanted = argv[1];
    for (const Case& c : kCases) {
        if (wanted == "--list") {
            std::printf("%s\n", c.name);
        } else if (wanted == c.name) {
            const Outcome outcome = c.run();
            std::printf("%s %d %lld\n", c.name, outcome.repeats,
                        static_cast<long long>(outcome.rows));
            if (!outcome.ok) std::fprintf(stderr, "%s: the work went wrong\n", c.name);
            return outcome.ok ? 0 : 1;
        }
    }
    if (wanted == "--list") return 0;
    std::fprintf(stderr, "ludra_native_instruction_cases: no case named %s\n", wanted.c_str());
    return 2;
}
