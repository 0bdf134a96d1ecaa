// The list printer: table, CSV and JSON forms of a ListSnapshot.
#include "list_printer.h"

#include "display_width.h"
#include "terminal_text.h"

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

// Gives one title per column, in column order, so an index into the titles is an index into
// list.columns as well; the callers lean on that. Names are compared as UTF-8 with case counting.
// Columns named "a", "" and "a" come out as "a", "column 2" and "column 3".
std::vector<std::string> columnTitles(const ListSnapshot& list) {
    std::vector<std::string> titles;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < list.columns.size(); ++i) {
        std::string title = toUtf8(list.columns[i].name);
        if (title.empty() || taken.count(title)) title = "column " + std::to_string(i + 1);
        // The set takes its copy before the next line moves the title away; the other way round it
        // would remember an emptied string.
        taken.insert(title);
        titles.push_back(std::move(title));
    }
    return titles;
}

// The last column of a row is padded to its full width, which would leave blanks at the line's
// end. Blanks the last cell itself ends in go too, and a line of blanks becomes empty.
void trimTrailingBlanks(std::string& line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
}

// The cast shows a negative number as its 32-bit pattern: 16 gives 0x10 and -1 gives 0xffffffff.
// That longest form, ten characters and the NUL, fits the buffer.
std::string hexadecimal(std::int32_t number) {
    char shown[16];
    std::snprintf(shown, sizeof shown, "0x%x", static_cast<unsigned>(number));
    return shown;
}

constexpr std::size_t kNarrowest = 4;

// Narrows `widths` (the columns' natural widths: the wider of the header
// and the widest cell) so that the lines, with two blanks between columns,
// take at most `width` columns. Headers give way first: a header wider than
// every cell of its column is cut (to kNarrowest at the least) before any
// cell is, widest first. Then number columns keep their width, because a
// cut number reads as another number; the text columns share the rest, a
// narrow one keeping its width and giving what it does not need to the
// wider ones. None gets fewer than kNarrowest columns, so a window too
// narrow for that many columns gets longer lines.
void fitWidths(const ListSnapshot& list, std::size_t width, const std::vector<std::size_t>& cells,
               std::vector<std::size_t>& widths) {
    // Three columns have two gaps, so 4 is added. The test for no columns keeps the unsigned
    // size() - 1 from wrapping round.
    std::size_t total = widths.empty() ? 0 : 2 * (widths.size() - 1);
    for (std::size_t w : widths) total += w;
    // Each pass takes one column off the header that sticks out furthest, the first one on a tie.
    // With headers of 12 and 8 over cells of 5 and 6 and a width of 15, the total of 22 shrinks
    // until the widths are 6 and 7.
    while (total > width) {
        std::size_t widest = widths.size();
        std::size_t most = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::size_t floor = std::max(cells[i], kNarrowest);
            // The comparison comes before the subtraction because a column can be narrower than
            // its floor, and the unsigned difference would then wrap to a huge excess.
            if (widths[i] > floor && widths[i] - floor > most) {
                most = widths[i] - floor;
                widest = i;
            }
        }
        // No header sticks out any more and the lines are still too wide, so cells have to be cut
        // below.
        if (widest == widths.size()) break;
        --widths[widest];
        --total;
    }
    if (total <= width) return;
    std::vector<std::size_t> texts;
    std::size_t budget = width;  // what the text columns may take
    // Each amount taken off is capped at what is left, so the unsigned budget stops at 0 rather
    // than wrapping. A list without columns has a total of 0 and has returned already.
    budget -= std::min(budget, 2 * (widths.size() - 1));
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (list.columns[i].type == refhost::contract::kTypeInteger) {
            budget -= std::min(budget, widths[i]);
        } else {
            texts.push_back(i);
        }
    }
    // Narrowest first, so that what a narrow column leaves over is back in the budget before the
    // wider ones get their share. A budget of 30 for widths 5, 20 and 40 gives 5, then 25 / 2 =
    // 12, then the remaining 13.
    std::sort(texts.begin(), texts.end(),
              [&](std::size_t a, std::size_t b) { return widths[a] < widths[b]; });
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::size_t left = texts.size() - k;
        const std::size_t share = std::max(kNarrowest, budget / left);
        std::size_t& w = widths[texts[k]];
        // The share is only an upper limit: a column narrower than it is not widened.
        w = std::min(w, share);
        budget -= std::min(budget, w);
    }
}

