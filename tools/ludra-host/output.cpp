/*
 * Turns a library's catalogue, the outcome of a function call, version details and error reports
 * into text, and leaves the writing to the caller. Catalogue data is first laid out as
 * ListSnapshot tables; printStyled then picks columns, sets the table hints and hands the list to
 * printList. printOutcome starts from the lists a call changed, picks their columns itself and
 * then branches by format. Both paths answer with a Printed whose data stays empty when its error
 * is set. Nothing is remembered between calls: a watch's round number and time come in with the
 * context.
 */
#include "output.h"

#include <charconv>

#include "prometheus_printer.h"
#include "terminal_text.h"

namespace ludra::tool {
namespace {

using namespace refhost::contract;  // the host's own type codes

using refhost::fromUtf8;
using refhost::NestedList;
using refhost::toUtf8;

// Column names are the ones a program would write: they are the CSV header
// and the JSON keys as well as the table's titles.
Cell text(const std::u32string& value) {
    return Cell{value};
}
Cell text(const std::string& utf8) {
    return Cell{fromUtf8(utf8)};
}

// The table shows flags in hexadecimal, wherever their columns stand.
TableHints flagHints(const ListSnapshot& list) {
    // Goes by the exact column name. A column picked in another case is still found, because
    // selectColumns gives it the list's own spelling.
    TableHints hints;
    for (std::size_t i = 0; i < list.columns.size(); ++i) {
        if (list.columns[i].name == U"flags" || list.columns[i].name == U"extendedFlags")
            hints.hexColumns.push_back(i);
    }
    return hints;
}

// The list as the style prints it: only the columns picked, flags in
// hexadecimal and fitted to the width in the table. An error for a column
// the list does not have.
std::string printStyled(const ListSnapshot& list, const OutputStyle& style, std::string& error) {
    // Points at the caller's list, so nothing is copied when no columns are picked. `selected` is
    // declared out here because `shown` may point at it until the return.
    const ListSnapshot* shown = &list;
    ListSnapshot selected;
    if (!style.columns.empty()) {
        auto picked = selectColumns(list, style.columns);
        if (auto* message = std::get_if<std::string>(&picked)) {
            // `error` is written only on failure, so the caller has to pass an empty string to be
            // able to tell the two apart.
            error = *message;
            return {};
        }
        selected = std::move(std::get<ListSnapshot>(picked));
        shown = &selected;
    }
    // Must look at the list being shown, not the one given: the hints are indices, and picking
    // moves columns. In the functions table "flags" has index 3, but with only name and flags
    // picked it has index 1.
    TableHints hints = flagHints(*shown);
    hints.width = style.width;
    hints.visible = style.console;
    return printList(*shown, style.format, hints);
}

// Prints one of several tables that stand together. Their columns differ, so one choice of names
// could not suit them all and is dropped; with no names to look up, printStyled has no error to
// report either.
std::string printFlagged(const ListSnapshot& list, const OutputStyle& style) {
    std::string unused;
    OutputStyle whole = style;
    whole.columns.clear();
    return printStyled(list, whole, unused);
}

// The result has one row, whatever the two texts hold.
ListSnapshot libraryList(const Catalogue& catalogue) {
    ListSnapshot list;
    list.columns = {{kTypeCharacter, 0, U"name"}, {kTypeCharacter, 0, U"constantPrefix"}};
    list.rows.push_back({text(catalogue.libraryName), text(catalogue.constantPrefix)});
    return list;
}

// A constant's text is "name:value:further fields"; the name and the value
// get columns of their own beside the whole text, and a value that is no
// 32-bit integer an empty cell.
ListSnapshot constantsList(const Catalogue& catalogue) {
    // The number column is the constant's own number, while the value column is parsed out of its
    // text.
    ListSnapshot list;
    list.columns = {{kTypeInteger, 0, U"number"},
                    {kTypeCharacter, 0, U"name"},
                    {kTypeInteger, 0, U"value"},
                    {kTypeCharacter, 0, U"text"}};
    for (const auto& constant : catalogue.constants) {
        const auto colon = constant.text.find(U':');
        // Without a colon, find gives npos and substr takes the whole text as the name; the value
        // then stays an empty cell.
        const std::u32string name = constant.text.substr(0, colon);
        Cell value;
        if (colon != std::u32string::npos) {
            const auto end = constant.text.find(U':', colon + 1);
            // For "MAX:10:x" the colons are at 3 and 6, so two characters are taken: "10". When
            // there is no second colon, `end` is npos and the count is far too large, which substr
            // cuts at the end of the text.
            const std::string field = toUtf8(constant.text.substr(colon + 1, end - colon - 1));
            std::int32_t number = 0;
            const char* last = field.data() + field.size();
            const auto [stop, error] = std::from_chars(field.data(), last, number);
            // from_chars stops at the first character it can't use, so the value counts only if it
            // reached the end of the field. "-5" is taken; "12a", "+5", " 5" and 3000000000, which
            // is out of range, leave the cell empty.
            if (!field.empty() && error == std::errc{} && stop == last) value = Cell{number};
        }
        list.rows.push_back({Cell{constant.number}, text(name), value, text(constant.text)});
    }
    return list;
}

// One row a parameter; `function` names it in the flat form of every
// parameter of every function, and is left out inside a function's row.
ListSnapshot parametersList(const OfferedFunction& function, bool named) {
    // The columns are set before the parameters are looked at, so a function without any gives a
    // list with headers and no rows.
    ListSnapshot list;
    if (named) list.columns.push_back({kTypeCharacter, 0, U"function"});
    list.columns.insert(list.columns.end(), {{kTypeInteger, 0, U"position"},
                                             {kTypeCharacter, 0, U"type"},
                                             {kTypeInteger, 0, U"flags"},
                                             {kTypeInteger, 0, U"extendedFlags"},
                                             {kTypeCharacter, 0, U"text"}});
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        const auto& param = function.params[i];
        std::vector<Cell> row;
        // Depends on the same `named` as the first column above; if the two disagreed, each cell
        // would stand one column off.
        if (named) row.push_back(text(function.name));
        // Positions count from 1, as the parameter numbers in messages do. The cast makes the cell
        // a 32-bit integer rather than leaving the choice to the type of i.
        row.emplace_back(static_cast<std::int32_t>(i + 1));
        row.push_back(text(typeName(param.type)));
        row.emplace_back(param.flags);
        row.emplace_back(param.extendedFlags);
        row.push_back(text(param.text));
        list.rows.push_back(std::move(row));
    }
    return list;
}

ListSnapshot allParametersList(const Catalogue& catalogue) {
    // An empty function supplies the columns alone, so the table keeps its headers even for a
    // catalogue without functions. The rows added below are made with `named` true as well and
    // therefore fit them.
    ListSnapshot list = parametersList(OfferedFunction{}, true);
    for (const auto& function : catalogue.functions) {
        ListSnapshot params = parametersList(function, true);
        list.rows.insert(list.rows.end(), params.rows.begin(), params.rows.end());
    }
    return list;
}

// With nestParameters each row ends in a cell holding the function's own parameter table, which
// suits JSON. The flat forms leave that column out.
ListSnapshot functionsList(const Catalogue& catalogue, bool nestParameters) {
    ListSnapshot list;
    list.columns = {{kTypeInteger, 0, U"id"},
                    {kTypeCharacter, 0, U"name"},
                    {kTypeCharacter, 0, U"resultType"},
                    {kTypeInteger, 0, U"flags"},
                    {kTypeInteger, 0, U"extendedFlags"},
                    {kTypeCharacter, 0, U"help"}};
    if (nestParameters) list.columns.push_back({kTypeList, 0, U"parameters"});
    for (const auto& function : catalogue.functions) {
        // The cells follow the order of the columns above, and a new column has to be added in
        // both places.
        std::vector<Cell> row{
            Cell{function.id},    text(function.name),          text(typeName(function.resultType)),
            Cell{function.flags}, Cell{function.extendedFlags}, text(function.help)};
        if (nestParameters) {
            // The cell holds the nested list through a shared pointer, so the list outlives this
            // pass of the loop. The function's name is left out, since the row around it already
            // gives it.
            NestedList params{std::make_shared<ListSnapshot>(parametersList(function, false))};
            row.emplace_back(std::in_place_type<NestedList>, std::move(params));
        }
        list.rows.push_back(std::move(row));
    }
    return list;
}

std::string quotedJson(const std::u32string& value) {
    return jsonString(toUtf8(value));
}

// A list as the value of a member of an object indented by `indent`.
std::string jsonList(const ListSnapshot& list, const std::string& indent = "  ") {
    // Wraps a copy of the list in a cell so that printJsonValue prints it as an array. `indent`
    // has to match the line the member's key stands on, or the closing bracket is out of line.
    return printJsonValue(Cell{NestedList{std::make_shared<ListSnapshot>(list)}}, indent);
}

// The names of a list's columns as a JSON array, so that a list without rows
// still says what it holds.
std::string jsonColumnNames(const ListSnapshot& list) {
    // An empty `out` marks the first name, which gets no comma before it. A list without columns
    // gives "[]".
    std::string out;
    for (const auto& name : columnNames(list)) out += (out.empty() ? "" : ", ") + jsonString(name);
    return "[" + out + "]";
}

std::string rowCount(std::size_t rows) {
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

}  // namespace

// CatalogueTable::All has no word of its own: "all" gives nothing, like any unknown word. Case
// counts.
std::optional<CatalogueTable> parseCatalogueTable(const std::string& word) {
    if (word == "library") return CatalogueTable::Library;
    if (word == "constants") return CatalogueTable::Constants;
    if (word == "functions") return CatalogueTable::Functions;
    if (word == "parameters") return CatalogueTable::Parameters;
    return std::nullopt;
}

// The single tables return from the switch, and there --columns applies and can fail. The whole
// catalogue goes on below, where style.columns has no effect and no error is set.
Printed printCatalogue(const Catalogue& catalogue, CatalogueTable table, const OutputStyle& style) {
    Printed printed;
    const ListFormat format = style.format;
    switch (table) {
        case CatalogueTable::Library:
            printed.data = printStyled(libraryList(catalogue), style, printed.error);
            return printed;
        case CatalogueTable::Constants:
            printed.data = printStyled(constantsList(catalogue), style, printed.error);
            return printed;
        case CatalogueTable::Functions:
            // JSON nests each function's parameters; the flat forms have
            // `catalogue parameters` for them.
            printed.data = printStyled(functionsList(catalogue, format == ListFormat::Json), style,
                                       printed.error);
            return printed;
        case CatalogueTable::Parameters:
            printed.data = printStyled(allParametersList(catalogue), style, printed.error);
            return printed;
        case CatalogueTable::All: break;
    }
    if (format == ListFormat::Json) {
        // The object is put together by hand: two strings, then two arrays. Each array starts on
        // its key's line, two blanks in, which is jsonList's default indent.
        std::string out = "{\n";
        out += "  \"library\": " + quotedJson(catalogue.libraryName) + ",\n";
        out += "  \"constantPrefix\": " + quotedJson(catalogue.constantPrefix) + ",\n";
        out += "  \"constants\": " + jsonList(constantsList(catalogue));
        out += ",\n  \"functions\": " + jsonList(functionsList(catalogue, true));
        printed.data = out + "\n}\n";
        return printed;
    }
    std::string out;
    // These two lines bypass printList, so control characters in the library's texts have to be
    // escaped here.
    out += "Library: " + visibleText(toUtf8(catalogue.libraryName)) + "\n";
    out += "Constants prefix: " + visibleText(toUtf8(catalogue.constantPrefix)) + "\n";
    out += "\nConstants\n" + printFlagged(constantsList(catalogue), style);
    out += "\nFunctions\n" + printFlagged(functionsList(catalogue, false), style);
    out += "\nParameters\n" + printFlagged(allParametersList(catalogue), style);
    printed.data = out;
    return printed;
}

namespace {

// The one-line form of a JSON document: every line end in it is between
// values (a string holds none: it escapes them), so the lines are joined
// without their indentation.
std::string oneLine(const std::string& json) {
    // Each line end is dropped together with the blanks right after it; other blanks stay, those
    // inside strings included. An object spread over four lines with the members "a": 1 and "b": 2
    // becomes {"a": 1,"b": 2}. The final line end is dropped as well, so exactly one is added
    // back.
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\n') {
            out += json[i];
            continue;
        }
        while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
    }
    return out + "\n";
}

