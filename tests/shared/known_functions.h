// The script functions a library offers, as a host learns them at start-up:
// from the library's MSG_FUNCTIONS reply. Tests, the soak and the fuzz oracle
// take the functions they call from here rather than from a list of their
// own, so a function added to the library reaches them all.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"

namespace ludra::testing {

// A script function as a host learns it from the MSG_FUNCTIONS reply.
struct KnownFunction {
    std::int32_t id = 0;
    std::string name;  // "$getprocesslist": the name string up to its first colon
    std::int32_t resultType = 0;
    // In order; the "none" (20) a function without parameters describes is left out.
    std::vector<std::int32_t> paramTypes;
    std::vector<std::string> paramTexts;  // their descriptions, in the same order
};

// Ids that can never be a function's (the library's ids start at 1000).
inline constexpr std::int32_t kNeverFunctionIds[] = {0, -1, 999};

// Sends MSG_FUNCTIONS on an empty chain, reads one function per row of the
// list the reply holds (column 1 the id, 2 the name and help, 3 the result
// type, 6 the parameter list with the type in its column 2), and releases
// the records. A reply that holds no list gives no function.
inline std::vector<KnownFunction> readKnownFunctions(refhost::ReferenceHost& host) {
    host.resetChain();
    host.send(MSG_FUNCTIONS);
    std::vector<KnownFunction> functions;
    const refhost::Cell reply = host.resultValue();
    host.send(MSG_RELEASE_RECORDS);
    host.resetChain();
    const auto* list = std::get_if<refhost::NestedList>(&reply);
    if (list == nullptr || list->list == nullptr) return functions;
    auto integer = [](const std::vector<refhost::Cell>& row, std::size_t column) {
        const auto* value = column < row.size() ? std::get_if<std::int32_t>(&row[column]) : nullptr;
        return value != nullptr ? *value : 0;
    };
    for (const auto& row : list->list->rows) {
        KnownFunction function;
        function.id = integer(row, 0);
        if (row.size() > 1) {
            if (const auto* text = std::get_if<std::u32string>(&row[1])) {
                function.name = refhost::toUtf8(text->substr(0, text->find(U':')));
            }
        }
        function.resultType = integer(row, 2);
        if (row.size() > 5) {
            if (const auto* params = std::get_if<refhost::NestedList>(&row[5]);
                params != nullptr && params->list != nullptr) {
                for (const auto& param : params->list->rows) {
                    const std::int32_t type = integer(param, 1);
                    if (type == kTypeNone) continue;
                    function.paramTypes.push_back(type);
                    const auto* text =
                        param.empty() ? nullptr : std::get_if<std::u32string>(&param[0]);
                    function.paramTexts.push_back(text != nullptr ? refhost::toUtf8(*text) : "");
                }
            }
        }
        functions.push_back(std::move(function));
    }
    return functions;
}

}  // namespace ludra::testing