// Works in three passes: the text of each title and cell is made and measured, the widths are
// fitted to the console, and only then are lines put together, since a late row can still widen a
// column.
std::string printTable(const ListSnapshot& list, const TableHints& hints) {
    const std::vector<std::string> titles = columnTitles(list);
    // Applies to integer cells alone, so a text or empty cell in a hinted column prints as usual.
    // Zero is left to printCell too.
    auto shownAsHex = [&](std::size_t column, const Cell& cell) {
        const auto* number = std::get_if<std::int32_t>(&cell);
        return number != nullptr && *number != 0 &&
               std::find(hints.hexColumns.begin(), hints.hexColumns.end(), column) !=
                   hints.hexColumns.end();
    };
    std::vector<std::string> shownTitles;
    std::vector<std::size_t> widths;
    std::vector<std::size_t> cellWidths(titles.size(), 0);  // the widest cell of each column
    for (const auto& title : titles) {
        // The width is taken from the escaped text, because an escape can fill more columns than
        // the character it stands for.
        shownTitles.push_back(visibleText(title));
        widths.push_back(displayWidth(shownTitles.back()));
    }
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : list.rows) {
        std::vector<std::string> line;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            std::string shown;
            // A row shorter than the titles is filled up with empty texts and cells past the last
            // title are left out. Each line of texts thus has one entry per title, which the loops
            // below index without checking.
            if (i < row.size()) {
                shown = shownAsHex(i, row[i]) ? hexadecimal(std::get<std::int32_t>(row[i]))
                                              : visibleText(printCell(row[i]));
            }
            line.push_back(std::move(shown));
            cellWidths[i] = std::max(cellWidths[i], displayWidth(line.back()));
            widths[i] = std::max(widths[i], cellWidths[i]);
        }
        texts.push_back(std::move(line));
    }
    if (hints.width > 0) {
        fitWidths(list, hints.width, cellWidths, widths);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            shownTitles[i] = fitToWidth(shownTitles[i], widths[i]);
            for (auto& line : texts) line[i] = fitToWidth(line[i], widths[i]);
        }
    }

    // The text must not be wider than `width`: the subtraction is unsigned, and a wider text would
    // ask for an enormous run of blanks.
    auto pad = [](const std::string& text, std::size_t width, bool right) {
        const std::string blanks(width - displayWidth(text), ' ');
        return right ? blanks + text : text + blanks;
    };
    std::string out;
    std::string header, rule;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const std::string gap = i == 0 ? "" : "  ";
        header += gap + pad(shownTitles[i], widths[i],
                            list.columns[i].type == refhost::contract::kTypeInteger);
        rule += gap + std::string(widths[i], '-');
    }
    trimTrailingBlanks(header);
    out += header + "\n" + rule + "\n";
    for (std::size_t r = 0; r < texts.size(); ++r) {
        std::string line;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const auto& cells = list.rows[r];
            // Cells are aligned by their own type and headers by the column's, so a text standing
            // in an integer column is left-aligned under a right-aligned name.
            const bool number = i < cells.size() && std::holds_alternative<std::int32_t>(cells[i]);
            if (i > 0) line += "  ";
            line += pad(texts[r][i], widths[i], number);
        }
        trimTrailingBlanks(line);
        out += line + "\n";
    }
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// `visible`: the field as a console shows it, control characters as the
// table's escapes (a quoted line end included, which a console would obey).
std::string csvField(std::string text, bool visible) {
    // The search resumes where the replacement was put, which holds no NUL, so it moves on to the
    // next one and ends.
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at)) {
        text.replace(at, 1, "\uFFFD");
    }
    // Escaping comes before the test for quotes, so that test judges the text as it will be
    // written.
    if (visible) text = visibleText(text);
    // Outer blanks are quoted: many readers trim them from a bare field.
    const bool needsQuotes = text.find_first_of(",\"\r\n") != std::string::npos ||
                             (!text.empty() && (isBlank(text.front()) || isBlank(text.back())));
    if (!needsQuotes) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Each line has as many fields as there are titles, with empty fields where a row is short.
// Without the header only rows come out, so the output of several rounds can be joined into one
// table.
std::string printCsv(const ListSnapshot& list, const TableHints& hints) {
    const std::vector<std::string> titles = columnTitles(list);
    std::string out;
    if (hints.csvHeader) {
        for (std::size_t i = 0; i < titles.size(); ++i) {
            if (i > 0) out += ',';
            out += csvField(titles[i], hints.visible);
        }
        out += "\n";
    }
    for (const auto& row : list.rows) {
        for (std::size_t i = 0; i < titles.size(); ++i) {
            if (i > 0) out += ',';
            out += csvField(i < row.size() ? printCell(row[i]) : std::string{}, hints.visible);
        }
        out += "\n";
    }
    return out;
}

