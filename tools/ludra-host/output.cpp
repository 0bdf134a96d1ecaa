/*
 * Turns what a session has gathered into text: parts of the catalogue and call outcomes are first
 * laid out as ListSnapshot tables, which printList or printJsonValue then renders. The same
 * builders serve the table, CSV and JSON forms, so a column added to one shows up wherever that
 * list is printed. Nothing is kept between calls and nothing is written to a stream here; the
 * caller gets strings and decides where they go. JSON objects are put together by hand around the
 * rendered lists, so the braces, commas and indents written here must fit the indent passed along
 * with each list.
 */
#include "output.h"

#include <charconv>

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
// Cells hold UTF-32 text while typeName gives UTF-8, so such words are decoded on their way into a
// row.
Cell text(const std::string& utf8) {
    return Cell{fromUtf8(utf8)};
}

// The table shows flags in hexadecimal, wherever their columns stand.
TableHints flagHints(const ListSnapshot& list) {
    TableHints hints;
    // Columns are found by title, so these two literals must match the titles in functionsList and
    // parametersList; a title renamed there alone would silently turn its flags back into
    // decimals. In functionsList the result is {3, 4}.
    for (std::size_t i = 0; i < list.columns.size(); ++i) {
        if (list.columns[i].name == U"flags" || list.columns[i].name == U"extendedFlags")
            hints.hexColumns.push_back(i);
    }
    return hints;
}

std::string printFlagged(const ListSnapshot& list, ListFormat format) {
    return printList(list, format, flagHints(list));
}

// The row is added even when the library gave neither text, so the output then still has one row,
// with two empty texts.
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
    ListSnapshot list;
    list.columns = {{kTypeInteger, 0, U"number"},
                    {kTypeCharacter, 0, U"name"},
                    {kTypeInteger, 0, U"value"},
                    {kTypeCharacter, 0, U"text"}};
    for (const auto& constant : catalogue.constants) {
        // For "MODE:16:x" the first colon is at 4 and the next at 7, so the name is "MODE" and the
        // field is the 2 characters from 5, "16". Without any colon, substr(0, npos) takes the
        // whole text as the name and the value stays an empty cell.
        const auto colon = constant.text.find(U':');
        const std::u32string name = constant.text.substr(0, colon);
        Cell value;
        if (colon != std::u32string::npos) {
            const auto end = constant.text.find(U':', colon + 1);
            // With no second colon `end` is npos; the length then wraps to a huge number and
            // substr cuts it at the end of the text, so "MODE:16" also yields "16".
            const std::string field = toUtf8(constant.text.substr(colon + 1, end - colon - 1));
            std::int32_t number = 0;
            const char* last = field.data() + field.size();
            const auto [stop, error] = std::from_chars(field.data(), last, number);
            // The whole field has to be used up: "16a" stops early, "0x10" stops at the x, and
            // "2147483648" is out of range, so each leaves the cell empty. The full text column
            // still shows what the library sent.
            if (!field.empty() && error == std::errc{} && stop == last) value = Cell{number};
        }
        list.rows.push_back({Cell{constant.number}, text(name), value, text(constant.text)});
    }
    return list;
}

// One row a parameter; `function` names it in the flat form of every
// parameter of every function, and is left out inside a function's row.
ListSnapshot parametersList(const OfferedFunction& function, bool named) {
    ListSnapshot list;
    if (named) list.columns.push_back({kTypeCharacter, 0, U"function"});
    list.columns.insert(list.columns.end(), {{kTypeInteger, 0, U"position"},
                                             {kTypeCharacter, 0, U"type"},
                                             {kTypeInteger, 0, U"flags"},
                                             {kTypeInteger, 0, U"extendedFlags"},
                                             {kTypeCharacter, 0, U"text"}});
    // Positions count from 1, as the parameter numbers in options and messages do. The cells must
    // be pushed in the order of the columns above, with the function name first only when `named`
    // is set.
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        const auto& param = function.params[i];
        std::vector<Cell> row;
        if (named) row.push_back(text(function.name));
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
    // An OfferedFunction without parameters gives the columns and no rows, so the headers are
    // there even for a catalogue without functions. The later calls also pass true, which keeps
    // their rows in step with these columns.
    ListSnapshot list = parametersList(OfferedFunction{}, true);
    for (const auto& function : catalogue.functions) {
        ListSnapshot params = parametersList(function, true);
        list.rows.insert(list.rows.end(), params.rows.begin(), params.rows.end());
    }
    return list;
}

