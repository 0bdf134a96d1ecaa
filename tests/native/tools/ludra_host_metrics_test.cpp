// --format prometheus: the metric and label names, which columns are labels,
// the escaping of label values, and the calls that give no metrics; the
// reference's words behind the # HELP lines. The real parser reads the
// output of every function under Wine (ludra_host_metrics_test.py).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/entry_procedure.h"
#include "bridge/module_handle.h"
#include "fakewin/fake_machine.h"
#include "fakewin/fake_module.h"
#include "fakewin/services/fake_services.h"
#include "tools/ludra-host/command.h"
#include "tools/ludra-host/prometheus_printer.h"
#include "tools/ludra-host/reference_words.h"

namespace ludra::tool {
namespace {

using refhost::Cell;
using refhost::ListSnapshot;
namespace contract = refhost::contract;

// A new word starts where a capital follows a small letter or a digit, and a run of capitals stays
// together, so WorkingSetKB gives working_set_kb. Any run of other characters becomes one
// underscore, as in "Io-Read  KB". Prometheus names may not begin with a digit, so 3D becomes
// column_3_d, and a name with no usable character at all falls back to "column".
TEST(LudraHostMetrics, NamesAreTheFunctionAndTheColumnInSnakeCase) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"CpuPercent", "cpu_percent"}, {"WorkingSetKB", "working_set_kb"},
        {"ProcessID", "process_id"},   {"Display Name", "display_name"},
        {"szExeFile", "sz_exe_file"},  {"MemoryTotalMB", "memory_total_mb"},
        {"column 3", "column_3"},      {"服务", "column"},
        {"3D", "column_3_d"},          {"Io-Read  KB", "io_read_kb"},
    };
    for (const auto& [column, snake] : names) EXPECT_EQ(snakeName(column), snake) << column;
    // The function name loses its $ and, having no capitals to split at, stays one word between
    // the ludra_ prefix and the column.
    EXPECT_EQ(metricName("$getprocessusage", "CpuPercent"), "ludra_getprocessusage_cpu_percent");
}

TEST(LudraHostMetrics, TheReferenceGivesEachColumnsUnitAndWords) {
    std::ifstream file(LUDRA_SOURCE_DIR "/docs/script-functions.md", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // The file is read in binary so that no line end is translated: the built-in reference must
    // equal the document byte for byte, and an edit to one without the other fails here.
    EXPECT_EQ(builtInReference(), text.str());
    const auto cpu = columnWords("$getprocessusage", "CpuPercent");
    // An assertion that stops the test, because the lines below dereference the optional.
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->unit, "1/100 % of the machine");
    EXPECT_EQ(cpu->filledIn, "kernel and user time together, 0 to 10000");
    EXPECT_EQ(columnWords("$getservicelist", "Display Name")->unit, "-");
    // Status is a column of $getservicelist, so a column is looked up under its own function and
    // not across the whole reference.
    EXPECT_FALSE(columnWords("$getprocessusage", "Status"));
    EXPECT_FALSE(columnWords("$nosuch", "Name"));
    // Only the column table of the function's own section counts.
    const std::string reference =
        "## $a\n\n| Column | Name | Type | Unit | Filled in |\n|---|---|---|---|---|\n"
        "| 1 | `N` | integer | KB | what `a` | holds |\n\nN here is prose\n\n## $b\n\n"
        "| Column | Name | Type | Unit | Filled in |\n| 1 | `M` | integer | ms | b's |\n";
    // The last cell runs to the bar that closes the row, so a bar within it is kept, while the
    // backticks are dropped.
    EXPECT_EQ(columnWordsIn(reference, "$a", "N")->filledIn, "what a | holds");
    // M stands in the table of $b, so the search for $a has to end at the next heading.
    EXPECT_FALSE(columnWordsIn(reference, "$a", "M"));
    // The table of $b has no dashed line under its header, and its row is still found.
    EXPECT_EQ(columnWordsIn(reference, "$b", "M")->unit, "ms");
}

Cell text(const char* utf8) {
    return Cell{refhost::fromUtf8(utf8)};
}

