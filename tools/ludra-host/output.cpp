#include "output.h"

#include <cstdio>

namespace ludra::tool {
namespace {

using namespace refhost::contract;  // the host's own type codes

using refhost::Cell;
using refhost::ColumnInfo;
using refhost::ListFormat;
using refhost::ListSnapshot;

Cell text(const std::u32string& value) {
    return Cell{value};
}
Cell text(const std::string& utf8) {
    return Cell{refhost::fromUtf8(utf8)};
}

// Flags read best in hexadecimal: 0x200000 marks a list the function fills.
Cell flags(std::int32_t value) {
    if (value == 0) return text(std::string("0"));
    char shown[16];
    std::snprintf(shown, sizeof shown, "0x%x", static_cast<unsigned>(value));
    return text(std::string(shown));
}

ListSnapshot constantsList(const refhost::Catalogue& catalogue) {
    ListSnapshot list;
    list.columns = {{kTypeInteger, 0, U"Number"}, {kTypeCharacter, 0, U"Constant"}};
    for (const auto& constant : catalogue.constants) {
        list.rows.push_back({Cell{constant.number}, text(constant.text)});
    }
    return list;
}

ListSnapshot parametersList(const refhost::FunctionDescriptor& function) {
    ListSnapshot list;
    list.columns = {{kTypeInteger, 0, U"Number"},
                    {kTypeCharacter, 0, U"Type"},
                    {kTypeCharacter, 0, U"Flags"},
                    {kTypeCharacter, 0, U"Extended flags"},
                    {kTypeCharacter, 0, U"Text"}};
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        const auto& param = function.params[i];
        list.rows.push_back({Cell{static_cast<std::int32_t>(i + 1)},
                             text(refhost::typeName(param.type)), flags(param.flags),
                             flags(param.extendedFlags), text(param.text)});
    }
    return list;
}

ListSnapshot functionsList(const refhost::Catalogue& catalogue, bool nestParameters) {
    ListSnapshot list;
    list.columns = {{kTypeInteger, 0, U"Id"},
                    {kTypeCharacter, 0, U"Name"},
                    {kTypeCharacter, 0, U"Result"},
                    {kTypeCharacter, 0, U"Flags"},
                    {kTypeCharacter, 0, U"Extended flags"},
                    {kTypeCharacter, 0, U"Help"}};
    if (nestParameters) list.columns.push_back({kTypeList, 0, U"Parameters"});
    for (const auto& function : catalogue.functions) {
        std::vector<Cell> row{Cell{function.id},
                              text(function.name),
                              text(refhost::typeName(function.resultType)),
                              flags(function.flags),
                              flags(function.extendedFlags),
                              text(function.help)};
        if (nestParameters) {
            refhost::NestedList params{std::make_shared<ListSnapshot>(parametersList(function))};
            row.emplace_back(std::in_place_type<refhost::NestedList>, std::move(params));
        }
        list.rows.push_back(std::move(row));
    }
    return list;
}

// Every parameter of every function, for the flat (table and CSV) forms.
ListSnapshot allParametersList(const refhost::Catalogue& catalogue) {
    ListSnapshot list;
    list.columns = {{kTypeCharacter, 0, U"Function"}};
    for (const auto& function : catalogue.functions) {
        ListSnapshot params = parametersList(function);
        if (list.columns.size() == 1) {
            list.columns.insert(list.columns.end(), params.columns.begin(), params.columns.end());
        }
        for (auto& row : params.rows) {
            row.insert(row.begin(), text(function.name));
            list.rows.push_back(std::move(row));
        }
    }
    return list;
}

std::string quotedJson(const std::u32string& value) {
    return refhost::jsonString(refhost::toUtf8(value));
}

// A list as the value of a member of the top-level object.
std::string jsonList(const ListSnapshot& list) {
    return refhost::printJsonValue(Cell{refhost::NestedList{std::make_shared<ListSnapshot>(list)}},
                                   "  ");
}

}  // namespace

std::string printCatalogue(const refhost::Catalogue& catalogue, ListFormat format) {
    if (format == ListFormat::Json) {
        std::string out = "{\n";
        out += "  \"library\": " + quotedJson(catalogue.libraryName) + ",\n";
        out += "  \"constantPrefix\": " + quotedJson(catalogue.constantPrefix) + ",\n";
        out += "  \"constants\": " + jsonList(constantsList(catalogue));
        out += ",\n  \"functions\": " + jsonList(functionsList(catalogue, true));
        return out + "\n}\n";
    }
    std::string out;
    out += "Library: " + refhost::toUtf8(catalogue.libraryName) + "\n";
    out += "Constants prefix: " + refhost::toUtf8(catalogue.constantPrefix) + "\n";
    out += "\nConstants\n" + refhost::printList(constantsList(catalogue), format);
    out += "\nFunctions\n" + refhost::printList(functionsList(catalogue, false), format);
    out += "\nParameters\n" + refhost::printList(allParametersList(catalogue), format);
    return out;
}

std::string printOutcome(const refhost::FunctionDescriptor& function,
                         const refhost::CallOutcome& outcome, ListFormat format) {
    if (format == ListFormat::Json) {
        std::string out = "{\n";
        out += "  \"function\": " + quotedJson(function.name) + ",\n";
        out += "  \"result\": " + refhost::printJsonValue(outcome.result);
        for (const auto& [number, list] : outcome.changedLists) {
            out += ",\n  \"parameter " + std::to_string(number) + "\": " + jsonList(list);
        }
        return out + "\n}\n";
    }
    std::string out = "Result: " + refhost::printCell(outcome.result) + "\n";
    for (const auto& [number, list] : outcome.changedLists) {
        out += "\nParameter " + std::to_string(number) + " (" + std::to_string(list.rows.size()) +
               " rows)\n";
        out += refhost::printList(list, format);
    }
    return out;
}

std::string printReports(const std::vector<refhost::ErrorReport>& reports) {
    std::string out;
    for (const auto& report : reports) {
        std::string shown = refhost::toUtf8(report.text);
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
        for (char& c : shown) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        out += "error " + std::to_string(report.code) + ": " + shown + "\n";
    }
    return out;
}

}  // namespace ludra::tool