std::string quoteJson(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // C1 controls (U+0080 to U+009F, C2 80 to C2 9F) are escaped as well.
        if (byte == 0xC2 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x",
                          static_cast<unsigned char>(text[i + 1]));
            out += escaped;
            ++i;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // The test uses the unsigned byte: as a signed char, the bytes of a multi-byte
                // UTF-8 character would be negative and count as below 0x20. They are copied
                // unchanged.
                if (byte < 0x20 || byte == 0x7F) {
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

// Declared ahead because jsonCell and jsonRows call each other for a list inside a cell.
std::string jsonRows(const ListSnapshot& list, const std::string& indent);

// The numbers are the positions of the alternatives in Cell and must change with their order, or
// std::get throws. An empty cell falls to the default.
std::string jsonCell(const Cell& cell, const std::string& indent) {
    switch (cell.index()) {
        case 1: return quoteJson(toUtf8(std::get<std::u32string>(cell)));
        case 2: return std::get<bool>(cell) ? "true" : "false";
        case 3: return std::to_string(std::get<std::int32_t>(cell));
        case 4: {
            const auto& nested = std::get<NestedList>(cell).list;
            return nested == nullptr ? "null" : jsonRows(*nested, indent);
        }
        default: return "null";
    }
}

// `indent` belongs to the line the array starts on: rows go two blanks deeper, and the closing
// bracket returns to it.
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
        // JSON allows no comma after the last element, so the last row closes without one.
        out += r + 1 < list.rows.size() ? "},\n" : "}\n";
    }
    return out + indent + "]";
}

}  // namespace

std::optional<ListFormat> parseListFormat(std::string_view word) {
    if (word == "table") return ListFormat::Table;
    if (word == "csv") return ListFormat::Csv;
    if (word == "json") return ListFormat::Json;
    if (word == "prometheus") return ListFormat::Prometheus;
    return std::nullopt;
}

std::string printList(const ListSnapshot& list, ListFormat format, const TableHints& hints) {
    switch (format) {
        case ListFormat::Csv: return printCsv(list, hints);
        // jsonRows leaves the line end off because it also prints lists nested inside a line.
        case ListFormat::Json: return jsonRows(list, "") + "\n";
        case ListFormat::Table:
        case ListFormat::Prometheus: break;
    }
    return printTable(list, hints);
}

std::vector<std::string> columnNames(const ListSnapshot& list) {
    return columnTitles(list);
}

// All names are turned into indices before any cell is copied, and the first bad name ends the
// work.
std::variant<ListSnapshot, std::string> selectColumns(const ListSnapshot& list,
                                                      const std::vector<std::string>& names) {
    const std::vector<std::string> titles = columnTitles(list);
    // Folds ASCII letters only; the bytes of other letters must match exactly.
    auto folded = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return text;
    };
    auto known = [&] {
        std::string all;
        for (const auto& title : titles) all += (all.empty() ? "" : ", ") + title;
        return all;
    };
    std::vector<std::size_t> picked;
    for (const std::string& name : names) {
        // The exact name is tried first so that columns "Name" and "name" can both be reached. In
        // another case, the first match in column order wins.
        auto found = std::find(titles.begin(), titles.end(), name);
        if (found == titles.end()) {
            found = std::find_if(titles.begin(), titles.end(),
                                 [&](const std::string& t) { return folded(t) == folded(name); });
        }
        if (found == titles.end()) {
            return "--columns: no column '" + name + "' (the columns: " + known() + ")";
        }
        const auto index = static_cast<std::size_t>(found - titles.begin());
        // Compares indices rather than words, so "name" and "NAME" are caught when both lead to
        // one column.
        if (std::find(picked.begin(), picked.end(), index) != picked.end()) {
            return "--columns: the column '" + *found + "' is named twice";
        }
        picked.push_back(index);
    }
    ListSnapshot selected;
    for (std::size_t index : picked) {
        ColumnInfo column = list.columns[index];
        // Stores the title in place of the raw name. A nameless third column picked first stays
        // "column 3"; left nameless, it would be numbered anew as "column 1".
        column.name = refhost::fromUtf8(titles[index]);
        selected.columns.push_back(column);
    }
    for (const auto& row : list.rows) {
        std::vector<Cell> cells;
        // Short rows are filled with empty cells here, so each selected row is as long as the
        // column list.
        for (std::size_t index : picked) cells.push_back(index < row.size() ? row[index] : Cell{});
        selected.rows.push_back(std::move(cells));
    }
    return selected;
}

std::string printJsonValue(const Cell& cell, const std::string& indent) {
    return jsonCell(cell, indent);
}

std::string jsonString(const std::string& utf8) {
    return quoteJson(utf8);
}

}  // namespace ludra::tool
