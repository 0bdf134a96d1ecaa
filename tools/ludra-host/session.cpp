// A host's start-up catalogue reading and its function calls.
#include "session.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "refhost/host_contract.h"

namespace ludra::tool {
namespace {

namespace contract = refhost::contract;

using refhost::NestedList;
using refhost::toUtf8;

// A row comes from the library and may be shorter than expected or hold another type; both give 0
// instead of an error. A caller therefore can't tell a missing number from a real 0.
std::int32_t integerIn(const std::vector<Cell>& row, std::size_t column) {
    if (column >= row.size()) return 0;
    const auto* number = std::get_if<std::int32_t>(&row[column]);
    return number != nullptr ? *number : 0;
}

// Follows the same rule as integerIn: a missing column or a cell that is no text reads as an empty
// text.
std::u32string textIn(const std::vector<Cell>& row, std::size_t column) {
    if (column >= row.size()) return {};
    const auto* text = std::get_if<std::u32string>(&row[column]);
    return text != nullptr ? *text : std::u32string{};
}

// Sends one catalogue message on an empty chain, hands its result to `read`,
// and has the library release its records.
template <typename Read>
void ask(ReferenceHost& host, std::uint32_t message, Read&& read) {
    // The order matters: `read` runs before the release message, while the records behind the
    // result are still there, so it must copy out whatever it wants to keep. Resetting the chain
    // at both ends keeps one message's records away from the next.
    host.resetChain();
    host.send(message);
    read(host.resultValue());
    host.send(contract::kReleaseRecords);
    host.resetChain();
}

// Returns a copy, so the rows can be used on their own. A cell that is no list, or holds a null
// one, gives a list without rows, and loops over it simply do nothing.
ListSnapshot listIn(const Cell& cell) {
    const auto* nested = std::get_if<NestedList>(&cell);
    return nested != nullptr && nested->list != nullptr ? *nested->list : ListSnapshot{};
}

std::u32string textOf(const Cell& cell) {
    const auto* text = std::get_if<std::u32string>(&cell);
    return text != nullptr ? *text : std::u32string{};
}

// A decimal integer of 32 bits, with an optional sign. Read as 64 bits
// first, so that one beyond 32 bits is refused rather than wrapped.
bool parseInteger(const std::string& word, std::int32_t& number) {
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (first != last && *first == '+') ++first;
    if (first == last || *first == '+') return false;
    std::int64_t wide = 0;
    const auto [end, error] = std::from_chars(first, last, wide);
    if (error != std::errc{} || end != last || wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max())
        return false;
    number = static_cast<std::int32_t>(wide);
    return true;
}

}  // namespace

std::size_t OfferedFunction::requiredParams() const {
    // The declared count leaves out parameters of the type none. It is the answer whenever the
    // help text has no usable parameter list, and the upper limit otherwise.
    std::size_t declared = 0;
    for (const OfferedParam& param : params) declared += param.type != contract::kTypeNone;
    const auto open = help.find(U'(');
    // When there is no "(", `open` is npos and this search finds nothing either, so both tests
    // below are well defined.
    const auto close = help.find(U')', open);
    if (open == std::u32string::npos || close == std::u32string::npos) return declared;
    const auto bracket = help.find(U'[', open);
    // A "[" after the closing parenthesis belongs to the description and marks no optional
    // parameter, so all declared ones are required then.
    if (bracket == std::u32string::npos || bracket > close) return declared;
    // One parameter before each comma ahead of the bracket.
    std::size_t required = 0;
    // In "(a, b, [c])" two commas stand before the bracket, so 2 are required; in "([a])" there
    // are none, so 0. The minimum guards against a help text that lists more parameters than the
    // function declares.
    for (auto at = open + 1; at < bracket; ++at) required += help[at] == U',';
    return std::min(required, declared);
}

std::string OfferedFunction::paramName(std::size_t index) const {
    const auto open = help.find(U'(');
    const auto close = help.find(U')', open);
    if (open == std::u32string::npos || close == std::u32string::npos) return {};
    std::size_t at = open + 1;
    for (std::size_t i = 0; i < index; ++i) {
        at = help.find(U',', at);
        if (at == std::u32string::npos || at > close) return {};
        ++at;
    }
    auto end = help.find(U',', at);
    if (end == std::u32string::npos || end > close) end = close;
    std::u32string entry = help.substr(at, end - at);
    std::erase_if(entry, [](char32_t c) { return c == U'[' || c == U']'; });
    while (!entry.empty() && entry.back() == U' ') entry.pop_back();
    const auto blank = entry.rfind(U' ');
    if (blank == std::u32string::npos) return {};
    return toUtf8(entry.substr(blank + 1));
}

bool OfferedFunction::isListing() const {
    return !params.empty() && params[0].type == contract::kTypeList;
}

namespace {

// `word` in `text` as a whole word, in any case of ASCII letters.
bool holdsWord(std::u32string_view text, std::u32string_view word) {
    auto lower = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; };
    auto letter = [&](char32_t c) { return lower(c) >= U'a' && lower(c) <= U'z'; };
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < word.size() && lower(text[at + i]) == lower(word[i])) ++i;
        if (i < word.size()) continue;
        const bool startsWord = at == 0 || !letter(text[at - 1]);
        const bool endsWord = at + i == text.size() || !letter(text[at + i]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace

bool OfferedFunction::answersStatus() const {
    if (resultType != contract::kTypeInteger || isListing()) return false;
    return holdsWord(help, U"status") || !holdsWord(help, U"value");
}

namespace {

// The name as compared loosely: no leading "$", ASCII letters in lower case.
std::u32string looseName(std::u32string_view name) {
    // Only one "$" is taken off, so "$Open" and "OPEN" both become "open". Letters outside A to Z
    // are left as they are and must match exactly.
    if (!name.empty() && name.front() == U'$') name.remove_prefix(1);
    std::u32string folded(name);
    for (char32_t& c : folded) {
        if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    }
    return folded;
}

}  // namespace

const OfferedFunction* Catalogue::find(std::u32string_view name) const {
    // The exact pass has to come first. If the library offers both "open" and "Open", asking for
    // "Open" must give the second, which a loose pass alone would never reach.
    for (const OfferedFunction& function : functions) {
        if (function.name == name) return &function;
    }
    const std::u32string wanted = looseName(name);
    // Among names that differ only loosely, the first in catalogue order wins. The pointer
    // returned here and above points into `functions`, so it is good only as long as that vector
    // is neither changed nor destroyed.
    for (const OfferedFunction& function : functions) {
        if (looseName(function.name) == wanted) return &function;
    }
    return nullptr;
}

// Answers of an unexpected type are read as empty, so this is also true for a library that replied
// to all four messages with nothing usable.
bool Catalogue::empty() const {
    return libraryName.empty() && constantPrefix.empty() && constants.empty() && functions.empty();
}

Catalogue readCatalogue(ReferenceHost& host) {
    Catalogue catalogue;
    ask(host, contract::kLibraryName,
        [&](const Cell& result) { catalogue.libraryName = textOf(result); });
    ask(host, contract::kConstantPrefix,
        [&](const Cell& result) { catalogue.constantPrefix = textOf(result); });
    // The loop binds to a member of the temporary list, which keeps the whole temporary alive
    // until the loop ends. The constant's text is stored unsplit; its name and value are taken
    // apart only for printing.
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
            // Only the first colon divides, so the help may hold colons itself: "Open:(a) Note:
            // slow" gives the name "Open" and the help "(a) Note: slow". Without a colon the whole
            // text is the name and the help stays empty.
            const auto colon = nameAndHelp.find(U':');
            function.name = nameAndHelp.substr(0, colon);
            if (colon != std::u32string::npos) function.help = nameAndHelp.substr(colon + 1);
            function.resultType = integerIn(row, 2);
            function.flags = integerIn(row, 3);
            function.extendedFlags = integerIn(row, 4);
            // row[5] is indexed directly, without the bounds check integerIn and textIn make, so a
            // row without a parameter column has to be caught here. Such a function is kept, with
            // no parameters.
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

namespace {

// A word sent other than as its parameter declares: an integer when it
// reads as one, else a text.
HostValue valueAsItReads(ReferenceHost& host, const std::string& word, std::string& sentAs) {
    // "12" is sent as an integer, while "12a" and "true" are sent as texts. `sentAs` is worded to
    // fit into the notes callFunction writes.
    std::int32_t number = 0;
    if (parseInteger(word, number)) {
        sentAs = "an integer";
        return host.makeInteger(number);
    }
    sentAs = "a text";
    return host.makeText(std::string_view(word));
}

std::string article(const std::string& type) {
    return (type == "integer" ? "an " : "a ") + type;
}

// The boolean options, each with the number of the parameter it sets.
using ResolvedBooleans = std::vector<std::pair<std::size_t, const BooleanSetting*>>;

// Every option's parameter, or a one-line error for an option the function
// has no boolean for, or a parameter two options set.
std::variant<ResolvedBooleans, std::string> resolveBooleans(
    const OfferedFunction& function, const std::string& name,
    const std::vector<BooleanSetting>& booleans) {
    // The result keeps pointers to the elements of `booleans`, so that vector must outlive it and
    // must not be changed meanwhile. Each setting is paired with a parameter number counted from
    // 1.
    ResolvedBooleans settings;
    for (const BooleanSetting& setting : booleans) {
        std::size_t number = 0;
        // Counts boolean parameters only: with integer, boolean, character, boolean, the second
        // boolean is parameter 4. `number` stays 0 when there are too few, and `rank` then holds
        // how many there are, for the message.
        if (setting.target == BooleanSetting::Target::NthBoolean) {
            int rank = 0;
            for (std::size_t i = 0; i < function.params.size(); ++i) {
                if (function.params[i].type != contract::kTypeBoolean) continue;
                if (++rank == setting.number) number = i + 1;
            }
            if (number == 0) {
                return name +
                       (rank == 0 ? " has no boolean parameter"
                                  : " has " + std::to_string(rank) + " boolean parameter" +
                                        (rank == 1 ? "" : "s")) +
                       ": none for " + setting.option;
            }
        } else {
            // Here the option names the parameter itself. The upper limit is checked before the
            // type is looked up, and the type must be boolean because the option can only carry
            // true or false.
            number = static_cast<std::size_t>(setting.number);
            if (number > function.params.size()) {
                const std::size_t count = function.params.size();
                return setting.option + ": " + name + " has only " + std::to_string(count) +
                       (count == 1 ? " parameter" : " parameters");
            }
            const std::int32_t type = function.params[number - 1].type;
            if (type != contract::kTypeBoolean) {
                return setting.option + ": parameter " + std::to_string(number) + " of " + name +
                       " is " + article(typeName(type)) + ", not a boolean";
            }
        }
        // Compared after both kinds of option have become plain numbers, so a clash shows even
        // when one option counts booleans and the other names the position. It is an error even if
        // both give the same value.
        for (const auto& [earlier, by] : settings) {
            if (earlier == number) {
                return "parameter " + std::to_string(number) + " of " + name + " is given twice (" +
                       by->option + " and " + setting.option + ")";
            }
        }
        settings.emplace_back(number, &setting);
    }
    return settings;
}

// "parameter 2 (processId) of $getprocessdetails", or without the name
// when the call form gives none.
std::string parameterNamed(const OfferedFunction& function, std::size_t number) {
    const std::string name = function.paramName(number - 1);
    return "parameter " + std::to_string(number) + (name.empty() ? "" : " (" + name + ")") +
           " of " + toUtf8(function.name);
}

// What a parameter of the type takes, for the error that refuses a word.
std::string whatItTakes(std::int32_t type) {
    switch (type) {
        case contract::kTypeInteger:
            return "a 32-bit integer in decimal (-2147483648 to 2147483647)";
        case contract::kTypeBoolean: return "a boolean (true or false in any case, 1 or 0)";
        case contract::kTypeCharacter: return "a text";
        default: return "a value of type " + typeName(type) + ", which ludra-host does not make";
    }
}

constexpr std::size_t kHostTextCharacters = 255;

const char* const kUncheckedHint = " (--unchecked sends it as given)";

// The value of a word for its parameter, or the one-line error that refuses
// it; unchecked, a word of another type is sent as it reads, with a note.
std::variant<HostValue, std::string> valueOfWord(ReferenceHost& host,
                                                 const OfferedFunction& function,
                                                 std::size_t number, const std::string& word,
                                                 bool unchecked, CallOutcome& outcome) {
    const std::int32_t type = function.params[number - 1].type;
    std::int32_t integer = 0;
    bool flag = false;
    if (type == contract::kTypeCharacter) {
        // The host's text records hold 255 characters (their capacity is one
        // byte), and GetText gives the library no more: a longer word
        // arrives cut, which the call's outcome may not show.
        const std::size_t characters = refhost::fromUtf8(word).size();
        if (characters > kHostTextCharacters) {
            outcome.notes.push_back(
                parameterNamed(function, number) + " was given " + std::to_string(characters) +
                " characters; a host text holds " + std::to_string(kHostTextCharacters) +
                ", so the library was given the first " + std::to_string(kHostTextCharacters));
        }
        return host.makeText(std::string_view(word));
    }
    if (type == contract::kTypeInteger && parseInteger(word, integer))
        return host.makeInteger(integer);
    if (type == contract::kTypeBoolean && parseBoolean(word, flag)) return host.makeBool(flag);
    if (!unchecked) {
        return parameterNamed(function, number) + " takes " + whatItTakes(type) + ", not '" + word +
               "'" + kUncheckedHint;
    }
    std::string sentAs;
    HostValue value = valueAsItReads(host, word, sentAs);
    outcome.notes.push_back("argument '" + word + "' is not " + article(typeName(type)) +
                            " (parameter " + std::to_string(number) + " of " +
                            toUtf8(function.name) + "); sent as " + sentAs);
    return value;
}

}  // namespace

std::variant<CallOutcome, std::string> callFunction(ReferenceHost& host,
                                                    const OfferedFunction& function,
                                                    const CallArguments& arguments) {
    const std::string name = toUtf8(function.name);
    CallOutcome outcome;

    auto resolved = resolveBooleans(function, name, arguments.booleans);
    if (auto* error = std::get_if<std::string>(&resolved)) return *error;
    const auto& settings = std::get<ResolvedBooleans>(resolved);
    auto settingFor = [&](std::size_t number) -> const BooleanSetting* {
        for (const auto& [at, setting] : settings) {
            if (at == number) return setting;
        }
        return nullptr;
    };

    // One value a parameter, in order, up to the last one given.
    const std::size_t required = function.requiredParams();
    std::vector<HostValue> values;
    std::size_t nextWord = 0;
    std::size_t lastGiven = 0;  // parameters up to here are passed
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        const OfferedParam& param = function.params[i];
        const std::size_t number = i + 1;
        if (param.type == contract::kTypeNone) continue;  // the function takes nothing here
        if (param.type == contract::kTypeList) {
            values.push_back(host.makeList());
            lastGiven = values.size();  // a list alone still counts as given
            continue;
        }
        const BooleanSetting* setting = settingFor(number);
        const bool hasWord = nextWord < arguments.words.size();
        if (setting != nullptr && hasWord) {
            return "parameter " + std::to_string(number) + " of " + name + " is given twice (" +
                   setting->option + " and the argument '" + arguments.words[nextWord] + "')";
        }
        if (setting != nullptr) {
            values.push_back(host.makeBool(setting->value));
        } else if (hasWord) {
            auto value = valueOfWord(host, function, number, arguments.words[nextWord++],
                                     arguments.unchecked, outcome);
            if (auto* error = std::get_if<std::string>(&value)) return *error;
            values.push_back(std::get<HostValue>(value));
        } else {
            if (i < required && !arguments.unchecked) {
                return parameterNamed(function, number) +
                       " is required: " + whatItTakes(param.type) + kUncheckedHint;
            }
            // Not given: what a host fills an unset parameter with, in case
            // a later one is given.
            values.push_back(param.type == contract::kTypeInteger ? host.makeInteger(0)
                             : param.type == contract::kTypeBoolean
                                 ? host.makeBool(false)
                                 : host.makeText(std::string_view()));
            continue;
        }
        lastGiven = values.size();
    }
    values.resize(lastGiven);
    if (nextWord < arguments.words.size()) {
        if (!arguments.unchecked) {
            return name + " has no parameter for the argument '" + arguments.words[nextWord] +
                   "' (it declares " + std::to_string(function.params.size()) +
                   (function.params.size() == 1 ? " parameter" : " parameters") + ")" +
                   kUncheckedHint;
        }
        // Sent on purpose: the answer to one argument too many is worth seeing.
        const std::size_t first = values.size() + 1;
        std::string shown;
        for (; nextWord < arguments.words.size(); ++nextWord) {
            std::string sentAs;
            values.push_back(valueAsItReads(host, arguments.words[nextWord], sentAs));
            shown += (shown.empty() ? "'" : ", '") + arguments.words[nextWord] + "' as " + sentAs;
        }
        outcome.notes.push_back(name + " declares no parameter " + std::to_string(first) +
                                (values.size() > first ? " or later" : "") + "; sent " + shown);
    }
    if (values.size() < required) {
        outcome.notes.push_back(name + " expects " + std::to_string(required) +
                                (required == 1 ? " parameter" : " parameters") + "; sent " +
                                std::to_string(values.size()) + " as given");
    }

    host.clearReports();
    host.setUpCall(function.id, values);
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

bool parseBoolean(const std::string& word, bool& value) {
    std::string folded = word;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (folded == "true" || folded == "1") {
        value = true;
    } else if (folded == "false" || folded == "0") {
        value = false;
    } else {
        return false;
    }
    return true;
}

// These words appear in the catalogue's type columns as well as in notes and errors. A code
// without a word of its own is shown as its number, so an unexpected type from the library stays
// visible.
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
