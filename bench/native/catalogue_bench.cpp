// MSG_OFFER_STRINGS through the reference host against the fake Windows
// (32767 string loads, every string of the library's string table offered),
// beside the same 32767 LoadStringW calls alone: natively the library's own
// share of the message, which the Windows benchmark measures under Wine
// beside the real LoadStringW.
#include <benchmark/benchmark.h>

#include "bridge/entry_procedure.h"
#include "bridge/messages.h"
#include "bridge/module_handle.h"
#include "fakewin/fake_module.h"
#include "platform/native_windows.h"
#include "refhost/reference_host.h"

namespace {

constexpr UINT kLastStringNumber = 32767;

// How many strings the library's string table holds: what the message must
// offer, whatever strings a row of the catalogue adds.
std::size_t stringsInTable() {
    const auto module = static_cast<HINSTANCE>(fakewin::kLibraryModule);
    std::size_t found = 0;
    char16_t units[255];
    for (UINT number = 1; number <= kLastStringNumber; ++number) {
        if (LoadStringW(module, number, units, 255) > 0) ++found;
    }
    return found;
}

void BM_OfferStrings(benchmark::State& state) {
    // The fake's string table belongs to this module (the DLL records its own
    // handle when it is loaded).
    ludra::recordModuleHandle(fakewin::kLibraryModule);
    ludra::refhost::ReferenceHost host(&LudraProc);
    host.primeLibrary();
    const std::size_t expected = stringsInTable();
    for (auto _ : state) {
        host.send(ludra::MSG_OFFER_STRINGS, 1, 2);
        state.PauseTiming();
        const bool allOffered = host.offeredStrings().size() == expected;
        host.clearReports();
        host.clearCalls();
        if (!allOffered) {
            // Skipped, the loop left at once: timing must not resume after this.
            state.SkipWithError("not every string of the table offered");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OfferStrings)->Unit(benchmark::kMicrosecond);

void BM_LoadStringAlone(benchmark::State& state) {
    const auto module = static_cast<HINSTANCE>(fakewin::kLibraryModule);
    for (auto _ : state) {
        int found = 0;
        char16_t units[255];
        for (UINT number = 1; number <= kLastStringNumber; ++number) {
            if (LoadStringW(module, number, units, 255) > 0) ++found;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LoadStringAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