ListSnapshot functionsList(const Catalogue& catalogue, bool nestParameters) {
    ListSnapshot list;
    list.columns = {{kTypeInteger, 0, U"id"},
                    {kTypeCharacter, 0, U"name"},
                    {kTypeCharacter, 0, U"resultType"},
                    {kTypeInteger, 0, U"flags"},
                    {kTypeInteger, 0, U"extendedFlags"},
                    {kTypeCharacter, 0, U"help"}};
    // The nested column is last, after the six plain ones, so the indices of the flags columns are
    // the same with and without it.
    if (nestParameters) list.columns.push_back({kTypeList, 0, U"parameters"});
    for (const auto& function : catalogue.functions) {
        std::vector<Cell> row{
            Cell{function.id},    text(function.name),          text(typeName(function.resultType)),
            Cell{function.flags}, Cell{function.extendedFlags}, text(function.help)};
        if (nestParameters) {
            // A function without parameters still gets a list with columns and no rows, not an
            // empty cell, so readers of the JSON find a list under this key for each function.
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
    // printJsonValue takes a cell, so the list is copied into a shared one and wrapped. The indent
    // must be that of the line the member's key stands on, or the rows and the closing bracket
    // will be out of line with it.
    return printJsonValue(Cell{NestedList{std::make_shared<ListSnapshot>(list)}}, indent);
}

std::string rowCount(std::size_t rows) {
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

}  // namespace

// The match is exact and case-sensitive. There is no word for CatalogueTable::All, so a caller has
// to choose that value itself when no table is named.
std::optional<CatalogueTable> parseCatalogueTable(const std::string& word) {
    if (word == "library") return CatalogueTable::Library;
    if (word == "constants") return CatalogueTable::Constants;
    if (word == "functions") return CatalogueTable::Functions;
    if (word == "parameters") return CatalogueTable::Parameters;
    return std::nullopt;
}

Printed printCatalogue(const Catalogue& catalogue, CatalogueTable table, ListFormat format) {
    Printed printed;
    // Each single table returns from inside the switch; only All falls out of it, to the combined
    // forms below.
    switch (table) {
        case CatalogueTable::Library:
            printed.data = printList(libraryList(catalogue), format);
            return printed;
        case CatalogueTable::Constants:
            printed.data = printList(constantsList(catalogue), format);
            return printed;
        case CatalogueTable::Functions:
            // JSON nests each function's parameters; the flat forms have
            // `catalogue parameters` for them.
            printed.data =
                printFlagged(functionsList(catalogue, format == ListFormat::Json), format);
            return printed;
        case CatalogueTable::Parameters:
            printed.data = printFlagged(allParametersList(catalogue), format);
            return printed;
        case CatalogueTable::All: break;
    }
    // The combined object has no separate parameters member, because each function carries its own
    // nested list. The two texts go in as plain members and not as the one-row table that
    // `catalogue library` prints.
    if (format == ListFormat::Json) {
        std::string out = "{\n";
        out += "  \"library\": " + quotedJson(catalogue.libraryName) + ",\n";
        out += "  \"constantPrefix\": " + quotedJson(catalogue.constantPrefix) + ",\n";
        out += "  \"constants\": " + jsonList(constantsList(catalogue));
        out += ",\n  \"functions\": " + jsonList(functionsList(catalogue, true));
        printed.data = out + "\n}\n";
        return printed;
    }
    // Here the parameters do get a table of their own, so functionsList is asked not to nest them.
    // Both calls to printFlagged keep the flags in hexadecimal, as in the single tables.
    std::string out;
    out += "Library: " + toUtf8(catalogue.libraryName) + "\n";
    out += "Constants prefix: " + toUtf8(catalogue.constantPrefix) + "\n";
    out += "\nConstants\n" + printList(constantsList(catalogue), format);
    out += "\nFunctions\n" + printFlagged(functionsList(catalogue, false), format);
    out += "\nParameters\n" + printFlagged(allParametersList(catalogue), format);
    printed.data = out;
    return printed;
}

Printed printOutcome(const OfferedFunction& function, const CallOutcome& outcome, ListFormat format,
                     std::optional<int> listParameter, Verbosity verbosity) {
    Printed printed;
    // Without a list parameter each changed list is wanted; with one, only the list of that
    // number. All three formats filter through this test, so they agree on which lists count.
    auto wanted = [&](int number) { return !listParameter || *listParameter == number; };
    const std::string name = toUtf8(function.name);
    const std::string result = refhost::printCell(outcome.result);
    // What the call gave, for the notes; a list parameter adds its rows.
    std::string summary = "ludra-host: " + name + " gave " + result;
    // `summary` is captured by reference, so parts appended after this point are included. It has
    // to be called once per path, after the last addition; below Verbose the text is built and
    // dropped.
    auto summaryDone = [&](const std::string& tail) {
        if (verbosity == Verbosity::Verbose) printed.notes += summary + tail + "\n";
    };
    if (format == ListFormat::Json) {
        std::string out = "{\n";
        out += "  \"function\": " + quotedJson(function.name) + ",\n";
        out += "  \"result\": " + printJsonValue(outcome.result) + ",\n";
        out += "  \"lists\": [";
        // The separator goes before an item, since only then is it known that another follows.
        // With no list wanted `first` stays true and the array closes on the same line as "[]".
        bool first = true;
        for (const auto& [number, list] : outcome.changedLists) {
            if (!wanted(number)) continue;
            out += first ? "\n" : ",\n";
            first = false;
            out += "    {\"parameter\": " + std::to_string(number) +
                   ", \"rows\": " + jsonList(list, "    ") + "}";
            summary +=
                "; parameter " + std::to_string(number) + " holds " + rowCount(list.rows.size());
        }
        out += first ? "]" : "\n  ]";
        printed.data = out + "\n}\n";
        summaryDone("");
        return printed;
    }
    if (format == ListFormat::Csv) {
        // CSV output is a single table, so the first wanted list ends the function and later ones
        // are not printed. If parameters 2 and 4 changed and no number was given, parameter 2 is
        // printed when it comes first in changedLists.
        for (const auto& [number, list] : outcome.changedLists) {
            if (!wanted(number)) continue;
            summaryDone("; parameter " + std::to_string(number) + " holds " +
                        rowCount(list.rows.size()));
            printed.data = printList(list, format);
            return printed;
        }
        if (listParameter) {
            // Nothing to print is worth saying whatever the verbosity: the
            // table asked for is not there.
            printed.notes += summary + "; parameter " + std::to_string(*listParameter) +
                             " was not changed, so no list is printed\n";
            return printed;
        }
        // Reached only when no list changed and none was asked for. The column takes the type of
        // the result, which the printer needs for its layout.
        summaryDone("");
        ListSnapshot resultTable;
        resultTable.columns = {{outcome.resultType, 0, U"result"}};
        resultTable.rows = {{outcome.result}};
        printed.data = printList(resultTable, format);
        return printed;
    }
    // Quiet affects the table form alone; the JSON and CSV data are the same at each verbosity.
    const bool quiet = verbosity == Verbosity::Quiet;
    std::string out = quiet ? "" : "Result: " + result + "\n";
    bool listed = false;
    for (const auto& [number, list] : outcome.changedLists) {
        if (!wanted(number)) continue;
        summary += "; parameter " + std::to_string(number) + " holds " + rowCount(list.rows.size());
        if (!quiet) {
            out +=
                "\nParameter " + std::to_string(number) + " (" + rowCount(list.rows.size()) + ")\n";
        } else if (listed) {
            // Without headings a blank line is what separates two lists, so it is put before the
            // second and later ones and never before the first.
            out += "\n";
        }
        out += printList(list, format);
        listed = true;
    }
    // Quiet, a call that changed no list prints its result alone, the way a
    // script captures it.
    if (quiet && !listed) out = result + "\n";
    printed.data = out;
    summaryDone("");
    return printed;
}

std::string printReports(const std::vector<refhost::ErrorReport>& reports,
                         const std::string& libraryName) {
    std::string out;
    for (const auto& report : reports) {
        // Line ends at the end of a report are dropped, and those inside become blanks one for
        // one, so "denied\r\nagain\r\n" is shown with two blanks between the words. This keeps a
        // report to one line for anyone reading standard error line by line.
        std::string shown = toUtf8(report.text);
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
        for (char& c : shown) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        out += "ludra-host: " + libraryName + " reported error " + std::to_string(report.code) +
               ": " + shown + "\n";
    }
    return out;
}

}  // namespace ludra::tool
