// Conversion throughput of utf16ToUtf32 on 255-unit texts beside a plain copy
// of as many 32-bit units (the ceiling), and the heap allocations made by
// converting texts of up to 1024 units.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bridge/host_records.h"
#include "glue/host_text.h"
#include "glue/utf_buffers.h"

namespace {

std::u16string mixedText(std::size_t units) {
    std::u16string text;
    while (text.size() + 2 <= units) {
        text += u"Process";
        text.push_back(0xD83D);  // a surrogate pair now and then
        text.push_back(0xDE00);
    }
    text.resize(units, u'x');
    if (text.size() >= 2 && text[text.size() - 1] == 0xD83D) text.back() = u'x';
    return text;
}

void BM_Utf16ToUtf32_255Units(benchmark::State& state) {
    const std::u16string text = mixedText(255);
    char32_t out[256];
    std::int64_t codePoints = 0;
    for (auto _ : state) {
        const std::int32_t written = ludra::utf16ToUtf32(text.data(), 255, out, 256);
        benchmark::DoNotOptimize(out);
        codePoints += written;
    }
    state.counters["code_points_per_s"] =
        benchmark::Counter(double(codePoints), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Utf16ToUtf32_255Units);

void BM_PlainCopy_255Units32(benchmark::State& state) {
    std::vector<char32_t> source(255, U'x');
    char32_t out[256];
    std::int64_t units = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.data());
        std::memcpy(out, source.data(), 255 * sizeof(char32_t));
        benchmark::DoNotOptimize(out);
        units += 255;
    }
    state.counters["code_points_per_s"] =
        benchmark::Counter(double(units), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainCopy_255Units32);

// assignUtf16 and the Utf16Buffer of a full record, for texts up to the
// buffers' inline room: the counter must stay at zero.
void BM_ConvertWithoutHeap(benchmark::State& state) {
    const std::u16string text = mixedText(std::size_t(state.range(0)));
    ludra::HostTextBuffer<255> record;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        allocations += ludra::bench::allocationsDuring([&] {
            ludra::assignUtf16(record, text.c_str());
            const ludra::Utf16Buffer units(*record);
            benchmark::DoNotOptimize(units.units);
        });
    }
    state.counters["allocations_per_conversion"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_ConvertWithoutHeap)->Arg(16)->Arg(255)->Arg(1024);

}  // namespace
