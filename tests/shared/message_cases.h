// The messages the walks and the soak send, in one table: the catalogue
// replies, the fixed replies, and calls of every function the library lists
// in its MSG_FUNCTIONS reply, read as a host reads it. Each function is
// called as its descriptor describes it (every combination of its boolean
// parameters), with its first parameter only, with none, with one too many,
// and with an integer where it wants a list; ids no function can have are
// called too. The allocation walk, the host-fault walk, the Windows-fault
// walk and the soak each attach their own expectations to these cases, so a
// function added to the library is sent by all of them without an edit here.
//
// Compiled into the native tests (the library linked in) and into the soak
// (the real LUDRA.dll under Wine); both only need a reference host.
#pragma once

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"
#include "tests/shared/known_functions.h"

namespace ludra::testing {

enum class MessageKind {
    LibraryName,
    ConstantPrefix,
    Constants,
    Functions,
    OfferStrings,
    Call,
    Fixed
};

// How a call's parameters stand to the function's descriptor.
enum class CallShape {
    AsDescribed,     // one value of each parameter's type
    FirstOnly,       // the first parameter alone (the others may be optional)
    NoParameters,    // none at all
    OneTooMany,      // as described (booleans false), then an integer
    IntegerForList,  // an integer where the first parameter wants a list
    UnknownId,       // an id no function has
};

// A list a script filled before the message.
inline const refhost::ListSnapshot kOldList = {
    {{kTypeCharacter, 10, U"Old"}}, {{refhost::textCell("a")}, {refhost::textCell("b")}}};

struct MessageCase {
    std::string name;  // "$getprocesslist(list, true, false)", "MSG_CONSTANTS into the host's list"
    MessageKind kind = MessageKind::Fixed;
    std::uint32_t message = 0;
    std::int64_t reply = 0;  // what the library answers
    // Catalogue replies of a list: record 0 offers the host's list (kOldList).
    bool offersList = false;
    // Calls: the function (none for an unknown id), the id sent, the shape
    // and the parameters 1.. in order (a list parameter holds kOldList).
    std::optional<KnownFunction> function;
    std::int32_t functionId = 0;
    CallShape shape = CallShape::AsDescribed;
    std::vector<refhost::Cell> arguments;

    bool isCallOf(std::string_view functionName, CallShape callShape) const {
        return function && function->name == functionName && shape == callShape;
    }
    // Parameter k (from 1) when it is a boolean, else false.
    bool flag(std::size_t k) const {
        const auto* value = k <= arguments.size() ? std::get_if<bool>(&arguments[k - 1]) : nullptr;
        return value != nullptr && *value;
    }
    // The host's list the message is given (parameter 1 or record 0), if any.
    bool givesList() const {
        return offersList ||
               (!arguments.empty() && std::holds_alternative<refhost::NestedList>(arguments[0]));
    }
    // What that list holds before the message (empty when there is none).
    refhost::ListSnapshot original() const {
        return givesList() ? kOldList : refhost::ListSnapshot{};
    }

