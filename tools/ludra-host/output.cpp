#include "output.h"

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

// Flags and extended flags: the table shows them in hexadecimal.
const TableHints kParamHints{{3, 4}};
const TableHints kFunctionHints{{3, 4}};

ListSnapshot libraryList(const Catalogue& catalogue) {
    ListSnapshot list;
    list.columns = {{kTypeCharacter, 0, U"name"}, {kTypeCharacter, 0, U"constantPrefix"}};
    list.rows.push_back({text(catalogue.libraryName), text(catalogue.constantPrefix)});
    return list;
}

ListSnapshot constantsList(const Catalogue& catalogue) {
    ListSnapshot list;
    list.columns = {{kTypeInteger, 0, U"number"}, {kTypeCharacter, 0, U"text"}};
    for (const auto& constant : catalogue.constants) {
        list.rows.push_back({Cell{constant.number}, text(constant.text)});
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
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        const auto& param = function.params[i];
        std::vector<Cell> row;
        if (named) row.push_back(text(function.name));
        row.insert(row.end(), {Cell{static_cast<std::int32_t>(i + 1)}, text(typeName(param.type)),
                               Cell{param.flags}, Cell{param.extendedFlags}, text(param.text)});
        list.rows.push_back(std::move(row));
    }
    return list;
}

ListSnapshot allParametersList(const Catalogue& catalogue) {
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
    if (nestParameters) list.columns.push_back({kTypeList, 0, U"parameters"});
    for (const auto& function : catalogue.functions) {
        std::vector<Cell> row{
            Cell{function.id},    text(function.name),          text(typeName(function.resultType)),
            Cell{function.flags}, Cell{function.extendedFlags}, text(function.help)};
        if (nestParameters) {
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
    return printJsonValue(Cell{NestedList{std::make_shared<ListSnapshot>(list)}}, indent);
}

std::string rowCount(std::size_t rows) {
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

}  // namespace

std::optional<CatalogueTable> parseCatalogueTable(const std::string& word) {
    if (word == "library") return CatalogueTable::Library;
    if (word == "constants") return CatalogueTable::Constants;
    if (word == "functions") return CatalogueTable::Functions;
    if (word == "parameters") return CatalogueTable::Parameters;
    return std::nullopt;
}

Printed printCatalogue(const Catalogue& catalogue, CatalogueTable table, ListFormat format) {
    Printed printed;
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
            printed.data = printList(functionsList(catalogue, format == ListFormat::Json), format,
                                     kFunctionHints);
            return printed;
        case CatalogueTable::Parameters:
            printed.data = printList(allParametersList(catalogue), format, kParamHints);
            return printed;
        case CatalogueTable::All: break;
    }
    if (format == ListFormat::Json) {
        std::string out = "{\n";
        out += "  \"library\": " + quotedJson(catalogue.libraryName) + ",\n";
        out += "  \"constantPrefix\": " + quotedJson(catalogue.constantPrefix) + ",\n";
        out += "  \"constants\": " + jsonList(constantsList(catalogue));
        out += ",\n  \"functions\": " + jsonList(functionsList(catalogue, true));
        printed.data = out + "\n}\n";
        return printed;
    }
    std::string out;
    out += "Library: " + toUtf8(catalogue.libraryName) + "\n";
    out += "Constants prefix: " + toUtf8(catalogue.constantPrefix) + "\n";
    out += "\nConstants\n" + printList(constantsList(catalogue), format);
    out += "\nFunctions\n" + printList(functionsList(catalogue, false), format, kFunctionHints);
    out += "\nParameters\n" + printList(allParametersList(catalogue), format, kParamHints);
    printed.data = out;
    return printed;
}

Printed printOutcome(const OfferedFunction& function, const CallOutcome& outcome, ListFormat format,
                     std::optional<int> listParameter) {
    Printed printed;
    auto wanted = [&](int number) { return !listParameter || *listParameter == number; };
    if (format == ListFormat::Json) {
        std::string out = "{\n";
        out += "  \"function\": " + quotedJson(function.name) + ",\n";
        out += "  \"result\": " + printJsonValue(outcome.result) + ",\n";
        out += "  \"lists\": [";
        bool first = true;
        for (const auto& [number, list] : outcome.changedLists) {
            if (!wanted(number)) continue;
            out += first ? "\n" : ",\n";
            first = false;
            out += "    {\"parameter\": " + std::to_string(number) +
                   ", \"rows\": " + jsonList(list, "    ") + "}";
        }
        out += first ? "]" : "\n  ]";
        printed.data = out + "\n}\n";
        return printed;
    }
    if (format == ListFormat::Csv) {
        const std::string name = toUtf8(function.name);
        printed.notes = "ludra-host: " + name + " gave " + refhost::printCell(outcome.result);
        for (const auto& [number, list] : outcome.changedLists) {
            if (!wanted(number)) continue;
            printed.notes += "; parameter " + std::to_string(number) + " holds " +
                             rowCount(list.rows.size()) + "\n";
            printed.data = printList(list, format);
            return printed;
        }
        if (listParameter) {
            printed.notes += "; parameter " + std::to_string(*listParameter) +
                             " was not changed, so no list is printed\n";
            return printed;
        }
        printed.notes += "\n";
        ListSnapshot result;
        result.columns = {{outcome.resultType, 0, U"result"}};
        result.rows = {{outcome.result}};
        printed.data = printList(result, format);
        return printed;
    }
    std::string out = "Result: " + refhost::printCell(outcome.result) + "\n";
    for (const auto& [number, list] : outcome.changedLists) {
        if (!wanted(number)) continue;
        out += "\nParameter " + std::to_string(number) + " (" + rowCount(list.rows.size()) + ")\n";
        out += printList(list, format);
    }
    printed.data = out;
    return printed;
}

std::string printReports(const std::vector<refhost::ErrorReport>& reports) {
    std::string out;
    for (const auto& report : reports) {
        std::string shown = toUtf8(report.text);
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
        for (char& c : shown) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        out += "error " + std::to_string(report.code) + ": " + shown + "\n";
    }
    return out;
}

}  // namespace ludra::tool
