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

    // Parameters a call must pass. The call form that opens the help text
    // marks the optional ones in square brackets, as a script author reads
    // them ("$getprocesslist(list, [bool bListModules, bool bListThreads])"):
    // the parameters before the first bracket are required. Without a call
    // form, every declared parameter but "None" is.
    std::size_t requiredParams() const;
    // The name the call form gives parameter `index` (from 0): the last word
    // of its entry ("processId" in "[integer processId]"), or nothing for an
    // entry of one word ("integer", "list").
    std::string paramName(std::size_t index) const;
    // A function that fills the list given first: a negative status is its
    // failure.
    bool isListing() const;
    // An integer function whose result is a status, so that a negative one
    // is a failure of the call: the reference's rule for integer functions
    // (0 or more when done, a negative status when not), unless the help
    // text calls the result a value and says nothing of a status, as
    // $hextodec's ("Returns the decimal integer value ..."), whose negative
    // results are values. Read from the catalogue alone, so that a function
    // added later is judged without a change here.
    bool answersStatus() const;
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

    // The function called `name` as a person types it: the exact name, else
    // the same letters in any case, with or without the leading "$" (which a
    // shell or PowerShell takes away first): "dectohex" and "GETOSVERSION"
    // find "$dectohex" and "$getosversion".
    const OfferedFunction* find(std::u32string_view name) const;
    // The library answered none of the catalogue messages with anything.
    bool empty() const;
};

// Sends MSG_LIBRARY_NAME, MSG_CONSTANT_PREFIX, MSG_CONSTANTS and
// MSG_FUNCTIONS, each on an empty chain and followed by MSG_RELEASE_RECORDS,
// and reads the replies. Missing or malformed replies leave parts empty.
Catalogue readCatalogue(ReferenceHost& host);

// A boolean parameter set by an option rather than by a word.
struct BooleanSetting {
    enum class Target { Parameter, NthBoolean };
    Target target = Target::Parameter;
    int number = 0;  // parameter number from 1, or k for the k-th boolean parameter
    bool value = true;
    std::string option;  // as the command line spells it, for messages ("--bool 2")

    bool operator==(const BooleanSetting&) const = default;
};

// Arguments of a call. Words fill the parameters in declared order, list and
// "None" parameters skipped (the host makes every list, empty): a 32-bit
// integer in decimal, any text, a boolean as true or false in any case, or 1
// or 0. Booleans may also be set by option, by parameter number or by their
// rank among the booleans; a parameter set both ways is refused, so that a
// word never silently lands on the next boolean.
struct CallArguments {
    std::vector<std::string> words;
    std::vector<BooleanSetting> booleans;
    // Send what the library would refuse, noted, instead of refusing it:
    // for seeing the library's own answer to a wrong call.
    bool unchecked = false;
};

struct CallOutcome {
    std::int64_t reply = 0;  // 1 when the library knew the function
    Cell result;             // the result record's value
    std::int32_t resultType = refhost::kTypeEmpty;
    std::vector<std::pair<int, ListSnapshot>> changedLists;  // parameter number, list
    std::vector<refhost::ErrorReport> reports;               // error reports made during the call
    std::size_t paramsSent = 0;                              // parameter records of the call
    // Unchecked calls: what was sent other than as declared (a required
    // parameter left out, a word of another type than its parameter, words
    // beyond the declared parameters).
    std::vector<std::string> notes;
};

// Builds the chain (the first record carries the function's id), sends
// MSG_CALL_FUNCTION, reads the result and every list parameter marked
// changed, then sends MSG_RELEASE_RECORDS.
//
// What the library would refuse is a one-line error naming the parameter,
// and nothing is sent: a required parameter (requiredParams) without an
// argument, a word that does not read as its parameter's type (an integer
// beyond 32 bits included), a word beyond the declared parameters. With
// `unchecked`, such a call is sent all the same, because the library's
// answer to it is worth seeing: a word that does not read as its parameter's
// type goes as an integer when it reads as one and as a text otherwise, and
// each departure leaves a note in the outcome. A boolean option the function
// has no parameter for, or a parameter given twice, is an error either way.
std::variant<CallOutcome, std::string> callFunction(ReferenceHost& host,
                                                    const OfferedFunction& function,
                                                    const CallArguments& arguments);

// "true" or "false" in any case (PowerShell passes $true as "True"), "1" or
// "0" into `value`; false for any other word.
bool parseBoolean(const std::string& word, bool& value);

// "integer", "character", "boolean", "list", "none" or the number.
std::string typeName(std::int32_t type);

}  // namespace ludra::tool
