// The list printer: table, CSV and JSON forms of a ListSnapshot.
#include "list_printer.h"

#include "display_width.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace ludra::tool {

using refhost::ColumnInfo;
using refhost::NestedList;
using refhost::printCell;
using refhost::toUtf8;
namespace {

// Gives one title per column, in order. A column whose name is empty or already used is called by
// its position, counted from 1: "PID", "", "PID" become "PID", "column 2", "column 3". The JSON
// form uses these titles as keys, where a repeated name would hide a value.
std::vector<std::string> columnTitles(const ListSnapshot& list) {
    std::vector<std::string> titles;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < list.columns.size(); ++i) {
        std::string title = toUtf8(list.columns[i].name);
        if (title.empty() || taken.count(title)) title = "column " + std::to_string(i + 1);
        taken.insert(title);
        titles.push_back(std::move(title));
    }
    return titles;
}

// Line ends and tabs inside a cell would break the table's lines.
std::string flattened(std::string text) {
    // Replaces character by character, so CR LF becomes two blanks.
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    return text;
}

void trimTrailingBlanks(std::string& line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
}

// Negative numbers show their 32-bit pattern: -1 becomes 0xffffffff.
std::string hexadecimal(std::int32_t number) {
    char shown[16];
    std::snprintf(shown, sizeof shown, "0x%x", static_cast<unsigned>(number));
    return shown;
}

// Works in two passes, because a column's width is known only after its last cell: the first turns
// cells into text and records the widest, the second pads and joins.
std::string printTable(const ListSnapshot& list, const TableHints& hints) {
    const std::vector<std::string> titles = columnTitles(list);
    auto shownAsHex = [&](std::size_t column, const Cell& cell) {
        const auto* number = std::get_if<std::int32_t>(&cell);
        // Zero stays a plain 0 even in a hinted column, and cells that hold no integer ignore the
        // hint.
        return number != nullptr && *number != 0 &&
               std::find(hints.hexColumns.begin(), hints.hexColumns.end(), column) !=
                   hints.hexColumns.end();
    };
    std::vector<std::size_t> widths;
    for (const auto& title : titles) widths.push_back(displayWidth(title));
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : list.rows) {
        std::vector<std::string> line;
        // Runs over the titles, not the row: a short row gets empty cells, and cells beyond the
        // last column are left out.
        for (std::size_t i = 0; i < titles.size(); ++i) {
            std::string shown;
            if (i < row.size()) {
                shown = shownAsHex(i, row[i]) ? hexadecimal(std::get<std::int32_t>(row[i]))
                                              : flattened(printCell(row[i]));
            }
            line.push_back(std::move(shown));
            widths[i] = std::max(widths[i], displayWidth(line.back()));
        }
        texts.push_back(std::move(line));
    }

    auto pad = [](const std::string& text, std::size_t width, bool right) {
        // Cannot wrap below zero: widths[i] is the maximum over the title and every cell of the
        // column, measured by the same displayWidth.
        const std::string blanks(width - displayWidth(text), ' ');
        return right ? blanks + text : text + blanks;
    };
    std::string out;
    std::string header, rule;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const std::string gap = i == 0 ? "" : "  ";
        // The title follows the column's declared type, while each cell below is aligned by the
        // value it actually holds; a text in an integer column therefore stays on the left.
        header += gap + pad(titles[i], widths[i],
                            list.columns[i].type == refhost::contract::kTypeInteger);
        rule += gap + std::string(widths[i], '-');
    }
    trimTrailingBlanks(header);
    out += header + "\n" + rule + "\n";
    for (std::size_t r = 0; r < texts.size(); ++r) {
        std::string line;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const auto& cells = list.rows[r];
            const bool number = i < cells.size() && std::holds_alternative<std::int32_t>(cells[i]);
            if (i > 0) line += "  ";
            line += pad(texts[r][i], widths[i], number);
        }
        // Removes the padding after the last column, and with it any blanks that end the last
        // cell's own text.
        trimTrailingBlanks(line);
        out += line + "\n";
    }
    return out;
}

