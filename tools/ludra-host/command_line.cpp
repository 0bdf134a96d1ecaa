#include "command_line.h"

#include <charconv>

namespace ludra::tool {

const char* const kUsage =
    "usage: ludra-host [OPTION...] catalogue [library|constants|functions|parameters]\n"
    "       ludra-host [OPTION...] call FUNCTION [ARGUMENT...]\n"
    "\n"
    "Loads LUDRA.dll, reads its catalogue as a host does at start-up, and prints\n"
    "the catalogue or the outcome of one call of a script function.\n"
    "\n"
    "commands:\n"
    "  catalogue [TABLE]  the library's name and constants prefix (library), its\n"
    "                     constants, its functions and their parameters; all of\n"
    "                     them, or the one TABLE named (--format csv needs one)\n"
    "  call FUNCTION [ARGUMENT...]\n"
    "                     calls FUNCTION with ARGUMENTs for its integer and text\n"
    "                     parameters in order; list parameters are made empty by\n"
    "                     ludra-host and printed when the library changed them;\n"
    "                     fewer ARGUMENTs than parameters are sent as given, with\n"
    "                     a note on standard error\n"
    "\n"
    "options (anywhere before --; --OPTION=VALUE works as well as --OPTION VALUE):\n"
    "  --dll PATH         the library to load (default: LUDRA.dll next to ludra-host)\n"
    "  --format FORMAT    table (default), csv or json; csv prints exactly one table\n"
    "                     and sends the result and row count to standard error\n"
    "  --list N           print only list parameter N (default: every changed list;\n"
    "                     with csv the first one)\n"
    "  --modules[=true|false]  the first boolean parameter ($getprocesslist:\n"
    "                     bListModules); left out unless given or a later boolean is\n"
    "  --threads[=true|false]  the second boolean parameter ($getprocesslist:\n"
    "                     bListThreads); booleans are set only by these two options\n"
    "  -h, --help         this text\n"
    "  --                 ends the options: every later word is an argument, even\n"
    "                     one that starts with - (call '$hextodec' -- --ff)\n"
    "\n"
    "examples:\n"
    "  ludra-host call '$dectohex' 255\n"
    "  ludra-host call '$getprocesslist' --modules --threads\n"
    "  ludra-host --format csv call '$getservicelist' > services.csv\n"
    "  ludra-host --format json catalogue functions\n"
    "\n"
    "exit status:\n"
    "  0  done\n"
    "  1  the library did not take the call (it does not know the function)\n"
    "  2  bad command line, unknown function, or the library could not be loaded\n"
    "  3  the library broke its contract with the host (listed on standard error)\n"
    "  4  the output could not be written (a full disk, a closed pipe)\n"
    "  5  the library crashed (one line on standard error names the exception,\n"
    "     where it happened and the message being answered)\n";

namespace {

bool parseBooleanValue(const std::string& word, bool& value) {
    if (word == "true") {
        value = true;
        return true;
    }
    if (word == "false") {
        value = false;
        return true;
    }
    return false;
}

bool parseListNumber(const std::string& word, int& number) {
    const char* last = word.data() + word.size();
    const auto [end, error] = std::from_chars(word.data(), last, number);
    return error == std::errc{} && end == last && number >= 1;
}

bool isHelp(const std::string& arg) {
    return arg == "-h" || arg == "--help";
}

}  // namespace

std::variant<Options, std::string> parseCommandLine(const std::vector<std::string>& args) {
    Options options;
    // Help wins wherever it stands before "--", whatever else is wrong.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (isHelp(arg)) return options;
    }

    std::vector<std::string> words;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (arg == "--" && !optionsEnded) {
                optionsEnded = true;
            } else {
                words.push_back(arg);
            }
            continue;
        }
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        std::optional<std::string> attached;
        if (equals != std::string::npos) attached = arg.substr(equals + 1);

        if (name == "--modules" || name == "--threads") {
            bool value = true;
            if (attached && !parseBooleanValue(*attached, value)) {
                return name + " takes true or false, not '" + *attached + "'";
            }
            options.arguments.booleans.emplace_back(name == "--modules" ? 1 : 2, value);
            continue;
        }
        if (name != "--dll" && name != "--format" && name != "--list") {
            return "unknown option '" + name + "'";
        }
        std::string value;
        if (attached) {
            value = *attached;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return name + " needs a value";
        }
        if (name == "--dll") {
            if (value.empty()) return "--dll was given an empty path";
            options.dll = value;
        } else if (name == "--format") {
            auto format = parseListFormat(value);
            if (!format) return "unknown format '" + value + "' (table, csv or json)";
            options.format = *format;
        } else {
            int number = 0;
            if (!parseListNumber(value, number)) {
                return "--list takes a parameter number from 1, not '" + value + "'";
            }
            options.listParameter = number;
        }
    }

    if (words.empty()) return "no command given (catalogue or call)";
    const bool callOptions = !options.arguments.booleans.empty() || options.listParameter;
    if (words[0] == "catalogue") {
        if (words.size() > 2) return "catalogue takes at most one table name";
        if (callOptions) return "--modules, --threads and --list go with call";
        options.command = Command::Catalogue;
        if (words.size() == 2) {
            auto table = parseCatalogueTable(words[1]);
            if (!table) {
                return "unknown catalogue table '" + words[1] +
                       "' (library, constants, functions or parameters)";
            }
            options.table = *table;
        } else if (options.format == ListFormat::Csv) {
            return "--format csv prints one table: name it (catalogue library, constants, "
                   "functions or parameters)";
        }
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
