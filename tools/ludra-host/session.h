// What a host does with a loaded library beyond single messages: learn its
// catalogue at start-up, and call one of its functions with arguments given
// as words (typed by the function's parameter descriptors). Used by the
// ludra-host command and by the tests that drive the library end to end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "refhost/reference_host.h"

namespace ludra::tool {

using refhost::Cell;
using refhost::ListSnapshot;
using refhost::ReferenceHost;

// One parameter of an offered function, as the MSG_FUNCTIONS reply gives it.
struct OfferedParam {
    std::u32string text;  // "Integer:Number to be converted to hex"
    std::int32_t type = 0;
    std::int32_t flags = 0;
    std::int32_t extendedFlags = 0;

    // The descriptor text says so ("Boolean: Optional, ..."): a call may
    // leave the parameter out.
    bool optional() const;
};

// One row of the MSG_FUNCTIONS reply.
struct OfferedFunction {
    std::int32_t id = 0;
    std::u32string name;  // before the first colon of the name and help string
    std::u32string help;  // after it
    std::int32_t resultType = 0;
    std::int32_t flags = 0;
    std::int32_t extendedFlags = 0;
    std::vector<OfferedParam> params;

    // Parameters a call must pass: every declared one but "None" and the
    // optional ones.
    std::size_t requiredParams() const;
};

struct OfferedConstant {
    std::int32_t number = 0;  // the string number
    std::u32string text;      // name:value:further fields
};

struct Catalogue {
    std::u32string libraryName;
    std::u32string constantPrefix;
    std::vector<OfferedConstant> constants;
    std::vector<OfferedFunction> functions;

    const OfferedFunction* find(std::u32string_view name) const;
    // The library answered none of the catalogue messages with anything.
    bool empty() const;
};

// Sends MSG_LIBRARY_NAME, MSG_CONSTANT_PREFIX, MSG_CONSTANTS and
// MSG_FUNCTIONS, each on an empty chain and followed by MSG_RELEASE_RECORDS,
// and reads the replies. Missing or malformed replies leave parts empty.
Catalogue readCatalogue(ReferenceHost& host);

// Arguments of a call: words for the integer and text parameters in order
// (an integer in decimal, any text), and the boolean parameters set by
// position among the booleans (--modules, --threads: the first and the
// second). Booleans never come from words: a word meant for a text would
// otherwise switch a flag on. List parameters are made by the host, empty.
struct CallArguments {
    std::vector<std::string> words;
    std::vector<std::pair<int, bool>> booleans;  // (k-th boolean parameter from 1, value)
};

struct CallOutcome {
    std::int64_t reply = 0;  // 1 when the library knew the function
    Cell result;             // the result record's value
    std::int32_t resultType = refhost::kTypeEmpty;
    std::vector<std::pair<int, ListSnapshot>> changedLists;  // parameter number, list
    std::vector<refhost::ErrorReport> reports;               // error reports made during the call
    std::size_t paramsSent = 0;                              // parameter records of the call
};

// Builds the chain (the first record carries the function's id), sends
// MSG_CALL_FUNCTION, reads the result and every list parameter marked
// changed, then sends MSG_RELEASE_RECORDS. Fewer words than parameters are
// sent as they are (what the library answers to that is worth seeing); a
// word that does not fit its parameter, one too many, or a flag the
// function does not have gives a one-line error instead.
std::variant<CallOutcome, std::string> callFunction(ReferenceHost& host,
                                                    const OfferedFunction& function,
                                                    const CallArguments& arguments);

// "integer", "character", "boolean", "list", "none" or the number.
std::string typeName(std::int32_t type);

}  // namespace ludra::tool
