// Conversion throughput of utf16ToUtf32 on 255-unit texts beside a plain copy
// of as many 32-bit units (the ceiling), and the heap allocations the library
// makes converting texts of up to 1024 units and loading its strings.
//
//   Utf16ToUtf32_255Units/0    a text without surrogates, as process, module
//                              and service names are
//   Utf16ToUtf32_255Units/1    a surrogate pair every 9 units
#include <benchmark/benchmark.h>

#include <cstring>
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

namespace {

std::u16string plainText(std::size_t units) {
    std::u16string text;
    while (text.size() < units) text += u"C:\\Windows\\System32\\svchost.exe ";
    text.resize(units);
    return text;
}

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
    const std::u16string text = state.range(0) == 0 ? plainText(255) : mixedText(255);
    char32_t out[256];
    std::int64_t codePoints = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.data());
        const std::int32_t written = ludra::utf16ToUtf32(text.data(), 255, out, 256);
        benchmark::DoNotOptimize(out);
        codePoints += written;
    }
    state.counters["code_points_per_s"] =
        benchmark::Counter(double(codePoints), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Utf16ToUtf32_255Units)->Arg(0)->Arg(1);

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
