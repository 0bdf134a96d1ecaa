// The ludra-host command line: options anywhere before "--", then the
// command and its words.
//
//   ludra-host [OPTION...] catalogue [library|constants|functions|parameters]
//   ludra-host [OPTION...] call FUNCTION [ARGUMENT...]
//   ludra-host [--dll PATH] --version
#pragma once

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
    ListFormat format = ListFormat::Table;
    CatalogueTable table = CatalogueTable::All;  // for catalogue
    std::string function;                        // for call
    CallArguments arguments;
    std::optional<int> listParameter;  // --list N
    Verbosity verbosity = Verbosity::Normal;
    bool strict = false;  // a call that drew error reports ends with kLibraryReported
};

// The options, or a one-line error.
std::variant<Options, std::string> parseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsage;

// What to add to "unknown function 'NAME'" when NAME looks like what is left
// of a command line after a shell took "$name" for a variable: an empty word,
// or the first argument in its place ("255"). Empty otherwise.
std::string unknownFunctionHint(const std::string& name);

}  // namespace ludra::tool
