#include "command_line.h"

namespace ludra::tool {

const char* const kUsage =
    "usage: ludra-host [--dll PATH] [--format table|csv|json] catalogue\n"
    "       ludra-host [--dll PATH] [--format table|csv|json] call FUNCTION [ARGUMENT...]\n"
    "                  [--modules] [--threads]\n"
    "\n"
    "  catalogue   the library's name, constants prefix, constants and functions\n"
    "  call        calls FUNCTION (for example '$dectohex' 255, '$hextodec' ff,\n"
    "              '$getosversion', '$getservicelist', '$getprocesslist' --modules)\n"
    "  --dll PATH  the library to load (default: LUDRA.dll next to ludra-host)\n"
    "  --format    how lists are printed (default: table)\n"
    "  --modules, --threads  set the first and the second boolean parameter\n"
    "\n"
    "exit status: 0 done, 1 the library did not take the call, 2 bad command line\n"
    "or library, 3 the library broke its contract with the host\n";

std::variant<Options, std::string> parseCommandLine(const std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            options.command = Command::Help;
            return options;
        } else if (arg == "--dll" || arg == "--format") {
            if (i + 1 == args.size()) return arg + " needs a value";
            const std::string& value = args[++i];
            if (arg == "--dll") {
                options.dll = value;
            } else if (auto format = refhost::parseListFormat(value)) {
                options.format = *format;
            } else {
                return "unknown format '" + value + "' (table, csv or json)";
            }
        } else if (arg == "--modules") {
            options.arguments.booleans.emplace_back(1, true);
        } else if (arg == "--threads") {
            options.arguments.booleans.emplace_back(2, true);
        } else {
            return "unknown option '" + arg + "'";
        }
    }

    if (words.empty()) return "no command given (catalogue or call)";
    if (words[0] == "catalogue") {
        if (words.size() > 1) return "catalogue takes no arguments";
        if (!options.arguments.booleans.empty()) return "--modules and --threads go with call";
        options.command = Command::Catalogue;
    } else if (words[0] == "call") {
        if (words.size() < 2) return "call needs a function name";
        options.command = Command::Call;
        options.function = words[1];
        options.arguments.words.assign(words.begin() + 2, words.end());
    } else if (words[0] == "help") {
        options.command = Command::Help;
    } else {
        return "unknown command '" + words[0] + "' (catalogue or call)";
    }
    return options;
}

}  // namespace ludra::tool
