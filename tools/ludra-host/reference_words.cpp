#include "reference_words.h"

#include <iterator>
#include <vector>

namespace ludra::tool {
namespace {

// Generated from docs/script-functions.md by CMakeLists.txt: one string a
// line, which keeps every literal short.
const char* const kReferenceLines[] = {
#include "reference_lines.inc"
};

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string withoutBackquotes(std::string text) {
    std::erase(text, '`');
    return text;
}

// The cells of a table row; the last one takes the rest of the line, bars
// and all, so that words holding a bar stay whole.
std::vector<std::string> cellsOf(std::string_view line, std::size_t count) {
    std::vector<std::string> cells;
    std::size_t at = 1;
    while (cells.size() + 1 < count) {
        const auto bar = line.find('|', at);
        if (bar == std::string_view::npos) break;
        cells.push_back(trimmed(line.substr(at, bar - at)));
        at = bar + 1;
    }
    std::string_view rest = line.substr(std::min(at, line.size()));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.remove_suffix(1);
    if (!rest.empty() && rest.back() == '|') rest.remove_suffix(1);
    cells.push_back(trimmed(rest));
    return cells;
}

}  // namespace

std::optional<ColumnWords> columnWordsIn(std::string_view reference, std::string_view function,
                                         std::string_view column) {
    constexpr std::string_view kColumnHeader = "| Column | Name | Type | Unit | Filled in |";
    bool inSection = false;
    bool inColumns = false;
    for (std::size_t start = 0; start < reference.size();) {
        auto end = reference.find('\n', start);
        if (end == std::string_view::npos) end = reference.size();
        std::string_view line = reference.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.rfind("## ", 0) == 0) {
            inSection = trimmed(line.substr(3)) == function;
            inColumns = false;
            continue;
        }
        if (!inSection) continue;
        if (line == kColumnHeader) {
            inColumns = true;
            continue;
        }
        if (!inColumns) continue;
        if (line.rfind("|", 0) != 0) {
            inColumns = false;
            continue;
        }
        const auto cells = cellsOf(line, 5);
        if (cells.size() == 5 && withoutBackquotes(cells[1]) == column)
            return ColumnWords{withoutBackquotes(cells[3]), withoutBackquotes(cells[4])};
    }
    return std::nullopt;
}

const std::string& builtInReference() {
    static const std::string reference = [] {
        std::string text;
        for (std::size_t i = 0; i < std::size(kReferenceLines); ++i) {
            if (i > 0) text += '\n';
            text += kReferenceLines[i];
        }
        return text;
    }();
    return reference;
}

std::optional<ColumnWords> columnWords(std::string_view function, std::string_view column) {
    return columnWordsIn(builtInReference(), function, column);
}

}  // namespace ludra::tool
