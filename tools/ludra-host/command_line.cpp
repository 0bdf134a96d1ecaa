/*
 * Turns the program's arguments into an Options, or into a text that says what is wrong with them,
 * and holds the usage text. parseCommandLine first looks for a help option, then walks the
 * arguments once, sorting them into options, whose values are checked on the spot, and plain
 * words. Rules that join several options are checked after the walk, so they do not depend on the
 * order of the options; last, the words choose the command. The first error found ends the
 * parsing. Function and column names are taken as text, without asking whether the library knows
 * them.
 */
#include "command_line.h"

#include <charconv>

namespace ludra::tool {

// One literal made of adjacent strings, so each printed line needs its own \n, and quotes and
// backslashes must be escaped. The options and exit statuses told here are defined in code
// elsewhere, in parseCommandLine below and the constants of command.h, so a change to either has
// to be made in this text too.
const char* const kUsage =
    "usage: ludra-host [OPTION...] catalogue [library|constants|functions|parameters]\n"
    "       ludra-host [OPTION...] call FUNCTION [ARGUMENT...]\n"
    "       ludra-host [OPTION...] --every MS [--count N] call FUNCTION [ARGUMENT...]\n"
    "       ludra-host [--dll PATH] [--format FORMAT] --version\n"
    "\n"
    "Loads LUDRA.dll, reads its catalogue as a host does at start-up, and prints\n"
    "the catalogue or the outcome of one call of a script function.\n"
    "\n"
    "commands:\n"
    "  catalogue [TABLE]  the library's name and constants prefix (library), its\n"
    "                     constants, its functions and their parameters; all of\n"
    "                     them, or the one TABLE named (--format csv needs one)\n"
    "  call FUNCTION [ARGUMENT...]\n"
    "                     calls FUNCTION (its name with or without the $, in any\n"
    "                     case: dectohex finds $dectohex) with the ARGUMENTs for\n"
    "                     its parameters in order: an integer in decimal (32 bits,\n"
    "                     -2147483648 to 2147483647), any text, a boolean as true\n"
    "                     or false in any case, or 1 or 0. List parameters are\n"
    "                     made empty by ludra-host, take no ARGUMENT and are\n"
    "                     printed when the library changed them. A required\n"
    "                     parameter (before the first [ in the function's call\n"
    "                     form) without an ARGUMENT, an ARGUMENT that is not of\n"
    "                     its parameter's type, or one beyond the declared\n"
    "                     parameters is an error, and nothing is sent\n"
    "\n"
    "options (anywhere before --; --OPTION=VALUE works as well as --OPTION VALUE):\n"
    "  --dll PATH         the library to load (default: LUDRA.dll next to ludra-host)\n"
    "  --format FORMAT    table (default), csv, json or prometheus; csv prints\n"
    "                     exactly one table\n"
    "  --list N           print only list parameter N (default: every changed list;\n"
    "                     with csv the first one)\n"
    "  --columns A,B,...  print only these columns of the list, in this order, in\n"
    "                     every format (names as the header shows them, in any\n"
    "                     case); a name the list lacks is an error\n"
    "  --wide             whole cells in the table even on a console (a table to a\n"
    "                     console is fitted to its width, long cells cut short\n"
    "                     with an ellipsis; a table written to a file or a pipe\n"
    "                     is always whole)\n"
    "  --every MS         a watch: the same call again every MS milliseconds, in\n"
    "                     the same host, until Ctrl-C or --count (below)\n"
    "  --count N          with --every: N rounds, then end\n"
    "  --output FILE      the data replaces FILE whole (written beside it, then\n"
    "                     renamed over it), in a watch every round again; a\n"
    "                     failed call leaves FILE as it was\n"
    "  --labels A,B,...   with prometheus: these columns become labels too (a long\n"
    "                     text such as CommandLine is left out otherwise)\n"
    "  --bool N[=true|false]\n"
    "                     sets boolean parameter N (its position, from 1) without\n"
    "                     an ARGUMENT for the ones before it\n"
    "  --modules[=true|false], --threads[=true|false]\n"
    "                     the first and the second boolean parameter of any\n"
    "                     function; for $getprocesslist bListModules and\n"
    "                     bListThreads (call getprocesslist true true is the same)\n"
    "  --unchecked        send a call the library would refuse instead of refusing\n"
    "                     it, to see the library's answer: a missing ARGUMENT is\n"
    "                     left out, one of another type goes as an integer when it\n"
    "                     reads as one, else as a text, extra ones go as further\n"
    "                     parameters; each with a note on standard error\n"
    "  -q, --quiet        nothing on standard error unless something went wrong;\n"
    "                     a text or integer result printed alone (ff, not Result: ff)\n"
    "  -v, --verbose      also what the call gave and which library was loaded\n"
    "  --strict           exit with status 6 when the library made error reports or\n"
    "                     ludra-host made a note (a warning, an unchecked argument)\n"
    "  --version          ludra-host's version, and the file version and path of the\n"
    "                     library it loads (with --format json one object)\n"
    "  -h, --help, /?     this text\n"
    "  --                 ends the options: every later word is an argument, even\n"
    "                     one that starts with - (call hextodec -- -ff); a word of\n"
    "                     a - and a digit (-1) is always an argument\n"
    "\n"
    "output:\n"
    "  Data goes to standard output, everything said about it to standard error,\n"
    "  in UTF-8 without a byte-order mark (to a console, as Unicode text; the\n"
    "  console's code page is left as it is); every line ends in LF (\\n), the last\n"
    "  one too.\n"
    "  table  for people. A control character in a cell is shown as an escape:\n"
    "         \\t, \\n, \\r, \\xHH for the other C0 ones and DEL (ESC is \\x1b), \\uHHHH\n"
    "         for C1 ones; an empty cell is blank.\n"
    "  csv    one table (RFC 4180): a header line of column names, a line a row;\n"
    "         fields with a comma, a quote, a line end or outer blanks are quoted,\n"
    "         quotes doubled. An empty cell is an empty field; a NUL character is\n"
    "         written as U+FFFD; nothing else is changed.\n"
    "  json   one document. A call: {\"function\": NAME, \"result\": VALUE, \"lists\":\n"
    "         [{\"parameter\": N, \"columns\": [NAME...], \"rows\": [ROW...]}]}, a ROW\n"
    "         an object of the row's cells keyed by column name; the catalogue:\n"
    "         {\"library\", \"constantPrefix\", \"constants\": [ROW...], \"functions\":\n"
    "         [ROW... each with \"parameters\": [ROW...]]}, or the one TABLE's\n"
    "         [ROW...]. Integers are numbers, booleans true and false, texts\n"
    "         strings (every control character escaped), an empty cell null.\n"
    "  prometheus  the text format a Prometheus textfile collector reads (*.prom):\n"
    "         each integer column of the list is a gauge ludra_FUNCTION_COLUMN\n"
    "         (ludra_getprocessusage_cpu_percent: the function without $, the\n"
    "         column in lower case with _ between its words), with # HELP from\n"
    "         the reference; ids, ports and short texts (names) are labels,\n"
    "         long texts (paths, command lines) left out; an empty cell gives no\n"
    "         sample; ludra_FUNCTION_rows counts the rows. A function that fills\n"
    "         no list has no metrics: status 2, and nothing is called.\n"
    "  To a console, csv and prometheus show control characters as the table\n"
    "  does; written to a file or a pipe, every format keeps the exact text.\n"
    "\n"
    "failures: a call failed when it returned a negative status, and its\n"
    "  status, the constant's name and text go to standard error:\n"
    "    ludra-host: $endprocess failed: status -10, kLudRefusedByLibrary (...)\n"
    "  - a listing (its first parameter is a list): exit status 7; csv and\n"
    "    prometheus print nothing, json the list's columns and no rows;\n"
    "  - an integer function answering statuses (its help text does not call\n"
    "    the result a value, or it says \"status\"): exit status 8, the number\n"
    "    still printed (with -q alone, as the table shows it with the constant).\n"
    "  $hextodec's result is a value: a negative one is no failure.\n"
    "  A text argument longer than the 255 characters a host text holds reaches\n"
    "  the library cut: a note says so, and --strict fails on it.\n"
    "\n"
    "a watch (--every MS): each round is printed as it is taken, with its UTC\n"
    "  time: a table under the line \"Round N at 2027-01-04T01:02:03.456Z\", csv\n"
    "  with a first column Time and the header once, json one document a line\n"
    "  with \"time\" first. Ctrl-C ends it between rounds, every round printed\n"
    "  whole, with status 130. $getprocessusage with intervalMs 0 (\"since the\n"
    "  previous call\") measures between rounds only in a watch: each run of\n"
    "  ludra-host is a new host, with no previous call to measure from.\n"
    "\n"
    "The library's error reports are lines of their own on standard error:\n"
    "  ludra-host: LUDRA.dll reported error 5: OpenProcess/ Access denied.\n"
    "\n"
    "examples (in PowerShell; in a Unix shell quote a $, as in '$dectohex'):\n"
    "  .\\ludra-host.exe call dectohex 255\n"
    "  $hex = .\\ludra-host.exe -q call dectohex 255           # ff\n"
    "  .\\ludra-host.exe call getprocesslist --modules --threads\n"
    "  .\\ludra-host.exe --format csv call getservicelist > services.csv\n"
    "  .\\ludra-host.exe --columns Name,CommandLine call getprocessdetails\n"
    "  .\\ludra-host.exe --format json catalogue functions\n"
    "  .\\ludra-host.exe --every 2000 call getprocessusage 0   # which process is busy\n"
    "  .\\ludra-host.exe --format prometheus --output C:\\metrics\\ludra.prom\n"
    "      --every 15000 call getprocessusage 0                 # (one line)\n"
    "  .\\ludra-host.exe -q call endprocess 4100; if ($LASTEXITCODE) { 'failed' }\n"
    "\n"
    "exit status:\n"
    "  0    done\n"
    "  1    the library did not take a call of a function its catalogue lists\n"
    "  2    bad command line or argument, unknown function or column, or the\n"
    "       library could not be loaded; one line on standard error, nothing on\n"
    "       standard output\n"
    "  3    the library broke its contract with the host (listed on standard error)\n"
    "  4    the output could not be written (a full disk; a reader that closed the\n"
    "       pipe early, as | Select-Object -First 1 or | head -1 do, ends it\n"
    "       without a message)\n"
    "  5    the library crashed (one line on standard error names the exception,\n"
    "       where it happened and the message being answered)\n"
    "  6    with --strict: the call was done and printed, and the library made error\n"
    "       reports or ludra-host made a note\n"
    "  7    a listing failed: it returned a negative status (above)\n"
    "  8    a function answering statuses returned a negative one (above)\n"
    "  130  interrupted (Ctrl-C or Ctrl-Break): the call was cut short, or a watch\n"
    "       ended; one line on standard error says so\n"
    "  A watch exits with the first failure a round met (the watch goes on after\n"
    "  3, 6, 7 and 8, and ends at 1, 2 and 4), else 0, or 130 for Ctrl-C.\n";

namespace {

// Reads a whole decimal number from 1 up to the largest int. from_chars takes no leading blank or
// plus sign and reports overflow, and `end == last` refuses anything left over: 12 passes, while
// 0, -3, +3, 12x and an empty word do not. `number` may have been changed even when the result is
// false, as -3 does.
bool parseNumber(const std::string& word, int& number) {
    const char* last = word.data() + word.size();
    const auto [end, error] = std::from_chars(word.data(), last, number);
    return error == std::errc{} && end == last && number >= 1;
}

bool isHelp(const std::string& arg) {
    return arg == "-h" || arg == "--help" || arg == "/?" || arg == "-?";
}

// A word that is an option: "--name", or "-" and a letter. "-1" and "-" are
// words, so that negative numbers need no "--" before them.
bool isOption(const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    if (arg[1] == '-') return arg.size() > 2;
    // Only the character after the - is looked at: -1x is a word, while -.5 is an option, which is
    // then refused as unknown unless it stands after --.
    return !(arg[1] >= '0' && arg[1] <= '9');
}

// "--bool N" or "--bool N=true|false".
std::variant<BooleanSetting, std::string> parseBoolOption(const std::string& value) {
    // For "2=false" the number is read from "2" and the value from "false". Without an equals sign
    // substr gets npos and takes the whole of "2", and the value stays as a new BooleanSetting has
    // it.
    const auto equals = value.find('=');
    BooleanSetting setting;
    if (!parseNumber(value.substr(0, equals), setting.number)) {
        return "--bool takes a parameter number from 1, as in --bool 2 or --bool 2=false, not '" +
               value + "'";
    }
    if (equals != std::string::npos && !parseBoolean(value.substr(equals + 1), setting.value))
        return "--bool " + value.substr(0, equals) + "= takes true or false, not '" +
               value.substr(equals + 1) + "'";
    setting.option = "--bool " + value;
    return setting;
}

// Starts with a blank so that it can be added straight after a message.
const char* const kQuoteHint =
    " (a shell replaces an unquoted $name with what that variable holds, often nothing: "
    "quote it, as in call '$dectohex' 255, or leave the $ out)";

}  // namespace

// The hint is for a name that looks like what is left when a shell empties $name: in call
// $dectohex 255 the name is gone and 255 moves into its place. So an empty name, digits with or
// without signs, and a boolean word get the hint, while a name such as hex5 gets an empty text.
std::string unknownFunctionHint(const std::string& name) {
    bool flag = false;
    const bool signedDigits = name.find_first_not_of("+-0123456789") == std::string::npos &&
                              name.find_first_of("0123456789") != std::string::npos;
    return name.empty() || signedDigits || parseBoolean(name, flag) ? kQuoteHint : "";
}

// The error text carries no program name and no line end of its own. A repeated option with a
// value replaces the earlier one, so --format csv --format json gives json; the boolean settings
// are the exception and are collected in the order given.
std::variant<Options, std::string> parseCommandLine(const std::vector<std::string>& args) {
    Options options;
    // Help wins wherever it stands before "--", whatever else is wrong.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        // The options go back with their defaults, since nothing has been read yet. A help word
        // counts even where it would be another option's value, as in --output -h.
        if (isHelp(arg)) return options;
    }