std::string csvField(const std::string& text) {
    // Blanks at either end also call for quotes, so that a reader that trims bare fields keeps
    // them. Quotes inside are doubled: say "hi" becomes "say ""hi""".
    const bool needsQuotes = text.find_first_of(",\"\r\n") != std::string::npos ||
                             (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!needsQuotes) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string printCsv(const ListSnapshot& list) {
    const std::vector<std::string> titles = columnTitles(list);
    std::string out;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) out += ',';
        out += csvField(titles[i]);
    }
    out += "\n";
    for (const auto& row : list.rows) {
        for (std::size_t i = 0; i < titles.size(); ++i) {
            if (i > 0) out += ',';
            // Cells are not flattened as in the table; a line end survives inside the quotes. A
            // missing cell becomes an empty field, so every line has as many fields as the header.
            out += csvField(i < row.size() ? printCell(row[i]) : std::string{});
        }
        out += "\n";
    }
    return out;
}

std::string quoteJson(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Unsigned, because char may be signed: a UTF-8 byte such as 0xC3 would then be negative,
        // pass the test for control characters and be escaped. Bytes from 0x80 up are copied
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Declared ahead because jsonCell and jsonRows call each other for nested lists.
std::string jsonRows(const ListSnapshot& list, const std::string& indent);

std::string jsonCell(const Cell& cell, const std::string& indent) {
    // The case numbers are positions in the Cell variant: text, truth value, integer, nested list.
    // Reordering its alternatives without changing them makes std::get throw. Position 0 and
    // anything else print as null.
    switch (cell.index()) {
        case 1: return quoteJson(toUtf8(std::get<std::u32string>(cell)));
        case 2: return std::get<bool>(cell) ? "true" : "false";
        case 3: return std::to_string(std::get<std::int32_t>(cell));
        case 4: {
            const auto& nested = std::get<NestedList>(cell).list;
            // A nested list that is absent prints null, one without rows prints [].
            return nested == nullptr ? "null" : jsonRows(*nested, indent);
        }
        default: return "null";
    }
}

// `indent` is that of the line the opening bracket lands on; it is used for the closing bracket,
// and rows go two blanks deeper. From an empty indent, rows start at 2, the rows of a nested list
// at 4, and its closing bracket is back at 2.
std::string jsonRows(const ListSnapshot& list, const std::string& indent) {
    if (list.rows.empty()) return "[]";
    const std::vector<std::string> titles = columnTitles(list);
    const std::string inner = indent + "  ";
    std::string out = "[\n";
    for (std::size_t r = 0; r < list.rows.size(); ++r) {
        const auto& row = list.rows[r];
        out += inner + "{";
        for (std::size_t i = 0; i < titles.size(); ++i) {
            if (i > 0) out += ", ";
            out += quoteJson(titles[i]);
            out += ": ";
            out += i < row.size() ? jsonCell(row[i], inner) : std::string("null");
        }
        // JSON allows no comma after the last row.
        out += r + 1 < list.rows.size() ? "},\n" : "}\n";
    }
    return out + indent + "]";
}

}  // namespace

// Matches the exact lower-case words only; anything else gives nothing, leaving the error to the
// caller.
std::optional<ListFormat> parseListFormat(std::string_view word) {
    if (word == "table") return ListFormat::Table;
    if (word == "csv") return ListFormat::Csv;
    if (word == "json") return ListFormat::Json;
    return std::nullopt;
}

// Every form ends with a line end; jsonRows leaves it out because it also prints nested lists, so
// it is added here. The hints affect the table alone: CSV and JSON keep integers decimal.
std::string printList(const ListSnapshot& list, ListFormat format, const TableHints& hints) {
    switch (format) {
        case ListFormat::Csv: return printCsv(list);
        case ListFormat::Json: return jsonRows(list, "") + "\n";
        case ListFormat::Table: break;
    }
    return printTable(list, hints);
}

// Adds no line end, so the value can be placed inside a larger JSON text; `indent` matters only
// when the cell holds a nested list.
std::string printJsonValue(const Cell& cell, const std::string& indent) {
    return jsonCell(cell, indent);
}

std::string jsonString(const std::string& utf8) {
    return quoteJson(utf8);
}

}  // namespace ludra::tool
