// A host's start-up catalogue reading and its function calls.
#include "session.h"

#include <charconv>
#include <cstdlib>

#include "refhost/host_contract.h"

namespace ludra::tool {
namespace {

namespace contract = refhost::contract;

using refhost::NestedList;
using refhost::toUtf8;

// The command line's names of the first and the second boolean parameter.
std::string flagName(int index) {
    return index == 1 ? "--modules" : index == 2 ? "--threads" : "boolean " + std::to_string(index);
}

std::int32_t integerIn(const std::vector<Cell>& row, std::size_t column) {
    if (column >= row.size()) return 0;
    const auto* number = std::get_if<std::int32_t>(&row[column]);
    return number != nullptr ? *number : 0;
}

std::u32string textIn(const std::vector<Cell>& row, std::size_t column) {
    if (column >= row.size()) return {};
    const auto* text = std::get_if<std::u32string>(&row[column]);
    return text != nullptr ? *text : std::u32string{};
}

// Sends one catalogue message on an empty chain, hands its result to `read`,
// and has the library release its records.
template <typename Read>
void ask(ReferenceHost& host, std::uint32_t message, Read&& read) {
    host.resetChain();
    host.send(message);
    read(host.resultValue());
    host.send(contract::kReleaseRecords);
    host.resetChain();
}

ListSnapshot listIn(const Cell& cell) {
    const auto* nested = std::get_if<NestedList>(&cell);
    return nested != nullptr && nested->list != nullptr ? *nested->list : ListSnapshot{};
}

std::u32string textOf(const Cell& cell) {
    const auto* text = std::get_if<std::u32string>(&cell);
    return text != nullptr ? *text : std::u32string{};
}

bool parseInteger(const std::string& word, std::int32_t& number) {
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc{} && end == last && first != last;
}

}  // namespace

bool OfferedParam::optional() const {
    return text.find(U"Optional") != std::u32string::npos;
}

std::size_t OfferedFunction::requiredParams() const {
    std::size_t count = 0;
    for (const OfferedParam& param : params)
        count += param.type != contract::kTypeNone && !param.optional();
    return count;
}

const OfferedFunction* Catalogue::find(std::u32string_view name) const {
    for (const OfferedFunction& function : functions) {
        if (function.name == name) return &function;
    }
    return nullptr;
}

bool Catalogue::empty() const {
    return libraryName.empty() && constantPrefix.empty() && constants.empty() && functions.empty();
}

Catalogue readCatalogue(ReferenceHost& host) {
    Catalogue catalogue;
    ask(host, contract::kLibraryName,
        [&](const Cell& result) { catalogue.libraryName = textOf(result); });
    ask(host, contract::kConstantPrefix,
        [&](const Cell& result) { catalogue.constantPrefix = textOf(result); });
    ask(host, contract::kConstants, [&](const Cell& result) {
        for (const auto& row : listIn(result).rows) {
            catalogue.constants.push_back(OfferedConstant{integerIn(row, 0), textIn(row, 1)});
        }
    });
    ask(host, contract::kFunctions, [&](const Cell& result) {
        for (const auto& row : listIn(result).rows) {
            OfferedFunction function;
            function.id = integerIn(row, 0);
            const std::u32string nameAndHelp = textIn(row, 1);
            const auto colon = nameAndHelp.find(U':');
            function.name = nameAndHelp.substr(0, colon);
            if (colon != std::u32string::npos) function.help = nameAndHelp.substr(colon + 1);
            function.resultType = integerIn(row, 2);
            function.flags = integerIn(row, 3);
            function.extendedFlags = integerIn(row, 4);
            if (row.size() > 5) {
                for (const auto& param : listIn(row[5]).rows) {
                    function.params.push_back(OfferedParam{textIn(param, 0), integerIn(param, 1),
                                                           integerIn(param, 2),
                                                           integerIn(param, 3)});
                }
            }
            catalogue.functions.push_back(std::move(function));
        }
    });
    return catalogue;
}

std::variant<CallOutcome, std::string> callFunction(ReferenceHost& host,
                                                    const OfferedFunction& function,
                                                    const CallArguments& arguments) {
    // One value a parameter, in order, up to the last one given.
    std::vector<HostValue> values;
    std::size_t nextWord = 0;
    int booleanIndex = 0;
    std::size_t lastGiven = 0;  // parameters up to here are passed
    for (const OfferedParam& param : function.params) {
        HostValue value = nullptr;
        bool given = false;
        if (param.type == contract::kTypeList) {
            value = host.makeList();
            given = true;
        } else if (param.type == contract::kTypeBoolean) {
            ++booleanIndex;
            bool flag = false;
            for (const auto& [index, set] : arguments.booleans) {
                if (index == booleanIndex) {
                    flag = set;
                    given = true;
                }
            }
            value = host.makeBool(flag);
        } else if (param.type == contract::kTypeInteger) {
            std::int32_t number = 0;
            if (nextWord < arguments.words.size()) {
                if (!parseInteger(arguments.words[nextWord], number)) {
                    return "argument '" + arguments.words[nextWord] + "' is not a 32-bit integer";
                }
                ++nextWord;
                given = true;
            }
            value = host.makeInteger(number);
        } else if (param.type == contract::kTypeCharacter) {
            if (nextWord < arguments.words.size()) {
                value = host.makeText(std::string_view(arguments.words[nextWord++]));
                given = true;
            }
        } else {
            continue;  // a declared "None": the function takes nothing here
        }
        values.push_back(value);
        if (given) lastGiven = values.size();
    }
    int booleans = 0;
    for (const OfferedParam& param : function.params)
        booleans += param.type == contract::kTypeBoolean;
    if (nextWord < arguments.words.size()) {
        std::string error = "too many arguments for " + toUtf8(function.name) + ": '" +
                            arguments.words[nextWord] + "'";
        if (booleans > 0) error += " (its booleans are set with --modules and --threads)";
        return error;
    }
    for (const auto& [index, set] : arguments.booleans) {
        if (index > booleans) return toUtf8(function.name) + " takes no " + flagName(index);
    }
    values.resize(lastGiven);
    // A list parameter alone still counts as given; lists before a given
    // parameter are kept by the resize above.

    host.clearReports();
    host.setUpCall(function.id, values);
    CallOutcome outcome;
    outcome.reply = host.send(contract::kCallFunction);
    outcome.result = host.resultValue();
    outcome.resultType = host.resultType();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto number = static_cast<std::uint8_t>(i + 1);
        if (host.paramChanged(number) && host.typeOf(values[i]) == contract::kTypeList) {
            outcome.changedLists.emplace_back(number, host.readListOf(values[i]));
        }
    }
    outcome.reports = host.errorReports();
    outcome.paramsSent = values.size();
    host.send(contract::kReleaseRecords);
    host.resetChain();
    return outcome;
}

std::string typeName(std::int32_t type) {
    switch (type) {
        case contract::kTypeInteger: return "integer";
        case contract::kTypeCharacter: return "character";
        case contract::kTypeBoolean: return "boolean";
        case contract::kTypeList: return "list";
        case contract::kTypeNone: return "none";
        default: return std::to_string(type);
    }
}

}  // namespace ludra::tool