// The list with a first column Time holding `time` in every row.
ListSnapshot timed(const ListSnapshot& list, const std::string& time) {
    // Every column moves one place to the right. If the list has a Time column of its own, the new
    // one takes the title first and the old one is shown by its number, "column 2" if it used to
    // be the first.
    ListSnapshot out;
    out.columns.push_back({kTypeCharacter, 0, U"Time"});
    out.columns.insert(out.columns.end(), list.columns.begin(), list.columns.end());
    for (const auto& row : list.rows) {
        std::vector<Cell> cells{text(time)};
        cells.insert(cells.end(), row.begin(), row.end());
        out.rows.push_back(std::move(cells));
    }
    return out;
}

std::string printJsonOutcome(const OfferedFunction& function, const CallOutcome& outcome,
                             const std::vector<std::pair<int, ListSnapshot>>& lists,
                             const RoundStamp* round) {
    // The document is built in its indented form in both cases, and a watch's round is joined into
    // one line only at the end. A program can then read a watch's output line by line, one
    // document each.
    std::string out = "{\n";
    if (round != nullptr) out += "  \"time\": " + jsonString(round->time) + ",\n";
    out += "  \"function\": " + quotedJson(function.name) + ",\n";
    out += "  \"result\": " + printJsonValue(outcome.result) + ",\n";
    out += "  \"lists\": [";
    // Serves twice: it keeps the comma away from the first entry, and if it is still true after
    // the loop there were no lists and the bracket closes on the same line as "[]".
    bool first = true;
    for (const auto& [number, list] : lists) {
        out += first ? "\n" : ",\n";
        first = false;
        // The entry stands four blanks in, so the rows get that indent instead of the default.
        out += "    {\"parameter\": " + std::to_string(number) +
               ", \"columns\": " + jsonColumnNames(list) + ", \"rows\": " + jsonList(list, "    ") +
               "}";
    }
    out += first ? "]" : "\n  ]";
    out += "\n}\n";
    return round != nullptr ? oneLine(out) : out;
}

}  // namespace