// Ids and ports label a row, numbers are samples, short texts labels, long
// ones out unless asked for; the values escaped as the format requires.
TEST(LudraHostMetrics, ColumnsBecomeSamplesLabelsOrNothing) {
    ListSnapshot list;
    // One column for each choice: ProcessID and SessionID are numbers that identify, Name is a
    // text short enough for a label (260), CommandLine is too long for one (32767), and
    // WorkingSetKB is the sample.
    list.columns = {{contract::kTypeInteger, 0, U"ProcessID"},
                    {contract::kTypeCharacter, 260, U"Name"},
                    {contract::kTypeCharacter, 32767, U"CommandLine"},
                    {contract::kTypeInteger, 0, U"WorkingSetKB"},
                    {contract::kTypeInteger, 0, U"SessionID"}};
    // The first row holds a quote, a backslash and a line end to escape. The second has no working
    // set, so it yields no sample line but still counts as a row. The third has a negative sample
    // and an empty SessionID, whose label is left out rather than written empty.
    list.rows = {{Cell{4000}, text("a \"b\" \\c\nd.exe"), text("x \"y\"\n\\z"), Cell{12}, Cell{80}},
                 {Cell{}, text("_Total"), Cell{}, Cell{}, Cell{}},
                 {Cell{7}, text("esc\x1b"), text("cmd"), Cell{-3}, Cell{}}};
    const std::vector<std::pair<int, ListSnapshot>> lists = {{1, list}};
    const auto plain = printMetrics("$getprocessdetails", lists, {}, false);
    ASSERT_TRUE(std::holds_alternative<std::string>(plain));
    // With the last argument false, ESC passes through as it is, since the text format escapes
    // just the backslash, the quote and the line end in a label value. The rows metric says 3
    // although two samples are printed.
    EXPECT_EQ(std::get<std::string>(plain),
              "# HELP ludra_getprocessdetails_working_set_kb $getprocessdetails WorkingSetKB: "
              "its working set; unit: KB (1024 bytes)\n"
              "# TYPE ludra_getprocessdetails_working_set_kb gauge\n"
              "ludra_getprocessdetails_working_set_kb{process_id=\"4000\",name=\"a \\\"b\\\" "
              "\\\\c\\nd.exe\",session_id=\"80\"} 12\n"
              "ludra_getprocessdetails_working_set_kb{process_id=\"7\",name=\"esc\x1b\"} -3\n"
              "# HELP ludra_getprocessdetails_rows the rows $getprocessdetails gave in its list\n"
              "# TYPE ludra_getprocessdetails_rows gauge\n"
              "ludra_getprocessdetails_rows 3\n");
    // Asked for, a long text is a label; to a console, controls show as
    // escapes.
    const auto labelled = printMetrics("$getprocessdetails", lists, {"commandline"}, true);
    // The column was asked for as "commandline", so the match ignores case. Its label stands in
    // column order, between name and session_id, not at the end.
    const std::string shown = std::get<std::string>(labelled);
    // Controls are made visible before the label escaping, so the line end in the name first
    // becomes \n as two characters, and then its backslash is doubled to \\n.
    EXPECT_NE(shown.find("{process_id=\"4000\",name=\"a \\\"b\\\" \\\\c\\\\nd.exe\",command_line="
                         "\"x \\\"y\\\"\\\\n\\\\z\",session_id=\"80\"} 12\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("name=\"esc\\\\x1b\",command_line=\"cmd\"} -3\n"), std::string::npos)
        << shown;
    // An unknown label gives an error in place of the metrics, and its text lists the columns by
    // their original names, not in snake case.
    const auto unknown = printMetrics("$getprocessdetails", lists, {"Nope"}, false);
    ASSERT_TRUE(std::holds_alternative<MetricsError>(unknown));
    EXPECT_EQ(std::get<MetricsError>(unknown).text,
              "--labels: no column 'Nope' (the columns: ProcessID, Name, CommandLine, "
              "WorkingSetKB, SessionID)");

    // A column the reference does not describe: an id by its name.
    ListSnapshot future;
    // AdapterId and Count have the same type and no reference words, so the name alone makes the
    // first a label and the second a sample. The help line then carries just the function and the
    // column, without a unit.
    future.columns = {{contract::kTypeInteger, 0, U"AdapterId"},
                      {contract::kTypeInteger, 0, U"Count"},
                      {contract::kTypeBoolean, 0, U"Up"}};
    // Booleans are sampled as 1 and 0. The empty Count of adapter 4 leaves out that one sample,
    // while its Up is still printed.
    future.rows = {{Cell{3}, Cell{9}, Cell{true}}, {Cell{4}, Cell{}, Cell{false}}};
    EXPECT_EQ(std::get<std::string>(printMetrics("$future", {{1, future}}, {}, false)),
              "# HELP ludra_future_count $future Count\n"
              "# TYPE ludra_future_count gauge\n"
              "ludra_future_count{adapter_id=\"3\"} 9\n"
              "# HELP ludra_future_up $future Up\n"
              "# TYPE ludra_future_up gauge\n"
              "ludra_future_up{adapter_id=\"3\"} 1\n"
              "ludra_future_up{adapter_id=\"4\"} 0\n"
              "# HELP ludra_future_rows the rows $future gave in its list\n"
              "# TYPE ludra_future_rows gauge\n"
              "ludra_future_rows 2\n");
}

