// Under Wine or Windows: MSG_OFFER_STRINGS of the real LUDRA.dll through the
// reference host (32767 string loads, every string of the table offered), beside the same
// 32767 LoadStringW calls made directly, and beside those calls with the
// host's share of the message added (its AdjustText and OfferString for each
// string found, and its checks at the start and end of the message), which
// leaves only the library's own code between the two; and, for scale, the
// times of the other catalogue replies.
//
//   ludra_windows_offer_strings_bench.exe [rounds [runs]]     (default 7 5)
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <variant>
#include <vector>

#include "bench/windows/timer.h"
#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "tests/windows/ludra_dll.h"

namespace {

constexpr UINT kLastOfferedString = 32767;

// The strings of the table as the host gets them, made once: what the host's
// services are handed for each string found.
struct OfferedText {
    UINT number;
    std::array<char32_t, 256> characters;
    std::int32_t count;
    ludra::HostTextBuffer<255> record;
};

std::vector<OfferedText> tableTexts(HMODULE module) {
    std::vector<OfferedText> texts;
    for (UINT number = 1; number <= kLastOfferedString; ++number) {
        wchar_t units[255];
        const int count = LoadStringW(module, number, units, 255);
        if (count <= 0) continue;
        OfferedText& text = texts.emplace_back();
        text.number = number;
        text.count = count;
        text.characters.fill(0);
        text.record->capacity = 255;
        text.record->kind = ludra::kHostTextKind;
        text.record->length = count;
        for (int i = 0; i < count; ++i) {
            text.characters[std::size_t(i)] = units[i];  // the table's strings are all BMP
        }
        std::memcpy(text.record.characters, text.characters.data(), 4 * std::size_t(count));
    }
    return texts;
}

// What MSG_FUNCTIONS loads and hands out, read from its own reply: a name
// string per function and a text per parameter; the reply list and one
// parameter list per function.
struct FunctionsReply {
    std::size_t strings = 0;
    std::size_t lists = 0;
};

FunctionsReply functionsReply(ludra::refhost::ReferenceHost& host) {
    FunctionsReply reply;
    host.send(ludra::MSG_FUNCTIONS);
    const ludra::refhost::Cell result = host.resultValue();
    if (const auto* functions = std::get_if<ludra::refhost::NestedList>(&result);
        functions != nullptr && functions->list != nullptr) {
        reply.lists = 1;
        for (const auto& row : functions->list->rows) {
            ++reply.strings;
            const auto* params =
                row.size() > 5 ? std::get_if<ludra::refhost::NestedList>(&row[5]) : nullptr;
            if (params == nullptr || params->list == nullptr) continue;
            ++reply.lists;
            reply.strings += params->list->rows.size();
        }
    }
    host.send(ludra::MSG_RELEASE_RECORDS);
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 5});
    const auto entry = testing::ludraProc();
    const HMODULE module = GetModuleHandleW(L"LUDRA.dll");
    if (entry == nullptr || module == nullptr) {
        std::fprintf(stderr, "LUDRA.dll did not load from %ls\n", testing::ludraDllPath().c_str());
        return 1;
    }
    refhost::ReferenceHost host(entry);
    host.primeLibrary();

    const auto adjustText = slotOf<GeneralSlots::AdjustText>(
        refhost::ReferenceHost::generalServices(), GeneralSlots::kAdjustText);
    const auto offerString = slotOf<GeneralSlots::OfferString>(
        refhost::ReferenceHost::generalServices(), GeneralSlots::kOfferString);
    std::vector<OfferedText> texts = tableTexts(module);

    std::size_t offered = 0;
    int found = 0;
    // Each reply's records are released and the host's log emptied after
    // every run, so that the host does not grow from run to run.
    const auto forget = [&] {
        host.send(MSG_RELEASE_RECORDS);
        host.clearReports();
        host.clearCalls();
    };
    std::vector<bench::Work> works{
        {"offer_strings_library", [&] { host.send(MSG_OFFER_STRINGS, 1, 2); }, [] {},
         [&] {
             offered = host.offeredStrings().size();
             forget();
         }},
        {"offer_strings_loadstring",
         [&] {
             found = 0;
             wchar_t units[255];
             for (UINT number = 1; number <= kLastOfferedString; ++number) {
                 if (LoadStringW(module, number, units, 255) > 0) ++found;
             }
         }},
        {"offer_strings_loadstring_and_host",
         [&] {
             host.beginMessage(MSG_OFFER_STRINGS);
             std::size_t next = 0;
             wchar_t units[255];
             for (UINT number = 1; number <= kLastOfferedString; ++number) {
                 if (LoadStringW(module, number, units, 255) <= 0) continue;
                 if (next == texts.size() || texts[next].number != number) continue;
                 OfferedText& text = texts[next++];
                 adjustText(text.characters.data(), 255, text.count);
                 offerString(1, &*text.record, 2);
             }
             host.endMessage();
         },
         [] {}, forget},
        {"catalogue_functions", [&] { host.send(MSG_FUNCTIONS); }, [] {}, forget},
        {"catalogue_constants", [&] { host.send(MSG_CONSTANTS); }, [] {}, forget},
    };
    const auto series = bench::compareRounds(repetitions, works);

    std::printf("%d rounds of %d runs; %zu strings offered, %d found by LoadStringW\n",
                repetitions.rounds, repetitions.runs, offered, found);
    bench::printRatio("MSG_OFFER_STRINGS / 32767 LoadStringW calls", series,
                      "offer_strings_library", "offer_strings_loadstring");
    bench::printRatio("MSG_OFFER_STRINGS / those calls and the host's share", series,
                      "offer_strings_library", "offer_strings_loadstring_and_host");
    const FunctionsReply functions = functionsReply(host);
    std::printf(
        "MSG_FUNCTIONS (%zu strings, %zu lists): %.1f us; MSG_CONSTANTS (5 strings, 1 list): "
        "%.1f us\n",
        functions.strings, functions.lists,
        bench::median(bench::seriesNamed(series, "catalogue_functions").rounds),
        bench::median(bench::seriesNamed(series, "catalogue_constants").rounds));
    return host.breaches().empty() ? 0 : 2;
}
