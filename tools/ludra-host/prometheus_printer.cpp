/*
 * Turns the lists of one call into Prometheus text. printMetrics first refuses a label name that
 * fits no column, then gives each column of each list a role through roleOf. Every row is read
 * twice, once for its label text and once for its samples, which are gathered by metric name in
 * one vector of families shared by all lists. Nothing is written until every list has been read,
 * because the samples of a family have to stand together under one HELP and TYPE line.
 */
#include "prometheus_printer.h"

#include <algorithm>
#include <map>
#include <optional>

#include "list_printer.h"
#include "reference_words.h"
#include "terminal_text.h"

namespace ludra::tool {
namespace {

using refhost::Cell;
using refhost::ListSnapshot;
using refhost::toUtf8;
namespace contract = refhost::contract;

// The longest text the library lists as a short one: a file name (MAX_PATH).
constexpr std::int32_t kLongestLabelText = 260;

// Plain ASCII ranges, so the locale has no say and the bytes of a UTF-8 character beyond ASCII are
// neither upper, lower nor digit; snakeName takes them as separators.
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isLowerOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string folded(std::string text) {
    for (char& c : text) {
        if (isUpper(c)) c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// `word` as a whole word of `text`.
bool holdsWord(const std::string& text, const std::string& word) {
    // Only lower-case letters and digits count as part of a word, so the text has to be folded
    // first. "id" is found in "process id" but not in "idle" or "width"; after a hit inside a
    // longer word the search goes on one character further.
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !isLowerOrDigit(text[at - 1]);
        const bool ends =
            at + word.size() == text.size() || !isLowerOrDigit(text[at + word.size()]);
        if (starts && ends) return true;
    }
    return false;
}

enum class Role { Metric, Label, Left };

// The order of the tests decides: a name in `labels` wins over the type, so a number column named
// there becomes a label and gives no samples.
Role roleOf(const std::string& function, const ListSnapshot& list, std::size_t index,
            const std::string& title, const std::vector<std::string>& labels) {
    const auto& column = list.columns[index];
    for (const auto& label : labels) {
        if (folded(label) == folded(title)) return Role::Label;
    }
    if (column.type == contract::kTypeInteger || column.type == contract::kTypeBoolean) {
        const auto words = columnWords(function, title);
        if (words) {
            const std::string unit = folded(words->unit);
            // The reference's unit settles the role alone, whatever the title ends in. The rfind
            // from position 0 asks whether the unit starts with "port".
            return holdsWord(unit, "id") || unit.rfind("port", 0) == 0 ? Role::Label : Role::Metric;
        }
        const bool idName = title.size() > 2 && (title.ends_with("ID") || title.ends_with("Id"));
        return idName ? Role::Label : Role::Metric;
    }
    if (column.type != contract::kTypeCharacter) return Role::Left;
    // "First" is by position among the text columns, whatever role an earlier one got, so a long
    // text after any other text column is left out unless --labels names it.
    bool firstText = true;
    for (std::size_t i = 0; i < index; ++i)
        firstText = firstText && list.columns[i].type != contract::kTypeCharacter;
    return firstText || column.length <= kLongestLabelText ? Role::Label : Role::Left;
}

// Backslash and line end escaped, as # HELP texts and label values need
// them, and a quote too in a label value.
std::string escaped(const std::string& text, bool quotes) {
    // One pass over the input, so a backslash added here is never escaped a second time.
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' && quotes) {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    return out;
}

// A label value: a NUL as U+FFFD; to a console, control characters as
// escapes first (which the backslash rule then keeps readable).
std::string labelValue(std::string text, bool visible) {
    for (auto at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
        text.replace(at, 1, "\uFFFD");
    return escaped(visible ? visibleText(text) : text, true);
}

// No value for an empty or a text cell, so the caller leaves the sample out instead of reporting a
// 0 that was never measured.
std::optional<std::string> sampleValue(const Cell& cell) {
    if (const auto* number = std::get_if<std::int32_t>(&cell)) return std::to_string(*number);
    if (const auto* flag = std::get_if<bool>(&cell)) return std::string(*flag ? "1" : "0");
    return std::nullopt;
}

// The metrics in the order they first appear, each with its help and its
// samples, so that every family is printed whole and once.
struct Family {
    std::string name;
    std::string help;
    std::vector<std::string> samples;  // "{labels} value" or " value"
};

// The help of the first call stays; later calls with the same name only add samples. The reference
// points into the vector and the next new family may move it, so use it at once and don't keep it.
Family& familyNamed(std::vector<Family>& families, const std::string& name,
                    const std::string& help) {
    for (auto& family : families) {
        if (family.name == name) return family;
    }
    families.push_back({name, help, {}});
    return families.back();
}

}  // namespace

std::string snakeName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (isUpper(c)) {
            const bool afterLower = i > 0 && isLowerOrDigit(name[i - 1]);
            // The last capital of a run starts a new word when a lower-case letter follows:
            // "CPUTime" gives "cpu_time", while the B of "KB" at the end stays with its K.
            const bool endsCapitals = i > 0 && isUpper(name[i - 1]) && i + 1 < name.size() &&
                                      name[i + 1] >= 'a' && name[i + 1] <= 'z';
            if ((afterLower || endsCapitals) && !out.empty() && out.back() != '_') out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else if (isLowerOrDigit(c)) {
            out += c;
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    if (out.empty()) return "column";
    // A label name may not start with a digit: "5Min" becomes "5_min" and then "column_5_min".
    if (out[0] >= '0' && out[0] <= '9') out = "column_" + out;
    return out;
}

std::string metricName(std::string_view function, std::string_view column) {
    if (!function.empty() && function.front() == '$') function.remove_prefix(1);
    return "ludra_" + snakeName(function) + "_" + snakeName(column);
}

std::variant<std::string, MetricsError> printMetrics(
    const std::string& function, const std::vector<std::pair<int, ListSnapshot>>& lists,
    const std::vector<std::string>& labels, bool visible) {
    // Checked before any output, so a wrong name fails the whole call. One list having the column
    // is enough; with no lists at all, any name is refused.
    for (const auto& label : labels) {
        bool found = false;
        std::string known;
        for (const auto& [number, list] : lists) {
            for (const auto& title : columnNames(list)) {
                found = found || folded(title) == folded(label);
                known += (known.empty() ? "" : ", ") + title;
            }
        }
        if (!found) {
            return MetricsError{"--labels: no column '" + label +
                                "' (the columns: " + (known.empty() ? "none" : known) + ")"};
        }
    }
    std::vector<Family> families;
    for (const auto& [number, list] : lists) {
        const std::vector<std::string> titles = columnNames(list);
        std::vector<Role> roles;
        std::vector<std::string> labelNames;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            roles.push_back(roleOf(function, list, i, titles[i], labels));
            // Metric columns take a name here too, which keeps labelNames in step with the column
            // index. "Process ID" and "ProcessID" give process_id and process_id_2.
            std::string name = snakeName(titles[i]);
            // Two columns of one name (in snake case) get labels of their own.
            for (int k = 2; std::count(labelNames.begin(), labelNames.end(), name) > 0; ++k)
                name = snakeName(titles[i]) + "_" + std::to_string(k);
            labelNames.push_back(name);
        }
        const std::string listLabel =
            lists.size() > 1 ? "parameter=\"" + std::to_string(number) + "\"" : "";
        for (const auto& row : list.rows) {
            // The labels are complete before the first sample is made, since a label column may
            // stand after a metric column. With ProcessID a label and CpuPercent a metric, a row
            // of 42 and 150 under $getprocessusage gives
            // ludra_getprocessusage_cpu_percent{process_id="42"} 150.
            std::string rowLabels = listLabel;
            for (std::size_t i = 0; i < titles.size() && i < row.size(); ++i) {
                if (roles[i] != Role::Label) continue;
                const std::string value = refhost::printCell(row[i]);
                if (value.empty()) continue;
                rowLabels += (rowLabels.empty() ? "" : ",") + labelNames[i] + "=\"" +
                             labelValue(value, visible) + "\"";
            }
            const std::string shownLabels = rowLabels.empty() ? "" : "{" + rowLabels + "}";
            for (std::size_t i = 0; i < titles.size() && i < row.size(); ++i) {
                if (roles[i] != Role::Metric) continue;
                const auto value = sampleValue(row[i]);
                if (!value) continue;
                const auto words = columnWords(function, titles[i]);
                std::string help = function + " " + titles[i];
                if (words) {
                    help += ": " + words->filledIn;
                    // A unit of "-" counts as none.
                    if (words->unit != "-" && !words->unit.empty())
                        help += "; unit: " + words->unit;
                }
                familyNamed(families, metricName(function, titles[i]), help)
                    .samples.push_back(shownLabels + " " + *value);
            }
        }
        // Outside the row loop, so an empty list still reports 0 rows.
        familyNamed(families, metricName(function, "rows"),
                    "the rows " + function + " gave in its list")
            .samples.push_back((listLabel.empty() ? "" : "{" + listLabel + "}") + " " +
                               std::to_string(list.rows.size()));
    }
    std::string out;
    for (const auto& family : families) {
        out += "# HELP " + family.name + " " + escaped(family.help, false) + "\n";
        out += "# TYPE " + family.name + " gauge\n";
        // A sample starts with its brace or its blank, so it follows the name directly.
        for (const auto& sample : family.samples) out += family.name + sample + "\n";
    }
    return out;
}

}  // namespace ludra::tool