// Runs whole command lines through parseCommandLine and runCommand against the library's own entry
// procedure, with the fake machine's services behind it.
class LudraHostMetricsCommand : public ::testing::Test {
protected:
    // The services are set after the reset, so each test starts from exactly these two. The quotes
    // and the backslash in the second display name are there for the label escaping.
    LudraHostMetricsCommand() {
        recordModuleHandle(fakewin::kLibraryModule);
        fakewin::resetMachine();
        fakewin::serviceManager().services = {
            {u"Print Spooler", u"Spooler", fakewin::kServiceRunning},
            {u"Plug \"Play\"\\", u"PlugPlay", fakewin::kServiceStopped}};
    }
    // Stands in front of LudraProc and passes every message on unchanged, counting just those that
    // call a function. It is static so that its address is a plain function pointer.
    static std::int64_t countingEntry(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                                      std::int64_t lParam, CallInfo* callInfo) {
        if (message == contract::kCallFunction) ++callsSent;
        return LudraProc(hwnd, message, wParam, lParam, callInfo);
    }
    // Shared by all tests of the fixture, because a static function has no object to keep it in;
    // run() sets it back to zero.
    static inline int callsSent = 0;

    // A command line that does not parse is a mistake in the test itself: it is reported as a
    // failure and gives -1. ADD_FAILURE is used because gtest's fatal macros cannot stand in a
    // function that returns a value.
    static std::pair<int, Printed> run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--format", "prometheus"});
        callsSent = 0;
        Printed printed;
        auto parsed = parseCommandLine(args);
        if (auto* error = std::get_if<std::string>(&parsed)) {
            ADD_FAILURE() << *error;
            return {-1, printed};
        }
        const int status =
            runCommand(std::get<Options>(parsed), &countingEntry, "LUDRA.dll", printed);
        return {status, printed};
    }
};

TEST_F(LudraHostMetricsCommand, AListingGivesItsMetrics) {
    const auto [status, printed] = run({"call", "getservicelist"});
    EXPECT_EQ(status, kDone);
    // The two text columns become labels and Status the sample, with 4 for the running service and
    // 1 for the stopped one, in the order the fixture lists them.
    EXPECT_EQ(
        printed.data,
        "# HELP ludra_getservicelist_status $getservicelist Status: its current state: 1 "
        "stopped, 2 start pending, 3 stop pending, 4 running, 5 continue pending, 6 pause "
        "pending, 7 paused; unit: state code\n"
        "# TYPE ludra_getservicelist_status gauge\n"
        "ludra_getservicelist_status{display_name=\"Print Spooler\",name=\"Spooler\"} 4\n"
        "ludra_getservicelist_status{display_name=\"Plug \\\"Play\\\"\\\\\",name=\"PlugPlay\"} "
        "1\n"
        "# HELP ludra_getservicelist_rows the rows $getservicelist gave in its list\n"
        "# TYPE ludra_getservicelist_rows gauge\n"
        "ludra_getservicelist_rows 2\n");
    EXPECT_EQ(printed.notes, "");
}

// No list, no metrics: said before anything is sent (a function that acts
// is never called for nothing). A failed listing writes nothing.
TEST_F(LudraHostMetricsCommand, WhatGivesNoMetricsWritesNothing) {
    // One harmless function and one that would end a process: both must be refused by what is
    // known of them beforehand.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"call", "dectohex", "255"}, {"call", "endprocess", "4"}}) {
        const auto [status, printed] = run(args);
        EXPECT_EQ(status, kBadUsage);
        EXPECT_EQ(printed.data, "");
        EXPECT_NE(printed.notes.find(" fills no list, so it has no metrics to give"),
                  std::string::npos)
            << printed.notes;
        // The refusal alone would not prove that endprocess was left alone; the count does.
        EXPECT_EQ(callsSent, 0);
    }
    // Here the failure comes from the call itself, so the status is kListingFailed and not
    // kBadUsage, and the notes carry the -1.
    const auto [status, printed] = run({"--unchecked", "call", "getservicelist", "extra"});
    EXPECT_EQ(status, kListingFailed);
    EXPECT_EQ(printed.data, "");
    EXPECT_NE(printed.notes.find("$getservicelist failed: status -1"), std::string::npos);
    // The MetricsError text reaches the user through the notes, and the status is that of a wrong
    // command line.
    const auto [unknown, said] = run({"--labels", "Nope", "call", "getservicelist"});
    EXPECT_EQ(unknown, kBadUsage);
    EXPECT_NE(said.notes.find("--labels: no column 'Nope'"), std::string::npos);
}

}  // namespace
}  // namespace ludra::tool