    // Builds the chain on `host`; returns the value whose list is read back,
    // or null.
    HostValue setUp(refhost::ReferenceHost& host) const {
        if (offersList) {
            const HostValue list = host.makeList(kOldList);
            host.addParam(0, list);
            return list;
        }
        if (kind != MessageKind::Call) return nullptr;
        std::vector<HostValue> values;
        for (const refhost::Cell& argument : arguments) values.push_back(host.makeValue(argument));
        host.setUpCall(functionId, values);
        return givesList() ? values.front() : nullptr;
    }
};

// GoogleTest prints a case by its name.
inline void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

// A name GoogleTest accepts: letters and digits, every other run of
// characters one '_', a minus sign "minus".
inline std::string testName(std::string_view caseName) {
    std::string name;
    for (const char c : caseName) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else {
            if (c == '-') name += name.empty() || name.back() == '_' ? "minus" : "_minus";
            if (!name.empty() && name.back() != '_') name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

namespace message_cases {

// The lower bound of the first range "N to M" a parameter's description
// names ("the ms to wait, 10 to 10000"), if it names one.
inline std::optional<std::int32_t> lowestOfRange(std::string_view text) {
    for (std::size_t at = text.find(" to "); at != std::string_view::npos;
         at = text.find(" to ", at + 1)) {
        std::size_t first = at;
        while (first > 0 && std::isdigit(static_cast<unsigned char>(text[first - 1]))) --first;
        const bool upperBound =
            at + 4 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 4]));
        if (first == at || !upperBound || at - first > 9) continue;
        std::int32_t bound = 0;
        for (std::size_t k = first; k < at; ++k) bound = bound * 10 + (text[k] - '0');
        return bound;
    }
    return std::nullopt;
}

// The value a call passes for a parameter of this type: a list a script
// filled, an integer whose hexadecimal form takes all 16 digits (or, for one
// whose description names the range it must lie in, the range's lower
// bound, so that the function does its work: an interval to wait, from 10
// ms, waits the least it can), a text of hexadecimal digits in both cases.
// The soak sends these calls to the real DLL: -2 is no process id, so a
// function that acts on a process refuses it before asking Windows anything
// (its native tests check that it does).
inline refhost::Cell sampleOf(std::int32_t type, std::string_view description) {
    switch (type) {
        case kTypeList:
            return refhost::Cell{
                refhost::NestedList{std::make_shared<refhost::ListSnapshot>(kOldList)}};
        case kTypeBoolean: return refhost::Cell{false};
        case kTypeCharacter: return refhost::textCell("1F2e3D4c");
        default: return refhost::Cell{lowestOfRange(description).value_or(-2)};
    }
}

inline std::string printed(const refhost::Cell& cell) {
    if (std::holds_alternative<refhost::NestedList>(cell)) return "list";
    std::string text = refhost::printCell(cell);
    if (std::holds_alternative<std::u32string>(cell)) {
        text.insert(text.begin(), '"');
        text.push_back('"');
    }
    return text;
}

inline MessageCase callCase(const std::optional<KnownFunction>& function, std::int32_t id,
                            CallShape shape, std::vector<refhost::Cell> arguments) {
    MessageCase c;
    c.kind = MessageKind::Call;
    c.message = MSG_CALL_FUNCTION;
    c.reply = function ? 1 : 0;
    c.function = function;
    c.functionId = id;
    c.shape = shape;
    c.arguments = std::move(arguments);
    std::string list;
    for (const refhost::Cell& argument : c.arguments) {
        list += (list.empty() ? "" : ", ") + printed(argument);
    }
    c.name =
        (function ? function->name : "unknown function " + std::to_string(id)) + "(" + list + ")";
    return c;
}

inline void addCallsOf(const KnownFunction& function, std::vector<MessageCase>& cases) {
    std::vector<refhost::Cell> described;
    std::vector<std::size_t> booleans;
    for (std::size_t k = 0; k < function.paramTypes.size(); ++k) {
        const std::int32_t type = function.paramTypes[k];
        if (type == kTypeBoolean) booleans.push_back(described.size());
        described.push_back(
            sampleOf(type, k < function.paramTexts.size() ? function.paramTexts[k] : ""));
    }
    // Every combination of the booleans (false first).
    for (std::size_t bits = 0; bits < (std::size_t{1} << booleans.size()); ++bits) {
        std::vector<refhost::Cell> arguments = described;
        for (std::size_t b = 0; b < booleans.size(); ++b) {
            arguments[booleans[b]].emplace<bool>(((bits >> b) & 1) != 0);
        }
        cases.push_back(callCase(function, function.id, CallShape::AsDescribed, arguments));
    }
    if (described.size() > 1) {
        cases.push_back(callCase(function, function.id, CallShape::FirstOnly, {described.front()}));
    }
    if (!described.empty()) {
        cases.push_back(callCase(function, function.id, CallShape::NoParameters, {}));
    }
    std::vector<refhost::Cell> tooMany = described;
    tooMany.emplace_back(std::in_place_type<std::int32_t>, 1);
    cases.push_back(callCase(function, function.id, CallShape::OneTooMany, tooMany));
    if (!described.empty() && function.paramTypes.front() == kTypeList) {
        std::vector<refhost::Cell> integer = described;
        integer.front().emplace<std::int32_t>(3);
        for (const std::size_t b : booleans) integer[b].emplace<bool>(true);
        cases.push_back(callCase(function, function.id, CallShape::IntegerForList, integer));
    }
}

inline MessageCase reply(std::string name, MessageKind kind, std::uint32_t message,
                         std::int64_t answer, bool offersList = false) {
    MessageCase c;
    c.name = std::move(name);
    c.kind = kind;
    c.message = message;
    c.reply = answer;
    c.offersList = offersList;
    return c;
}

}  // namespace message_cases

// Every case, for the library whose MSG_FUNCTIONS reply listed `functions`.
inline std::vector<MessageCase> messageCases(const std::vector<KnownFunction>& functions) {
    using message_cases::reply;
    using K = MessageKind;
    std::vector<MessageCase> cases = {
        reply(messageName(MSG_LIBRARY_NAME), K::LibraryName, MSG_LIBRARY_NAME, 0),
        reply(messageName(MSG_CONSTANT_PREFIX), K::ConstantPrefix, MSG_CONSTANT_PREFIX, 1),
        reply("MSG_CONSTANTS into a new list", K::Constants, MSG_CONSTANTS, 1),
        reply("MSG_CONSTANTS into the host's list", K::Constants, MSG_CONSTANTS, 1, true),
        reply("MSG_FUNCTIONS into a new list", K::Functions, MSG_FUNCTIONS, 1),
        reply("MSG_FUNCTIONS into the host's list", K::Functions, MSG_FUNCTIONS, 1, true),
        reply(messageName(MSG_OFFER_STRINGS), K::OfferStrings, MSG_OFFER_STRINGS, 0),
        reply(messageName(MSG_ANSWERED_525), K::Fixed, MSG_ANSWERED_525, 525),
        reply(messageName(MSG_ANSWERED_1_A0000), K::Fixed, MSG_ANSWERED_1_A0000, 1),
        reply(messageName(MSG_ANSWERED_65536), K::Fixed, MSG_ANSWERED_65536, 0x10000),
        reply(messageName(MSG_ANSWERED_1_310000), K::Fixed, MSG_ANSWERED_1_310000, 1),
        reply("an unused message number", K::Fixed, 0x123456, 0),
        // Below 0x10000: the host's DefaultProc answers (the reference host's
        // answers 0 unless told otherwise).
        reply("a window message", K::Fixed, 0x9000, 0),
    };
    for (const KnownFunction& function : functions) message_cases::addCallsOf(function, cases);
    for (const std::int32_t id : kNeverFunctionIds) {
        std::vector<refhost::Cell> one;
        one.emplace_back(std::in_place_type<std::int32_t>, 1);
        cases.push_back(message_cases::callCase(std::nullopt, id, CallShape::UnknownId, one));
    }
    return cases;
}

}  // namespace ludra::testing
