// What a host does with a loaded library beyond single messages: learn its
// catalogue at start-up, and call one of its functions with arguments given
// as words (typed by the function's parameter descriptors). Used by the
// ludra-host command and by tests that drive the library end to end.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "refhost/reference_host.h"

namespace ludra::refhost {

struct ParamDescriptor {
    std::u32string text;  // "Integer:Number to be converted to hex"
    std::int32_t type = 0;
    std::int32_t flags = 0;
    std::int32_t extendedFlags = 0;
};

struct FunctionDescriptor {
    std::int32_t id = 0;
    std::u32string name;  // before the first colon of the name and help string
    std::u32string help;  // after it
    std::int32_t resultType = 0;
    std::int32_t flags = 0;
    std::int32_t extendedFlags = 0;
    std::vector<ParamDescriptor> params;
};

struct Constant {
    std::int32_t number = 0;  // the string number
    std::u32string text;      // name:value:further fields
};

struct Catalogue {
    std::u32string libraryName;
    std::u32string constantPrefix;
    std::vector<Constant> constants;
    std::vector<FunctionDescriptor> functions;
    // The raw lists the library replied with, for printing.
    ListSnapshot constantList;
    ListSnapshot functionList;

    const FunctionDescriptor* find(std::u32string_view name) const;
};

// Sends MSG_LIBRARY_NAME, MSG_CONSTANT_PREFIX, MSG_CONSTANTS and
// MSG_FUNCTIONS, each on an empty chain and followed by MSG_RELEASE_RECORDS,
// and reads the replies. Missing or malformed replies leave parts empty.
Catalogue readCatalogue(ReferenceHost& host);

// Arguments of a call: words for the non-list parameters in order (an
// integer in decimal, any text, or true/false for a boolean), and the
// boolean parameters set by name (--modules, --threads: the first and the
// second boolean parameter). List parameters are made by the host, empty.
struct CallArguments {
    std::vector<std::string> words;
    std::vector<std::pair<int, bool>> booleans;  // (k-th boolean parameter from 1, value)
};

struct CallOutcome {
    std::int64_t reply = 0;  // 1 when the library knew the function
    Cell result;             // the result record's value
    std::int32_t resultType = kTypeEmpty;
    std::vector<std::pair<int, ListSnapshot>> changedLists;  // parameter number, list
    std::vector<ErrorReport> reports;                        // error reports made during the call
};

// Builds the chain (the first record carries the function's id), sends
// MSG_CALL_FUNCTION, reads the result and every list parameter marked
// changed, then sends MSG_RELEASE_RECORDS. A word that does not fit its
// parameter, or one too many, gives a one-line error instead.
std::variant<CallOutcome, std::string> callFunction(ReferenceHost& host,
                                                    const FunctionDescriptor& function,
                                                    const CallArguments& arguments);

// "integer", "character", "boolean", "list", "none" or the number.
std::string typeName(std::int32_t type);

}  // namespace ludra::refhost
