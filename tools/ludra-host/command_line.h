// The ludra-host command line: options anywhere before "--", then the
// command and its words.
//
//   ludra-host [OPTION...] catalogue [library|constants|functions|parameters]
//   ludra-host [OPTION...] call FUNCTION [ARGUMENT...]
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "list_printer.h"
#include "output.h"
#include "session.h"

namespace ludra::tool {

enum class Command { Catalogue, Call, Help };

struct Options {
    Command command = Command::Help;
    std::optional<std::string> dll;  // UTF-8, as given
    ListFormat format = ListFormat::Table;
    CatalogueTable table = CatalogueTable::All;  // for catalogue
    std::string function;                        // for call
    CallArguments arguments;
    std::optional<int> listParameter;  // --list N
};

// The options, or a one-line error.
std::variant<Options, std::string> parseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace ludra::tool