    std::vector<std::string> words;
    bool optionsEnded = false;
    bool quiet = false;
    bool verbose = false;
    bool version = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the first -- is dropped. After it everything is a word, a second -- too.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Words are collected wherever they stand, so options can come between or after them: call
        // dectohex 255 --quiet gives the words call, dectohex and 255.
        if (optionsEnded || !isOption(arg)) {
            words.push_back(arg);
            continue;
        }
        // Only the first equals sign splits, so --bool=2=false gives the name --bool and the value
        // 2=false. `attached` keeps --dll= (an empty value) apart from --dll (no value yet).
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        std::optional<std::string> attached;
        if (equals != std::string::npos) attached = arg.substr(equals + 1);

        if (name == "-q" || name == "--quiet" || name == "-v" || name == "--verbose" ||
            name == "--strict" || name == "--version" || name == "--wide" ||
            name == "--unchecked") {
            // A value is refused here even when it says true, so --strict=true is an error.
            if (attached) return name + " takes no value";
            quiet = quiet || name == "-q" || name == "--quiet";
            verbose = verbose || name == "-v" || name == "--verbose";
            options.strict = options.strict || name == "--strict";
            options.wide = options.wide || name == "--wide";
            options.arguments.unchecked = options.arguments.unchecked || name == "--unchecked";
            version = version || name == "--version";
            continue;
        }
        if (name == "--modules" || name == "--threads") {
            // The setting starts as true, which a bare --modules keeps and --modules=false
            // overwrites. The number counts boolean parameters only, 1 for --modules and 2 for
            // --threads, whereas --bool gives a position among all the parameters.
            BooleanSetting setting{BooleanSetting::Target::NthBoolean, name == "--modules" ? 1 : 2,
                                   true, name};
            if (attached && !parseBoolean(*attached, setting.value)) {
                return name + " takes true or false, not '" + *attached + "'";
            }
            options.arguments.booleans.push_back(setting);
            continue;
        }
        // Asked before the value is fetched, so a misspelt option at the end is called unknown
        // instead of lacking a value. A new option that takes a value needs its name here and a
        // branch of its own below, before the last one, which treats whatever is left as --list.
        if (name != "--dll" && name != "--format" && name != "--list" && name != "--bool" &&
            name != "--columns" && name != "--labels" && name != "--every" && name != "--count" &&
            name != "--output") {
            // A single "-" and letters is as likely a text argument.
            return "unknown option '" + name + "'" +
                   (name[1] != '-' ? " (an argument that starts with - goes after --)" : "");
        }
        std::string value;
        if (attached) {
            value = *attached;
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like, and the walk skips it: --list -1
            // reads -1 as the value, which the number check then refuses.
            value = args[++i];
        } else {
            return name + " needs a value";
        }
        if (name == "--dll") {
            if (value.empty()) return "--dll was given an empty path";
            options.dll = value;
        } else if (name == "--format") {
            auto format = parseListFormat(value);
            if (!format) return "unknown format '" + value + "' (table, csv, json or prometheus)";
            options.style.format = *format;
        } else if (name == "--columns" || name == "--labels") {
            auto& names = name == "--columns" ? options.style.columns : options.style.labels;
            // Cleared so that a repeated option replaces the earlier list instead of adding to it.
            names.clear();
            // For "A,B" the first pass takes "A" and moves `start` to 2; the second finds no comma
            // and takes the rest, "B". The test for an empty name also refuses an empty value,
            // "A,,B" and a trailing comma: for "A," `start` becomes 2, the length of the value,
            // where substr still gives an empty text instead of throwing.
            for (std::size_t start = 0;;) {
                const auto comma = value.find(',', start);
                names.push_back(value.substr(start, comma - start));
                if (names.back().empty()) {
                    return name + " takes column names separated by commas, as in " + name +
                           (name == "--columns" ? " Name,Status" : " Name,CommandLine") +
                           ", not '" + value + "'";
                }
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (name == "--every" || name == "--count") {
            // One parser and one assignment serve both options. The number is at least 1 when the
            // cast is reached, so it cannot turn into a huge unsigned value.
            int number = 0;
            if (!parseNumber(value, number)) {
                return name +
                       (name == "--every" ? " takes the milliseconds between rounds, from 1, not '"
                                          : " takes the number of rounds, from 1, not '") +
                       value + "'";
            }
            (name == "--every" ? options.everyMs : options.count) =
                static_cast<std::uint64_t>(number);
        } else if (name == "--output") {
            if (value.empty()) return "--output was given an empty path";
            options.output = value;
        } else if (name == "--bool") {
            auto setting = parseBoolOption(value);
            if (auto* error = std::get_if<std::string>(&setting)) return *error;
            // Added to the same list that --modules and --threads use, so the order on the command
            // line is kept among all three.
            options.arguments.booleans.push_back(std::get<BooleanSetting>(setting));
        } else {
            // What is left is --list. Whether the parameter exists and is a list is checked in
            // HostRun::start(), once the function is known.
            int number = 0;
            if (!parseNumber(value, number)) {
                return "--list takes a parameter number from 1, not '" + value + "'";
            }
            options.listParameter = number;
        }
    }
    if (quiet && verbose) return "--quiet and --verbose exclude each other";
    if (quiet) options.verbosity = Verbosity::Quiet;
    if (verbose) options.verbosity = Verbosity::Verbose;

    const bool prometheus = options.style.format == ListFormat::Prometheus;
    // The labels may come before the format on the command line, so this cannot be decided inside
    // the loop.
    if (!options.style.labels.empty() && !prometheus)
        return "--labels goes with --format prometheus";
    // Checked before the commands, so the later tests of everyMs cover --count as well.
    if (options.count && !options.everyMs) return "--count goes with --every";
    // --version is an option that stands in for a command, so it has to be settled before the test
    // for missing words. A command beside it is refused.
    if (version) {
        if (!words.empty()) return "--version takes no command ('" + words[0] + "')";
        if (!options.style.columns.empty()) return "--columns goes with call or catalogue TABLE";
        if (prometheus) return "--format prometheus goes with call";
        if (options.everyMs || options.output) return "--every and --output go with call";
        options.command = Command::Version;
        return options;
    }
    if (words.empty()) return "no command given (catalogue or call)";
    const bool callOptions = !options.arguments.booleans.empty() || options.listParameter;
    if (words[0] == "catalogue") {
        if (words.size() > 2) return "catalogue takes at most one table name";
        // --output is not among these, so a catalogue can go to a file. --labels needs no test:
        // without prometheus it was refused above, and prometheus is refused next.
        if (callOptions || options.arguments.unchecked || options.everyMs)
            return "--modules, --threads, --bool, --list, --unchecked and --every go with call";
        if (prometheus) return "--format prometheus goes with call (metrics are a list's columns)";
        options.command = Command::Catalogue;
        // With a table named, csv and --columns are both accepted. Without one the branches below
        // refuse them, while the table and json formats are left to print all the tables.
        if (words.size() == 2) {
            auto table = parseCatalogueTable(words[1]);
            if (!table) {
                return "unknown catalogue table '" + words[1] +
                       "' (library, constants, functions or parameters)";
            }
            options.table = *table;
        } else if (options.style.format == ListFormat::Csv) {
            return "--format csv prints one table: name it (catalogue library, constants, "
                   "functions or parameters)";
        } else if (!options.style.columns.empty()) {
            return "--columns picks the columns of one table: name it (catalogue library, "
                   "constants, functions or parameters)";
        }
    } else if (words[0] == "call") {
        // A shell that empties the unquoted name in call $dectohex leaves just the word call,
        // which is why the hint is added.
        if (words.size() < 2) return std::string("call needs a function name") + kQuoteHint;
        options.command = Command::Call;
        // Kept as typed; HostRun::start() looks it up in the catalogue.
        options.function = words[1];
        // The size test above keeps begin() + 2 within the vector. For call dectohex 255 the
        // function is dectohex and 255 is the only word passed on; without an argument the range
        // is empty.
        options.arguments.words.assign(words.begin() + 2, words.end());
    } else if (words[0] == "help") {
        // The word help is reached only after the options have passed their checks, so help
        // --bogus is an error where -h --bogus is not. Words after it are ignored.
        options.command = Command::Help;
    } else {
        return "unknown command '" + words[0] + "' (catalogue or call)";
    }
    return options;
}

}  // namespace ludra::tool
