// The ludra-host command line: what each form parses to, and the one-line
// errors of the wrong ones.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tools/ludra-host/command_line.h"

namespace ludra::tool {
namespace {

using Args = std::vector<std::string>;

// Gives the options a command line parses to. When parsing fails it records the error text as a
// test failure and returns default options, so the caller's remaining expectations still run,
// against the defaults. ADD_FAILURE is used because gtest's fatal assertions need a function
// returning void.
Options parsed(const Args& args) {
    auto result = parseCommandLine(args);
    // get_if yields null unless the result holds the error text. The early return matters:
    // std::get<Options> below would throw std::bad_variant_access on a result holding a string.
    if (auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << "unexpected error: " << *error;
        return {};
    }
    return std::get<Options>(result);
}

// The counterpart of parsed for command lines that must fail. A line that parses by mistake gives
// "no error", which differs from each message expected in these tests, so the comparison fails and
// shows what happened.
std::string errorOf(const Args& args) {
    auto result = parseCommandLine(args);
    auto* error = std::get_if<std::string>(&result);
    return error != nullptr ? *error : "no error";
}

using Target = BooleanSetting::Target;

// Options may stand before the command word and after the function name, and both kinds end up in
// the same Options.
TEST(LudraHostCommandLine, CallTakesTheFunctionItsWordsAndTheFlags) {
    const Options options =
        parsed({"--format", "json", "call", "$getprocesslist", "--modules", "--threads"});
    EXPECT_EQ(options.command, Command::Call);
    EXPECT_EQ(options.function, "$getprocesslist");
    EXPECT_EQ(options.style.format, ListFormat::Json);
    // The numbers count booleans, not parameters: --modules is the first boolean of the function
    // and --threads the second. For $getprocesslist the first boolean is parameter 2
    // (bListModules), since parameter 1 is the list. The last field keeps the option's text.
    const std::vector<BooleanSetting> flags = {{Target::NthBoolean, 1, true, "--modules"},
                                               {Target::NthBoolean, 2, true, "--threads"}};
    EXPECT_EQ(options.arguments.booleans, flags);
}

TEST(LudraHostCommandLine, BooleansTakeAnAttachedValueAndAWordAfterThemStaysAWord) {
    // The two kinds of boolean option treat the next word differently. --bool needs a parameter
    // number, so it consumes "3"; --modules has a complete meaning alone and takes a value only
    // after an equals sign.
    const Options options = parsed({"call", "$getprocesslist", "--modules=false", "--bool", "3"});
    const std::vector<BooleanSetting> flags = {{Target::NthBoolean, 1, false, "--modules"},
                                               {Target::Parameter, 3, true, "--bool 3"}};
    EXPECT_EQ(options.arguments.booleans, flags);
    // Two equals signs are split in turn: the first attaches "2=false" to --bool, the second
    // separates parameter 2 from its value false. The stored text reads "--bool 2=false" with a
    // space, so the attached and the separate spelling are reported alike.
    EXPECT_EQ(parsed({"call", "f", "--bool=2=false"}).arguments.booleans,
              (std::vector<BooleanSetting>{{Target::Parameter, 2, false, "--bool 2=false"}}));
    // "true" after --modules is an argument of its own (which the call then
    // refuses as a second value for the same parameter), never the value of
    // the second boolean.
    const Options word = parsed({"call", "$getprocesslist", "--modules", "true"});
    EXPECT_EQ(word.arguments.words, Args{"true"});
    EXPECT_EQ(word.arguments.booleans.size(), 1u);
    // An attached value that is no boolean is an error of the command line, as is a --bool without
    // a usable number. In the last case the number 2 was read, so the message repeats it and
    // complains of "on" alone.
    EXPECT_EQ(errorOf({"call", "$getprocesslist", "--modules=yes"}),
              "--modules takes true or false, not 'yes'");
    EXPECT_EQ(errorOf({"call", "f", "--bool", "x"}),
              "--bool takes a parameter number from 1, as in --bool 2 or --bool 2=false, not 'x'");
    EXPECT_EQ(errorOf({"call", "f", "--bool", "2=on"}), "--bool 2= takes true or false, not 'on'");
}

TEST(LudraHostCommandLine, BooleanWordsAreTrueAndFalseInAnyCaseAndOneAndZero) {
    for (const auto& [word, value] : std::vector<std::pair<std::string, bool>>{{"true", true},
                                                                               {"True", true},
                                                                               {"TRUE", true},
                                                                               {"1", true},
                                                                               {"false", false},
                                                                               {"False", false},
                                                                               {"fAlSe", false},
                                                                               {"0", false}}) {
        // Starts as the opposite of the expected value, so a parseBoolean that returns true
        // without storing anything fails the next comparison.
        bool parsedValue = !value;
        EXPECT_TRUE(parseBoolean(word, parsedValue)) << word;
        EXPECT_EQ(parsedValue, value) << word;
        // The same words must work attached to an option, which ties the option's parsing to
        // parseBoolean's rules.
        EXPECT_EQ(parsed({"call", "f", "--modules=" + word}).arguments.booleans.at(0).value, value);
    }
    // Nothing is trimmed or matched by its beginning: " true" fails for its space and "truee" for
    // its extra letter. Of the numbers, 2 and -1 are refused although C++ would convert both to
    // true.
    for (const char* word : {"", "yes", "on", "2", "-1", "truee", " true"}) {
        bool unused = false;
        EXPECT_FALSE(parseBoolean(word, unused)) << word;
    }
}

TEST(LudraHostCommandLine, ColumnsWideAndUnchecked) {
    const Options options =
        parsed({"--columns", "Name,CommandLine", "--wide", "--unchecked", "call", "f"});
    EXPECT_EQ(options.style.columns, (Args{"Name", "CommandLine"}));
    EXPECT_TRUE(options.wide);
    EXPECT_TRUE(options.arguments.unchecked);
    // Column names are split at commas only, so "Display Name" with its space stays one name. The
    // shell's quoting has already been removed by the time the words arrive here.
    EXPECT_EQ(parsed({"--columns=Display Name", "catalogue", "library"}).style.columns,
              Args{"Display Name"});
    // Without the options the column list is empty and both switches are off.
    const Options plain = parsed({"call", "f"});
    EXPECT_TRUE(plain.style.columns.empty());
    EXPECT_FALSE(plain.wide);
    EXPECT_FALSE(plain.arguments.unchecked);
}

TEST(LudraHostCommandLine, QuietVerboseStrictAndVersion) {
    EXPECT_EQ(parsed({"call", "f"}).verbosity, Verbosity::Normal);
    EXPECT_EQ(parsed({"-q", "call", "f"}).verbosity, Verbosity::Quiet);
    EXPECT_EQ(parsed({"call", "f", "--quiet"}).verbosity, Verbosity::Quiet);
    EXPECT_EQ(parsed({"-v", "call", "f"}).verbosity, Verbosity::Verbose);
    EXPECT_EQ(parsed({"--verbose", "catalogue"}).verbosity, Verbosity::Verbose);
    EXPECT_FALSE(parsed({"call", "f"}).strict);
    EXPECT_TRUE(parsed({"--strict", "call", "f"}).strict);
    // A later option of the same kind keeps what an earlier one set.
    const Options strictThenQuiet = parsed({"--strict", "-q", "call", "f"});
    EXPECT_TRUE(strictThenQuiet.strict);
    EXPECT_EQ(strictThenQuiet.verbosity, Verbosity::Quiet);
    // --version stands in place of a command and sets Command::Version itself, while --dll is
    // still kept beside it.
    const Options version = parsed({"--dll", "x.dll", "--version"});
    EXPECT_EQ(version.command, Command::Version);
    EXPECT_EQ(version.dll, std::optional<std::string>("x.dll"));
}

TEST(LudraHostCommandLine, OptionValuesComeAttachedOrAsTheNextWord) {
    // Both spellings of one command line go through the same expectations. The empty word list at
    // the end shows that "csv", the path and "1" were consumed as option values and not left over
    // as arguments of $f, even for --list, which follows the function name.
    for (const Args& args :
         {Args{"--format=csv", "--dll=C:\\x\\LUDRA.dll", "call", "$f", "--list=1"},
          Args{"--format", "csv", "--dll", "C:\\x\\LUDRA.dll", "call", "$f", "--list", "1"}}) {
        const Options options = parsed(args);
        EXPECT_EQ(options.style.format, ListFormat::Csv);
        EXPECT_EQ(options.dll, std::optional<std::string>("C:\\x\\LUDRA.dll"));
        EXPECT_EQ(options.listParameter, std::optional<int>(1));
        EXPECT_TRUE(options.arguments.words.empty());
    }
}

TEST(LudraHostCommandLine, NegativeNumbersAndWordsAfterTheEndOfOptionsAreArguments) {
    // A leading dash does not by itself make an option: "-1" reads as a number and a lone "-" as a
    // word. "-ff" is neither, and the table of wrong forms below expects an error for it.
    EXPECT_EQ(parsed({"call", "$dectohex", "-1"}).arguments.words, Args{"-1"});
    EXPECT_EQ(parsed({"call", "$hextodec", "-"}).arguments.words, Args{"-"});
    // After "--" even the help options are plain words, so the command stays Call. This is the one
    // place where "--help" does not win over the rest of the line.
    const Options text = parsed({"call", "$hextodec", "--", "--ff", "--help", "-h"});
    EXPECT_EQ(text.command, Command::Call);
    EXPECT_EQ(text.arguments.words, (Args{"--ff", "--help", "-h"}));
}

TEST(LudraHostCommandLine, HelpWinsWhereverItStands) {
    // Several of these lines are wrong without the help option: "--bogus" and the format "xml"
    // have errors of their own in the table of wrong forms. Help must therefore outrank an error
    // found earlier on the line, and a parser that returned at the first mistake would break this.
    for (const Args& args :
         {Args{"--help"}, Args{"-h"}, Args{"/?"}, Args{"help"}, Args{"call", "$f", "-h"},
          Args{"catalogue", "--help"}, Args{"--bogus", "-h"}, Args{"--format", "xml", "--help"},
          Args{"--version", "/?"}}) {
        EXPECT_EQ(parsed(args).command, Command::Help) << ::testing::PrintToString(args);
    }
}

TEST(LudraHostCommandLine, CatalogueTakesOneTableAndCsvNeedsIt) {
    // A catalogue without a table name means all tables, which the default format and JSON can
    // show. CSV output is a single table, so there the name is required and its absence is an
    // error and not a default.
    EXPECT_EQ(parsed({"catalogue"}).table, CatalogueTable::All);
    EXPECT_EQ(parsed({"--format", "json", "catalogue"}).table, CatalogueTable::All);
    EXPECT_EQ(parsed({"catalogue", "library"}).table, CatalogueTable::Library);
    EXPECT_EQ(parsed({"catalogue", "constants"}).table, CatalogueTable::Constants);
    EXPECT_EQ(parsed({"--format", "csv", "catalogue", "functions"}).table,
              CatalogueTable::Functions);
    EXPECT_EQ(parsed({"catalogue", "parameters"}).table, CatalogueTable::Parameters);
    EXPECT_EQ(errorOf({"--format", "csv", "catalogue"}),
              "--format csv prints one table: name it (catalogue library, constants, functions "
              "or parameters)");
}

TEST(LudraHostCommandLine, WrongFormsGiveOneLineErrors) {
    // Each entry pairs the words with the exact message, so rewording a message in the parser
    // means changing it here. Neighbouring entries keep close cases apart: "--dll" as the last
    // word lacks a value, while "--dll=" and "--dll" with an empty word give an empty path.
    // "--bogus=1" is reported without its "=1".
    const std::vector<std::pair<Args, std::string>> wrong = {
        {{}, "no command given (catalogue or call)"},
        {{"bogus"}, "unknown command 'bogus' (catalogue or call)"},
        {{"catalogue", "constants", "extra"}, "catalogue takes at most one table name"},
        {{"catalogue", "tables"},
         "unknown catalogue table 'tables' (library, constants, functions or parameters)"},
        {{"catalogue", "--modules"},
         "--modules, --threads, --bool, --list, --unchecked and --every go with call"},
        {{"call"},
         "call needs a function name (a shell replaces an unquoted $name with what that "
         "variable holds, often nothing: quote it, as in call '$dectohex' 255, or leave the $ "
         "out)"},
        {{"--format", "xml", "catalogue"}, "unknown format 'xml' (table, csv, json or prometheus)"},
        {{"--format"}, "--format needs a value"},
        {{"--dll"}, "--dll needs a value"},
        {{"--dll", "", "catalogue"}, "--dll was given an empty path"},
        {{"--dll=", "catalogue"}, "--dll was given an empty path"},
        {{"--list", "0", "call", "$f"}, "--list takes a parameter number from 1, not '0'"},
        {{"--bogus", "catalogue"}, "unknown option '--bogus'"},
        {{"--bogus=1", "catalogue"}, "unknown option '--bogus'"},
        {{"-x", "call", "f"}, "unknown option '-x' (an argument that starts with - goes after --)"},
        {{"call", "hextodec", "-ff"},
         "unknown option '-ff' (an argument that starts with - goes after --)"},
        {{"-q=1", "catalogue"}, "-q takes no value"},
        {{"-q", "-v", "catalogue"}, "--quiet and --verbose exclude each other"},
        {{"--version", "catalogue"}, "--version takes no command ('catalogue')"},
        {{"--columns", "Name,", "call", "f"},
         "--columns takes column names separated by commas, as in --columns Name,Status, not "
         "'Name,'"},
        {{"--columns", "name", "catalogue"},
         "--columns picks the columns of one table: name it (catalogue library, constants, "
         "functions or parameters)"},
        {{"--columns", "name", "--version"}, "--columns goes with call or catalogue TABLE"},
        {{"--unchecked", "catalogue"},
         "--modules, --threads, --bool, --list, --unchecked and --every go with call"},
        {{"--every", "1000", "catalogue"},
         "--modules, --threads, --bool, --list, --unchecked and --every go with call"},
        {{"--every", "0", "call", "f"},
         "--every takes the milliseconds between rounds, from 1, "
         "not '0'"},
        {{"--every", "1s", "call", "f"},
         "--every takes the milliseconds between rounds, from 1, "
         "not '1s'"},
        {{"--count", "3", "call", "f"}, "--count goes with --every"},
        {{"--every", "5", "--count", "-1", "call", "f"},
         "--count takes the number of rounds, from 1, not '-1'"},
        {{"--output", "", "call", "f"}, "--output was given an empty path"},
        {{"--format", "prometheus", "catalogue", "functions"},
         "--format prometheus goes with call (metrics are a list's columns)"},
        {{"--format", "prometheus", "--version"}, "--format prometheus goes with call"},
        {{"--labels", "Name", "call", "f"}, "--labels goes with --format prometheus"},
        {{"--format", "prometheus", "--labels", ",", "call", "f"},
         "--labels takes column names separated by commas, as in --labels Name,CommandLine, not "
         "','"},
        {{"--wide=1", "catalogue"}, "--wide takes no value"},
    };
    for (const auto& [args, message] : wrong) {
        EXPECT_EQ(errorOf(args), message) << ::testing::PrintToString(args);
    }
}

// The hint to quote a $ comes only for a word a shell could have left of
// "call $name ARG...": nothing, or an argument in the name's place.
TEST(LudraHostCommandLine, TheQuoteHintComesForWhatAShellLeavesOfADollarName) {
    // The function's name is lost when a shell expands it to nothing. If the empty word is dropped
    // too, the first argument moves into its place, so "call $dectohex 255" arrives as "call 255".
    // Integers and booleans in that place therefore earn the hint.
    for (const char* left : {"", "255", "-1", "+7", "true", "False", "0"}) {
        EXPECT_NE(unknownFunctionHint(left), "") << left;
    }
    // Words that could be a mistyped name get no hint. "1st" begins with a digit but is no number,
    // and "ff" gets none although $hextodec would take it as an argument.
    for (const char* typed :
         {"nosuch", "$nosuch", "getproclist", "é", "1st", ".dectohex", "服务", "-", "ff"}) {
        EXPECT_EQ(unknownFunctionHint(typed), "") << typed;
    }
}

TEST(LudraHostCommandLine, TheUsageListsEveryOptionAndExitStatus) {
    const std::string usage = kUsage;
    // The exit statuses are searched with two spaces on each side, so a digit inside a sentence
    // does not count as the entry for that status.
    for (const char* shown :
         {"--dll",          "--format",       "--list",        "--bool N",     "--modules",
          "--threads",      "-q, --quiet",    "-v, --verbose", "--strict",     "--version",
          "-h, --help, /?", "--OPTION=VALUE", "\n  --  ",      "bListModules", "bListThreads",
          "--unchecked",    "--wide",         "--columns",     "  0  ",        "  1  ",
          "  2  ",          "  3  ",          "  4  ",         "  5  ",        "  6  ",
          "  7  ",          "  130  "}) {
        EXPECT_NE(usage.find(shown), std::string::npos) << shown;
    }
    // What a script reading the output relies on.
    for (const char* shown :
         {"UTF-8 without a byte-order mark", "ends in LF", "an empty cell null",
          "empty cell is an empty field", "NUL character is", "\\x1b", "\"columns\"", "\"rows\"",
          "\"result\"", ".\\ludra-host.exe", "Select-Object -First 1"}) {
        EXPECT_NE(usage.find(shown), std::string::npos) << shown;
    }
    // Walks the text line by line. For the last line find gives npos, substr then stops at the end
    // of the text, and the loop ends before the wrapped start is used. The limit of 80 is in
    // bytes, so a character outside ASCII would count more than once.
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = usage.find('\n', start);
        EXPECT_LE(usage.substr(start, end - start).size(), 80u) << usage.substr(start, end - start);
    }
}

}  // namespace
}  // namespace ludra::tool
