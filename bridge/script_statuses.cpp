#include "bridge/script_statuses.h"

#include <cstddef>
#include <string_view>

#include "resources/string_table.h"
#include "string_table_data.h"

namespace ludra {
namespace {

using resources::kTableStrings;
using resources::TableString;

// Matches `ascii` at `at` in `text` and moves past it.
constexpr bool take(std::u16string_view text, std::size_t& at, std::string_view ascii) {
    if (text.size() - at < ascii.size()) return false;
    for (char c : ascii) {
        if (text[at++] != static_cast<char16_t>(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

constexpr bool takeDecimal(std::u16string_view text, std::size_t& at, std::int32_t value) {
    if (value < 0 && !take(text, at, "-")) return false;
    std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
    char digits[12] = {};
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (std::size_t i = count; i > 0; --i) {
        if (at == text.size() || text[at++] != static_cast<char16_t>(digits[i - 1])) return false;
    }
    return true;
}

// The string a row names reads "name:value:text", exactly.
constexpr bool stringSaysRow(const StatusDescriptor& status) {
    for (const TableString& entry : kTableStrings) {
        if (entry.number != status.string) continue;
        std::size_t at = 0;
        return take(entry.text, at, status.name) && take(entry.text, at, ":") &&
               takeDecimal(entry.text, at, status.value) && take(entry.text, at, ":") &&
               take(entry.text, at, status.text) && at == entry.text.size();
    }
    return false;
}

constexpr bool everyRowHasItsString() {
    for (const StatusDescriptor& status : kScriptStatuses) {
        if (!stringSaysRow(status)) return false;
    }
    return true;
}

// Every string of the constants' range is a row's: a constant string added
// without its row would be a status no function can name.
constexpr bool everyConstantStringHasItsRow() {
    for (const TableString& entry : kTableStrings) {
        if (entry.number < kFirstStatusString || entry.number > kLastStatusString) continue;
        bool found = false;
        for (const StatusDescriptor& status : kScriptStatuses)
            found |= status.string == entry.number;
        if (!found) return false;
    }
    return true;
}

// Rows in string order, each value its own, so the catalogue lists them as
// the string table numbers them and no two constants mean one value.
constexpr bool rowsAreSound() {
    for (std::size_t i = 0; i < std::size(kScriptStatuses); ++i) {
        const StatusDescriptor& row = kScriptStatuses[i];
        if (row.string < kFirstStatusString || row.string > kLastStatusString) return false;
        if (row.value >= 0) return false;
        if (i > 0 && row.string <= kScriptStatuses[i - 1].string) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kScriptStatuses[j].value == row.value || kScriptStatuses[j].name == row.name)
                return false;
        }
    }
    return true;
}

static_assert(rowsAreSound(),
              "each status: a string from 20000 to 20999 after the row before, a negative value "
              "and a name of its own");
static_assert(everyRowHasItsString(),
              "resources/strings.rc: each status row's string must read name:value:text exactly");
static_assert(everyConstantStringHasItsRow(),
              "resources/strings.rc: a string from 20000 to 20999 that no status row names");

}  // namespace

std::span<const StatusDescriptor> scriptStatuses() {
    return kScriptStatuses;
}

}  // namespace ludra
