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

Options parsed(const Args& args) {
    auto result = parseCommandLine(args);
    if (auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << "unexpected error: " << *error;
        return {};
    }
    return std::get<Options>(result);
}

std::string errorOf(const Args& args) {
    auto result = parseCommandLine(args);
    auto* error = std::get_if<std::string>(&result);
    return error != nullptr ? *error : "no error";
}

TEST(LudraHostCommandLine, CallTakesTheFunctionItsWordsAndTheFlags) {
    const Options options =
        parsed({"--format", "json", "call", "$getprocesslist", "--modules", "--threads"});
    EXPECT_EQ(options.command, Command::Call);
    EXPECT_EQ(options.function, "$getprocesslist");
    EXPECT_EQ(options.format, ListFormat::Json);
    const std::vector<std::pair<int, bool>> flags = {{1, true}, {2, true}};
    EXPECT_EQ(options.arguments.booleans, flags);
}

TEST(LudraHostCommandLine, FlagsTakeAnAttachedValueAndAWordAfterThemStaysAWord) {
    const Options options = parsed({"call", "$getprocesslist", "--modules=false", "--threads"});
    const std::vector<std::pair<int, bool>> flags = {{1, false}, {2, true}};
    EXPECT_EQ(options.arguments.booleans, flags);
    // "true" after --modules is an argument of its own (which the call then
    // refuses), never the value of the second boolean.
    const Options word = parsed({"call", "$getprocesslist", "--modules", "true"});
    EXPECT_EQ(word.arguments.words, Args{"true"});
    EXPECT_EQ(word.arguments.booleans.size(), 1u);
    EXPECT_EQ(errorOf({"call", "$getprocesslist", "--modules=yes"}),
              "--modules takes true or false, not 'yes'");
}

TEST(LudraHostCommandLine, OptionValuesComeAttachedOrAsTheNextWord) {
    for (const Args& args :
         {Args{"--format=csv", "--dll=C:\\x\\LUDRA.dll", "call", "$f", "--list=1"},
          Args{"--format", "csv", "--dll", "C:\\x\\LUDRA.dll", "call", "$f", "--list", "1"}}) {
        const Options options = parsed(args);
        EXPECT_EQ(options.format, ListFormat::Csv);
        EXPECT_EQ(options.dll, std::optional<std::string>("C:\\x\\LUDRA.dll"));
        EXPECT_EQ(options.listParameter, std::optional<int>(1));
        EXPECT_TRUE(options.arguments.words.empty());
    }
}

TEST(LudraHostCommandLine, NegativeNumbersAndWordsAfterTheEndOfOptionsAreArguments) {
    EXPECT_EQ(parsed({"call", "$dectohex", "-1"}).arguments.words, Args{"-1"});
    const Options text = parsed({"call", "$hextodec", "--", "--ff", "--help", "-h"});
    EXPECT_EQ(text.command, Command::Call);
    EXPECT_EQ(text.arguments.words, (Args{"--ff", "--help", "-h"}));
}

TEST(LudraHostCommandLine, HelpWinsWhereverItStands) {
    for (const Args& args :
         {Args{"--help"}, Args{"-h"}, Args{"help"}, Args{"call", "$f", "-h"},
          Args{"catalogue", "--help"}, Args{"--bogus", "-h"}, Args{"--format", "xml", "--help"}}) {
        EXPECT_EQ(parsed(args).command, Command::Help) << ::testing::PrintToString(args);
    }
}

TEST(LudraHostCommandLine, CatalogueTakesOneTableAndCsvNeedsIt) {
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
    const std::vector<std::pair<Args, std::string>> wrong = {
        {{}, "no command given (catalogue or call)"},
        {{"bogus"}, "unknown command 'bogus' (catalogue or call)"},
        {{"call"}, "call needs a function name"},
        {{"catalogue", "constants", "extra"}, "catalogue takes at most one table name"},
        {{"catalogue", "tables"},
         "unknown catalogue table 'tables' (library, constants, functions or parameters)"},
        {{"catalogue", "--modules"}, "--modules, --threads and --list go with call"},
        {{"--format", "xml", "catalogue"}, "unknown format 'xml' (table, csv or json)"},
        {{"--format"}, "--format needs a value"},
        {{"--dll"}, "--dll needs a value"},
        {{"--dll", "", "catalogue"}, "--dll was given an empty path"},
        {{"--dll=", "catalogue"}, "--dll was given an empty path"},
        {{"--list", "0", "call", "$f"}, "--list takes a parameter number from 1, not '0'"},
        {{"--verbose", "catalogue"}, "unknown option '--verbose'"},
        {{"--verbose=1", "catalogue"}, "unknown option '--verbose'"},
    };
    for (const auto& [args, message] : wrong) {
        EXPECT_EQ(errorOf(args), message) << ::testing::PrintToString(args);
    }
}

TEST(LudraHostCommandLine, TheUsageListsEveryOptionAndExitStatus) {
    const std::string usage = kUsage;
    for (const char* shown : {"--dll", "--format", "--list", "--modules", "--threads", "-h, --help",
                              "--OPTION=VALUE", "\n  --  ", "bListModules", "bListThreads", "  0  ",
                              "  1  ", "  2  ", "  3  ", "  4  ", "  5  "}) {
        EXPECT_NE(usage.find(shown), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace ludra::tool
