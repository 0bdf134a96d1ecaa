// The ludra-host command line: options anywhere before "--", then the
// command and its words.
//
//   ludra-host [OPTION...] catalogue [library|constants|functions|parameters]
//   ludra-host [OPTION...] call FUNCTION [ARGUMENT...] [--every MS [--count N]]
//   ludra-host [--dll PATH] --version
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "list_printer.h"
#include "output.h"
#include "session.h"

namespace ludra::tool {

enum class Command { Catalogue, Call, Help, Version };

struct Options {
    Command command = Command::Help;
    std::optional<std::string> dll;  // UTF-8, as given
    // --format and --columns; main sets the width when standard output is
    // a console and --wide is not given.
    OutputStyle style;
    bool wide = false;
    CatalogueTable table = CatalogueTable::All;  // for catalogue
    std::string function;                        // for call
    CallArguments arguments;
    std::optional<int> listParameter;  // --list N
    Verbosity verbosity = Verbosity::Normal;
    bool strict = false;  // error reports and ludra-host's notes end the run with kStrictFailed
    std::optional<std::uint64_t> everyMs;  // --every: a watch, a round every this many ms
    std::optional<std::uint64_t> count;    // --count: the rounds of a watch; none: until Ctrl-C
    std::optional<std::string> output;     // --output FILE: the data replaces FILE (UTF-8 path)
};

// The options, or a one-line error.
std::variant<Options, std::string> parseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsage;

// What to add to "unknown function 'NAME'" when NAME could be what is left of
// a command line after a shell took "$name" for a variable: an empty word
// (the variable's empty value, quoted), or the first argument in its place,
// a word that reads as an integer or a boolean ("255", "true"); a word that
// could name a function gets no hint. Empty otherwise.
std::string unknownFunctionHint(const std::string& name);

}  // namespace ludra::tool
