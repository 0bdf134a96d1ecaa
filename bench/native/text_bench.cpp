// Conversion speed of utf16ToUtf32 on 255-unit texts, timed side by side with
// a plain widening of as many units (the ceiling), and the heap allocations
// the library makes converting texts of up to 1024 units and loading its
// strings.
//
//   Utf16ToUtf32_255Units/0    a text without surrogates, as process, module
//                              and service names are
//   Utf16ToUtf32_255Units/1    a surrogate pair every 9 units
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bridge/entry_procedure.h"
#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "fakewin/fake_module.h"
#include "glue/host_text.h"
#include "glue/string_loading.h"
#include "glue/utf_buffers.h"
#include "platform/native_windows.h"
#include "refhost/reference_host.h"
#include "side_by_side.h"
#include "texts.h"

namespace {

using ludra::bench::mixedText;
using ludra::bench::plainText;
using ludra::bench::TextBuffers;

constexpr std::int32_t kUnits = 255;
constexpr std::int32_t kCallsABatch = 64;

void BM_Utf16ToUtf32_255Units(benchmark::State& state) {
    const std::u16string text = state.range(0) == 0 ? plainText(kUnits) : mixedText(kUnits);
    TextBuffers buffers{};
    std::copy(text.begin(), text.end(), buffers.source);
    std::int32_t written = 0;
    auto convert = [&] {
        benchmark::DoNotOptimize(buffers.source);
        written = ludra::utf16ToUtf32(buffers.source, kUnits, buffers.destination, 256);
        benchmark::DoNotOptimize(buffers.destination);
    };
    auto widen = [&] {
        benchmark::DoNotOptimize(buffers.source);
        ludra::bench::widenEveryUnit(buffers.source, kUnits, buffers.destination);
        benchmark::DoNotOptimize(buffers.destination);
    };
    ludra::bench::timeSideBySide(state, kCallsABatch, "convert", convert, "widen", widen);
    state.counters["code_points"] = double(written);
    state.counters["code_points_per_s"] = double(written) / state.counters["convert ns"] * 1e9;
}
BENCHMARK(BM_Utf16ToUtf32_255Units)->Arg(0)->Arg(1);

// Every conversion the library makes, for texts up to the buffers' inline
// room: assignUtf16 into a full record and the record's Utf16Buffer, a
// Utf32Buffer of the whole text and utf32ToUtf16 back. The counter must stay
// at zero.
void BM_ConvertWithoutHeap(benchmark::State& state) {
    const std::u16string text = mixedText(std::size_t(state.range(0)));
    const auto units = static_cast<std::int32_t>(text.size());
    ludra::HostTextBuffer<255> record;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        allocations += ludra::bench::allocationsDuring([&] {
            ludra::assignUtf16(record, text.c_str());
            const ludra::Utf16Buffer fromRecord(*record);
            benchmark::DoNotOptimize(fromRecord.units());
            const ludra::Utf32Buffer codePoints(text.data(), units);
            ludra::Utf16Buffer back;
            ludra::utf32ToUtf16(codePoints.codePoints(), codePoints.count(), back,
                                ludra::kInlineUnits);
            benchmark::DoNotOptimize(back.units());
        });
    }
    state.counters["allocations_per_conversion"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_ConvertWithoutHeap)->Arg(16)->Arg(255)->Arg(1024);

// Every string of the library's table loaded, through the host's AdjustText,
// as the catalogue replies load them: into a full record (loadStringText) and
// into an array of 256 characters, the stack buffer's whole room
// (loadStringChars). The counter must stay at zero.
void BM_LoadStringsWithoutHeap(benchmark::State& state) {
    void* const module = fakewin::kLibraryModule;
    std::vector<UINT> numbers;
    for (UINT number = 1; number <= 32767; ++number) {
        char16_t units[256];
        if (LoadStringW(static_cast<HINSTANCE>(module), number, units, 256) > 0) {
            numbers.push_back(number);
        }
    }
    ludra::refhost::ReferenceHost host(&LudraProc);
    host.primeLibrary();  // the library captures the host's AdjustText
    host.beginMessage(ludra::MSG_OFFER_STRINGS);
    ludra::HostTextBuffer<255> record;
    ludra::initText(record);
    char32_t characters[256];
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        allocations += ludra::bench::allocationsDuring([&] {
            for (const UINT number : numbers) {
                benchmark::DoNotOptimize(ludra::loadStringText(module, number, *record));
                benchmark::DoNotOptimize(ludra::loadStringChars(module, number, characters, 256));
            }
        });
        state.PauseTiming();
        host.clearCalls();
        state.ResumeTiming();
    }
    host.endMessage();
    state.counters["strings"] = double(numbers.size());
    state.counters["allocations_per_load"] =
        double(allocations) / double(state.iterations()) / double(2 * numbers.size());
}
BENCHMARK(BM_LoadStringsWithoutHeap);

}  // namespace
