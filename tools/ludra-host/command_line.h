// The ludra-host command line: options anywhere, then the command and its
// words.
//
//   ludra-host [--dll PATH] [--format table|csv|json] catalogue
//   ludra-host [--dll PATH] [--format table|csv|json] call FUNCTION [ARGUMENT...]
//              [--modules] [--threads]
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "refhost/host_session.h"
#include "refhost/list_printer.h"

namespace ludra::tool {

enum class Command { Catalogue, Call, Help };

struct Options {
    Command command = Command::Help;
    std::optional<std::string> dll;  // UTF-8
    refhost::ListFormat format = refhost::ListFormat::Table;
    std::string function;  // for call
    refhost::CallArguments arguments;
};

// The options, or a one-line error.
std::variant<Options, std::string> parseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace ludra::tool