// Chooses the lists first, then writes the summary, then prints by format. Errors about columns
// return before anything is put into the data or the notes, so a failed choice leaves no partial
// output.
Printed printOutcome(const OfferedFunction& function, const CallOutcome& outcome,
                     const OutputStyle& style, const OutcomeContext& context) {
    Printed printed;
    const ListFormat format = style.format;
    const std::optional<int> listParameter = context.listParameter;
    const Verbosity verbosity = context.verbosity;
    // A round written alone reads as a single call.
    const RoundStamp* round =
        context.round != nullptr && !context.round->alone ? context.round : nullptr;
    const std::string name = toUtf8(function.name);
    const std::string result = refhost::printCell(outcome.result);
    // The lists to print, each with only the columns picked.
    std::vector<std::pair<int, ListSnapshot>> lists;
    for (const auto& [number, list] : outcome.changedLists) {
        // This test stands before the CSV one, so that CSV takes the first list that was asked for
        // and not just the first that changed.
        if (listParameter && *listParameter != number) continue;
        if (format == ListFormat::Csv && !lists.empty()) break;  // one table
        if (style.columns.empty()) {
            lists.emplace_back(number, list);
            continue;
        }
        auto picked = selectColumns(list, style.columns);
        if (auto* error = std::get_if<std::string>(&picked)) {
            printed.error = *error;
            return printed;
        }
        lists.emplace_back(number, std::move(std::get<ListSnapshot>(picked)));
    }
    // Stands ahead of the format branches, so a column choice with no list to apply to is an error
    // in each of them rather than a bare result.
    if (!style.columns.empty() && lists.empty()) {
        printed.error = "--columns picks columns of a list, and " + name + " changed none";
        return printed;
    }
    // What the call gave, for the notes; a list parameter adds its rows.
    std::string summary = "ludra-host: " + name + " gave " + result;
    for (const auto& [number, list] : lists) {
        summary += "; parameter " + std::to_string(number) + " holds " + rowCount(list.rows.size());
    }
    if (verbosity == Verbosity::Verbose) printed.notes += summary + "\n";

    if (format == ListFormat::Json) {
        printed.data = printJsonOutcome(function, outcome, lists, round);
        return printed;
    }
    if (format == ListFormat::Prometheus) {
        // Metrics can fail where the other formats do not, as when printMetrics refuses a list.
        // The error is passed on and the data stays empty.
        auto metrics = printMetrics(name, lists, style.labels, style.console);
        if (auto* error = std::get_if<MetricsError>(&metrics)) {
            printed.error = error->text;
            return printed;
        }
        printed.data = std::get<std::string>(metrics);
        // Lines starting with # are comments in the Prometheus text format, so the round can be
        // named without adding a metric.
        if (round != nullptr)
            printed.data = "# ludra-host round " + std::to_string(round->number) + " at " +
                           round->time + "\n" + printed.data;
        return printed;
    }
    // No hexColumns are set: a list from a call shows its integers in decimal, even in a column
    // named "flags".
    TableHints hints;
    hints.width = style.width;
    hints.visible = style.console;
    if (format == ListFormat::Csv) {
        // A single call has no round and gets its header. In a watch only round 1 prints it, so
        // the rounds together read as one table.
        hints.csvHeader = round == nullptr || round->number == 1;
        // Time is added after the columns were picked, so --columns need not name it. The lambda
        // holds `hints` by reference, and the header choice above has to be made before it is
        // called.
        auto csv = [&](const ListSnapshot& list) {
            return printList(round != nullptr ? timed(list, round->time) : list, format, hints);
        };
        if (!lists.empty()) {
            printed.data = csv(lists.front().second);
            return printed;
        }
        // Reached only when no list was chosen. The result is not printed in the list's place,
        // since a program expecting the parameter's columns would misread it; the data stays empty
        // and the note explains why.
        if (listParameter) {
            // Nothing to print is worth saying whatever the verbosity: the
            // table asked for is not there.
            printed.notes += summary + "; parameter " + std::to_string(*listParameter) +
                             " was not changed, so no list is printed\n";
            printed.noted = true;
            return printed;
        }
        // With no list changed and none asked for, the result itself becomes a table of one column
        // and one row, so the output is still valid CSV and a round gets its Time column.
        ListSnapshot resultTable;
        resultTable.columns = {{outcome.resultType, 0, U"result"}};
        resultTable.rows = {{outcome.result}};
        printed.data = csv(resultTable);
        return printed;
    }
    const bool quiet = verbosity == Verbosity::Quiet;
    // The status name is added for people reading the table: a result of 5 with the name X is
    // shown as "5 (X)". Without a name only the value is shown.
    const std::string shownResult =
        visibleText(result) + (context.statusName.empty() ? "" : " (" + context.statusName + ")");
    std::string out = quiet ? "" : "Result: " + shownResult + "\n";
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const auto& [number, list] = lists[i];
        // The headings separate the lists. Quiet leaves them out and puts a blank line between two
        // lists instead, but none before the first.
        if (!quiet) {
            out +=
                "\nParameter " + std::to_string(number) + " (" + rowCount(list.rows.size()) + ")\n";
        } else if (i > 0) {
            out += "\n";
        }
        out += printList(list, format, hints);
    }
    // Quiet, a call that changed no list prints its result alone, the way a
    // script captures it (the number without the constant's name).
    if (quiet && lists.empty()) out = visibleText(result) + "\n";
    // Comes last because the quiet form above replaces `out` and would wipe the round's line. Each
    // round after the first starts with a blank line to set it apart.
    if (round != nullptr) {
        out = (round->number == 1 ? "" : "\n") + std::string("Round ") +
              std::to_string(round->number) + " at " + round->time + "\n" + out;
    }
    printed.data = out;
    return printed;
}

