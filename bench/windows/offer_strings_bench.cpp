// Under Wine or Windows: MSG_OFFER_STRINGS of the real LUDRA.dll through the
// reference host (32767 string loads, 21 of them offered), beside the same
// 32767 LoadStringW calls made directly, and the other catalogue replies.
//
//   ludra_windows_offer_strings_bench.exe [rounds]     (default 50)
#include <windows.h>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/windows/timer.h"
#include "bridge/messages.h"
#include "tests/windows/ludra_dll.h"

namespace {

constexpr UINT kLastOfferedString = 32767;

using ludra::bench::Figures;

// Times `work` once per round; `between` runs outside the timing.
template <typename Work, typename Between>
Figures timeRounds(int rounds, Work&& work, Between&& between) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const ludra::bench::Stopwatch watch;
        work();
        times.push_back(watch.microseconds());
        between();
    }
    return ludra::bench::summarize(std::move(times));
}

void print(const char* what, const Figures& f, double perCall) {
    std::printf("%-44s median %9.1f us  mean %9.1f us  fastest %9.1f us", what, f.median, f.mean,
                f.fastest);
    if (perCall > 0) std::printf("  (%.0f ns a string)", f.median * 1000.0 / perCall);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const auto entry = ludra::testing::ludraProc();
    const HMODULE module = GetModuleHandleW(L"LUDRA.dll");
    if (entry == nullptr || module == nullptr) {
        std::fprintf(stderr, "LUDRA.dll did not load from %ls\n",
                     ludra::testing::ludraDllPath().c_str());
        return 1;
    }
    ludra::refhost::ReferenceHost host(entry);
    host.primeLibrary();

    std::size_t offered = 0;
    const auto offer = timeRounds(
        rounds, [&] { host.send(ludra::MSG_OFFER_STRINGS, 1, 2); },
        [&] {
            offered = host.offeredStrings().size();
            host.clearReports();
            host.clearCalls();
        });

    int found = 0;
    const auto direct = timeRounds(
        rounds,
        [&] {
            found = 0;
            wchar_t units[255];
            for (UINT number = 1; number <= kLastOfferedString; ++number) {
                if (LoadStringW(module, number, units, 255) > 0) ++found;
            }
        },
        [] {});

    const auto functions = timeRounds(
        rounds, [&] { host.send(ludra::MSG_FUNCTIONS); },
        [&] {
            host.send(ludra::MSG_RELEASE_RECORDS);
            host.clearCalls();
        });
    const auto constants = timeRounds(
        rounds, [&] { host.send(ludra::MSG_CONSTANTS); },
        [&] {
            host.send(ludra::MSG_RELEASE_RECORDS);
            host.clearCalls();
        });

    std::printf("%d rounds; %zu strings offered, %d found by LoadStringW\n", rounds, offered,
                found);
    print("MSG_OFFER_STRINGS through the reference host", offer, kLastOfferedString);
    print("32767 LoadStringW calls alone", direct, kLastOfferedString);
    print("MSG_FUNCTIONS (12 strings, 6 lists)", functions, 0);
    print("MSG_CONSTANTS (5 strings, 1 list)", constants, 0);
    return host.breaches().empty() ? 0 : 2;
}
