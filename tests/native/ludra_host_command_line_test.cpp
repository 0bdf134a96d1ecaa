// The ludra-host command line: what each form parses to, and the one-line
// errors of the wrong ones.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tools/ludra-host/command_line.h"

namespace ludra::tool {
namespace {

// Feeds argument lists to parseCommandLine and checks both alternatives it can give: an Options
// for a well-formed line, a std::string for a wrong one. The good forms go through parsed, which
// turns an unexpected error into a test failure and returns default Options, so the comparisons
// after it still run. The wrong forms call the parser directly, because there the string is the
// expected answer.
Options parsed(const std::vector<std::string>& args) {
    auto result = parseCommandLine(args);
    if (auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << "unexpected error: " << *error;
        return {};
    }
    return std::get<Options>(result);
}

TEST(LudraHostCommandLine, CallTakesTheFunctionItsWordsAndTheFlags) {
    const Options options =
        parsed({"--format", "json", "call", "$getprocesslist", "--modules", "--threads"});
    EXPECT_EQ(options.command, Command::Call);
    EXPECT_EQ(options.function, "$getprocesslist");
    EXPECT_EQ(options.format, refhost::ListFormat::Json);
    const std::vector<std::pair<int, bool>> flags = {{1, true}, {2, true}};
    EXPECT_EQ(options.arguments.booleans, flags);
}

TEST(LudraHostCommandLine, NegativeNumbersAndTextAreArgumentsNotOptions) {
    // The leading dash does not make -1 an option, even with no "--" before it.
    const Options options = parsed({"call", "$dectohex", "-1"});
    EXPECT_EQ(options.arguments.words, std::vector<std::string>{"-1"});
    // The "--" ends the options: --ff after it is kept as a word, and the "--" itself is dropped.
    const Options text = parsed({"--dll", "C:\\x\\LUDRA.dll", "call", "$hextodec", "--", "--ff"});
    EXPECT_EQ(text.arguments.words, std::vector<std::string>{"--ff"});
    EXPECT_EQ(text.dll, std::optional<std::string>("C:\\x\\LUDRA.dll"));
}

TEST(LudraHostCommandLine, CatalogueAndHelp) {
    EXPECT_EQ(parsed({"catalogue"}).command, Command::Catalogue);
    EXPECT_EQ(parsed({"--help"}).command, Command::Help);
    EXPECT_EQ(parsed({"help"}).command, Command::Help);
}

TEST(LudraHostCommandLine, WrongFormsGiveOneLineErrors) {
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"bogus"},
        {"call"},
        {"catalogue", "extra"},
        {"catalogue", "--modules"},
        {"--format", "xml", "catalogue"},
        {"--format"},
        {"--dll"},
        {"--verbose", "catalogue"},
    };
    // The assertion stops the test at the first form that parses, since the lines after it
    // dereference the error; the message then prints the arguments concerned.
    for (const auto& args : wrong) {
        const auto result = parseCommandLine(args);
        const auto* error = std::get_if<std::string>(&result);
        ASSERT_NE(error, nullptr) << ::testing::PrintToString(args);
        EXPECT_FALSE(error->empty());
        EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
    }
}

}  // namespace
}  // namespace ludra::tool