// An absent library means that none was loaded; one without a version is loaded but has no
// readable version resource. Each form keeps the two cases apart.
std::string printVersion(const std::string& hostVersion,
                         const std::optional<LoadedVersion>& library, ListFormat format) {
    const std::string noVersion = "(no version resource)";
    switch (format) {
        case ListFormat::Json: {
            // The outer object is opened here and closed on both ways out: "null}" closes it
            // alone, "}}" closes the library's object first.
            std::string out = "{\"ludraHost\": " + jsonString(hostVersion) + ", \"library\": ";
            if (!library) return out + "null}\n";
            return out + "{\"name\": " + jsonString(library->name) +
                   ", \"version\": " + (library->version ? jsonString(*library->version) : "null") +
                   ", \"path\": " + jsonString(library->path) + "}}\n";
        }
        case ListFormat::Csv: {
            ListSnapshot table;
            table.columns = {{kTypeCharacter, 0, U"program"},
                             {kTypeCharacter, 0, U"version"},
                             {kTypeCharacter, 0, U"path"}};
            // The host's own row has an empty path, which keeps it at three cells like the
            // library's row.
            table.rows.push_back({text(std::string("ludra-host")), text(hostVersion), Cell{}});
            if (library) {
                table.rows.push_back({text(library->name),
                                      library->version ? text(*library->version) : Cell{},
                                      text(library->path)});
            }
            // Uses the default hints: a header line, and fields without escapes for control
            // characters.
            return printList(table, format);
        }
        case ListFormat::Table:
        case ListFormat::Prometheus: break;
    }
    std::string out = "ludra-host " + hostVersion + "\n";
    if (library) {
        // The name, version and path are joined before escaping, so a control character in any of
        // them is shown as text.
        out += visibleText(library->name + " " + library->version.value_or(noVersion) + " " +
                           library->path) +
               "\n";
    }
    return out;
}

std::string printReports(const std::vector<refhost::ErrorReport>& reports,
                         const std::string& libraryName) {
    std::string out;
    for (const auto& report : reports) {
        // Line ends at the tail are cut before the inner ones become blanks, or each report would
        // end in stray blanks. "a\r\nb\r\n" becomes "a", two blanks and "b", as each character is
        // replaced by itself.
        std::string shown = toUtf8(report.text);
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
        for (char& c : shown) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        // With its line ends gone, each report fills one line, so the prefix with the library's
        // name and the code stands on every line printed.
        out += "ludra-host: " + libraryName + " reported error " + std::to_string(report.code) +
               ": " + shown + "\n";
    }
    return out;
}

}  // namespace ludra::tool
