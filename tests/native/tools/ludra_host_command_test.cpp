// ludra-host's commands end to end against the library linked in: what goes
// to standard output is exactly one table (CSV) or one document (JSON), and
// what is said about it goes to standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/entry_procedure.h"
#include "bridge/module_handle.h"
#include "fakewin/fake_machine.h"
#include "fakewin/fake_module.h"
#include "fakewin/fault_points.h"
#include "fakewin/services/fake_services.h"
#include "tools/ludra-host/command.h"

namespace ludra::tool {
namespace {

// What one command left behind. The status stays -1 when the words do not parse, because run then
// returns before runCommand is reached.
struct CommandRun {
    int status = -1;
    Printed printed;
};

// An entry procedure with nothing behind it: it returns 0 for every message and leaves callInfo
// untouched. Tests pass it to run in place of the library to see how the tool treats a DLL that
// offers no catalogue.
std::int64_t answersNothing(void*, std::uint32_t, std::uint64_t, std::int64_t, CallInfo*) {
    return 0;
}

class LudraHostCommand : public ::testing::Test {
protected:
    // Every test starts from this machine: one process with one thread, and two services, one
    // running and one stopped. The reset comes before the additions so that they go into a fresh
    // machine. The comma and quotes in the second service's name are what the CSV and table
    // expectations below have to cope with.
    LudraHostCommand() {
        recordModuleHandle(fakewin::kLibraryModule);
        fakewin::resetMachine();
        fakewin::addProcess(4000, u"host, \"quoted\".exe");
        fakewin::addThread(4000, 4001);
        fakewin::serviceManager().services = {
            {u"Print Spooler", u"Spooler", fakewin::kServiceRunning},
            {u"Plug, \"Play\"", u"PlugPlay", fakewin::kServiceStopped}};
    }

    // The library, counting the calls of its functions that reach it.
    static std::int64_t countingEntry(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                                      std::int64_t lParam, CallInfo* callInfo) {
        // Only function calls are counted. Other messages, such as those that read the catalogue,
        // pass through uncounted, so a count of 0 means that no function was called and not that
        // the library was left alone.
        if (message == refhost::contract::kCallFunction) ++callsSent;
        return LudraProc(hwnd, message, wParam, lParam, callInfo);
    }
    // Static because countingEntry is handed over as a plain function and has no fixture object to
    // reach. The value therefore outlives a test, and run sets it back to 0 each time.
    static inline int callsSent = 0;

    // Takes the words through the real parser and then runCommand, so a test covers both. The name
    // "LUDRA.dll" passed along is the one that appears in the reports and warnings expected below.
    static CommandRun run(const std::vector<std::string>& args,
                          refhost::EntryProcedure entry = &countingEntry) {
        CommandRun done;
        callsSent = 0;
        auto parsed = parseCommandLine(args);
        // Words that do not parse are a mistake in the test itself, since these tests are about
        // commands that run. Wrong command lines are covered by the parser's own tests.
        if (auto* error = std::get_if<std::string>(&parsed)) {
            ADD_FAILURE() << *error;
            return done;
        }
        done.status = runCommand(std::get<Options>(parsed), entry, "LUDRA.dll", done.printed);
        return done;
    }
};

TEST_F(LudraHostCommand, CsvOfACallIsTheListAloneWithTheResultOnStandardError) {
    const CommandRun services = run({"--format", "csv", "call", "$getservicelist"});
    EXPECT_EQ(services.status, kDone);
    // The service name Plug, "Play" holds a comma and quotes, so its field is enclosed in quotes
    // and each inner quote is doubled. The plain names stay bare. The status is the number the
    // service manager gave.
    EXPECT_EQ(services.printed.data,
              "Display Name,Name,Status\n"
              "Print Spooler,Spooler,4\n"
              "\"Plug, \"\"Play\"\"\",PlugPlay,1\n");
    // A success says nothing on standard error unless asked to.
    EXPECT_EQ(services.printed.notes, "");
    EXPECT_EQ(run({"-v", "--format", "csv", "call", "$getservicelist"}).printed.notes,
              "ludra-host: $getservicelist gave 0; parameter 1 holds 2 rows\n");

    const CommandRun processes =
        run({"--format=csv", "--list=1", "call", "$getprocesslist", "--threads"});
    EXPECT_EQ(processes.status, kDone);
    // Only the heading is compared, up to the first line end. The last two columns, ThreadID and
    // BasePriority, are those that --threads brings.
    EXPECT_EQ(processes.printed.data.substr(0, processes.printed.data.find('\n')),
              "szExeFile,ProcessID,CntThreads,ParentProcessID,PriClassbase,PriorityClass,"
              "ThreadID,BasePriority");
}

TEST_F(LudraHostCommand, CsvOfACallWithoutAListIsItsResultAsATable) {
    // A function without a list still gives a proper CSV table: one column named "result" and one
    // row. For 255 that row is ff.
    const CommandRun hex = run({"--format", "csv", "call", "$dectohex", "255"});
    EXPECT_EQ(hex.status, kDone);
    EXPECT_EQ(hex.printed.data, "result\nff\n");
    EXPECT_EQ(hex.printed.notes, "");
    EXPECT_EQ(run({"--verbose", "--format", "csv", "call", "$dectohex", "255"}).printed.notes,
              "ludra-host: $dectohex gave ff\n");
}

TEST_F(LudraHostCommand, QuietPrintsTheDataAloneAndABareResult) {
    struct Case {
        std::vector<std::string> args;
        std::string data;
    };
    // The table form pads each column to its widest cell or heading: "Print Spooler" makes the
    // first 13 wide and "PlugPlay" the second 8, with two spaces between columns. Text is set to
    // the left and numbers to the right, so 4 stands under the last letter of Status. Quiet drops
    // the label before a single result but keeps the CSV heading, which is part of the format.
    const std::vector<Case> cases = {
        {{"-q", "call", "$dectohex", "255"}, "ff\n"},
        {{"-q", "call", "hextodec", "ff"}, "255\n"},
        {{"-q", "call", "getservicelist"},
         "Display Name   Name      Status\n"
         "-------------  --------  ------\n"
         "Print Spooler  Spooler        4\n"
         "Plug, \"Play\"   PlugPlay       1\n"},
        {{"-q", "--format", "csv", "call", "dectohex", "255"}, "result\nff\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandRun shown = run(c.args);
        EXPECT_EQ(shown.status, kDone);
        EXPECT_EQ(shown.printed.data, c.data);
        EXPECT_EQ(shown.printed.notes, "");
    }
    // Without -q the table form names what it shows.
    EXPECT_EQ(run({"call", "$dectohex", "255"}).printed.data, "Result: ff\n");
}

TEST_F(LudraHostCommand, ReportsAreTheLibrarysLinesAndStrictGivesThemAStatus) {
    // This process can be listed but not opened. The failure reaches the tool as a report from the
    // library, with error 5 being ERROR_ACCESS_DENIED.
    fakewin::addProcess(4002, u"locked.exe").access.openError = ERROR_ACCESS_DENIED;
    const std::string report =
        "ludra-host: LUDRA.dll reported error 5: OpenProcess/ Access is denied.\n";
    // The same report must appear in all three runs. Quiet does not hide it, since it comes from
    // the library and not from the tool, and --strict changes the exit status only: the list is
    // still printed, with locked.exe in it.
    for (const auto& [args, status] : std::vector<std::pair<std::vector<std::string>, int>>{
             {{"call", "$getprocesslist"}, kDone},
             {{"-q", "--format", "csv", "call", "getprocesslist"}, kDone},
             {{"--strict", "call", "$getprocesslist"}, kStrictFailed},
         }) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CommandRun listed = run(args);
        EXPECT_EQ(listed.status, status);
        EXPECT_EQ(listed.printed.notes, report);
        EXPECT_NE(listed.printed.data.find("locked.exe"), std::string::npos);
    }
    // No report, no status of its own.
    EXPECT_EQ(run({"--strict", "call", "$dectohex", "1"}).status, kDone);
}

TEST_F(LudraHostCommand, EachCatalogueTableIsOneCsvTable) {
    // Each text is only the beginning of its table, so later rows can change without touching this
    // test. In the constants table the value column repeats the second field of the constant's own
    // text: "ParamError:-1:..." gives -1.
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"library", "name,constantPrefix\nLudra,kLud\n"},
        {"constants",
         "number,name,value,text\n20000,ParamError,-1,ParamError:-1:ParamError:Incorrect number "
         "of parameters passed\n"},
        {"functions", "id,name,resultType,flags,extendedFlags,help\n1000,$dectohex,character,0,0,"},
        {"parameters", "function,position,type,flags,extendedFlags,text\n$dectohex,1,integer,0,0,"},
    };
    for (const auto& [table, start] : tables) {
        const CommandRun shown = run({"--format", "csv", "catalogue", table});
        EXPECT_EQ(shown.status, kDone);
        EXPECT_EQ(shown.printed.data.substr(0, start.size()), start) << table;
        EXPECT_EQ(shown.printed.notes, "");
    }
    const CommandRun parameters = run({"--format", "csv", "catalogue", "parameters"});
    // The line end at the start of the searched text ties the match to the beginning of a row. The
    // flags are printed in decimal here as well.
    EXPECT_NE(parameters.printed.data.find("\n$getprocesslist,1,list,2097152,0,"),
              std::string::npos);
}

TEST_F(LudraHostCommand, JsonNumbersAreNumbersAndItsKeysAreNames) {
    const CommandRun catalogue = run({"--format", "json", "catalogue"});
    const std::string& json = catalogue.printed.data;
    // The first check wants a bare decimal number. The three after it rule out other shapes
    // anywhere in the document: a hexadecimal text, a zero in quotes, and a key in which "flags"
    // is a separate word after a space.
    EXPECT_NE(json.find("\"flags\": 2097152, \"extendedFlags\": 0"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"0x"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"0\""), std::string::npos) << json;
    EXPECT_EQ(json.find(" flags"), std::string::npos) << json;

    const CommandRun call = run({"--format", "json", "call", "$getservicelist"});
    // The service status 4 and the function's result 0 are bare numbers, while names are quoted.
    // Keys within a row are the list's own column headings, spaces included.
    const std::string start =
        "{\n  \"function\": \"$getservicelist\",\n  \"result\": 0,\n  \"lists\": [\n"
        "    {\"parameter\": 1, \"columns\": [\"Display Name\", \"Name\", \"Status\"], "
        "\"rows\": [\n"
        "      {\"Display Name\": \"Print Spooler\", \"Name\": \"Spooler\", \"Status\": 4},\n";
    EXPECT_EQ(call.printed.data.substr(0, start.size()), start);
    EXPECT_EQ(call.printed.notes, "");
    const CommandRun hex = run({"--format", "json", "call", "$dectohex", "-1"});
    // $dectohex answers with a text, so its result is quoted even where it could look like a
    // number. The argument -1 is widened with its sign to 64 bits, hence sixteen f's. A function
    // without lists still has the "lists" key, with an empty array.
    EXPECT_EQ(hex.printed.data,
              "{\n  \"function\": \"$dectohex\",\n  \"result\": \"ffffffffffffffff\",\n"
              "  \"lists\": []\n}\n");
}

// A script with an unset variable, a typo or a number too big must not get a
// believable answer: the call is refused with one line naming the
// parameter, nothing goes to standard output and nothing is sent.
TEST_F(LudraHostCommand, AnArgumentNotOfItsParametersTypeIsRefusedAndNothingIsSent) {
    const std::string integer = "a 32-bit integer in decimal (-2147483648 to 2147483647)";
    const std::string unchecked = " (--unchecked sends it as given)";
    // The numbers probe the edges of 32 bits. 4294967296 is 2 to the power 32 and would become 0
    // if its upper bits were dropped, and -2147483649 is one below the smallest value and would
    // wrap to 2147483647. The number of 23 digits does not fit in 64 bits either. Words are
    // matched to parameters after skipping the list: "yes" for $getprocesslist lands on parameter
    // 2, and "extra" for $getservicelist finds no place at all.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-q", "call", "dectohex", "abc"},
         "parameter 1 of $dectohex takes " + integer + ", not 'abc'" + unchecked},
        {{"call", "dectohex", "4294967296"},
         "parameter 1 of $dectohex takes " + integer + ", not '4294967296'" + unchecked},
        {{"call", "dectohex", "-2147483649"},
         "parameter 1 of $dectohex takes " + integer + ", not '-2147483649'" + unchecked},
        {{"call", "dectohex", "99999999999999999999999"},
         "parameter 1 of $dectohex takes " + integer + ", not '99999999999999999999999'" +
             unchecked},
        {{"-q", "call", "dectohex"},
         "parameter 1 of $dectohex is required: " + integer + unchecked},
        {{"call", "hextodec"}, "parameter 1 of $hextodec is required: a text" + unchecked},
        {{"-q", "--strict", "call", "getprocessdetails", "abc"},
         "parameter 2 (processId) of $getprocessdetails takes " + integer + ", not 'abc'" +
             unchecked},
        {{"call", "getprocessdetails", ""},
         "parameter 2 (processId) of $getprocessdetails takes " + integer + ", not ''" + unchecked},
        {{"call", "getprocessdetails", "4294967296"},
         "parameter 2 (processId) of $getprocessdetails takes " + integer + ", not '4294967296'" +
             unchecked},
        {{"call", "getprocesslist", "yes"},
         "parameter 2 (bListModules) of $getprocesslist takes a boolean (true or false in any "
         "case, 1 or 0), not 'yes'" +
             unchecked},
        {{"call", "hextodec", "ff", "1"},
         "$hextodec has no parameter for the argument '1' (it declares 1 parameter)" + unchecked},
        {{"--format", "csv", "call", "getservicelist", "extra"},
         "$getservicelist has no parameter for the argument 'extra' (it declares 1 parameter)" +
             unchecked},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CommandRun refused = run(args);
        // Refusal has its own exit status, which neither --strict nor -q alters, and quiet does
        // not suppress the line that explains it.
        EXPECT_EQ(refused.status, kBadUsage);
        EXPECT_EQ(refused.printed.notes, "ludra-host: " + error + "\n");
        EXPECT_EQ(refused.printed.data, "");
        EXPECT_EQ(callsSent, 0);
    }
}

TEST_F(LudraHostCommand, ArgumentsOfTheirTypeAreSentAsTheyRead) {
    // These sit at the limits that are still accepted. 2147483647 gives 7fffffff, while
    // -2147483648 is widened with its sign and gives ffffffff80000000. A leading plus is allowed,
    // so +16 gives 10.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-q", "call", "dectohex", "2147483647"}, "7fffffff\n"},
        {{"-q", "call", "dectohex", "-2147483648"}, "ffffffff80000000\n"},
        {{"-q", "call", "dectohex", "+16"}, "10\n"},
        {{"-q", "call", "hextodec", ""}, "0\n"},  // any text, the empty one too
    };
    for (const auto& [args, data] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CommandRun shown = run(args);
        EXPECT_EQ(shown.status, kDone);
        EXPECT_EQ(shown.printed.data, data);
        // Exactly one call: the arguments are checked without a trial call, and a function that
        // acts on the machine would otherwise act twice.
        EXPECT_EQ(callsSent, 1);
    }
    // PowerShell passes $true as "True".
    for (const char* flag : {"True", "TRUE", "1"}) {
        // The words fill parameters 2 and 3, the booleans for modules and threads. "0" leaves the
        // modules out and the flag turns the threads on, so the heading must equal the one that
        // --threads gives.
        const CommandRun listed = run({"--format", "csv", "call", "getprocesslist", "0", flag});
        EXPECT_EQ(listed.status, kDone) << flag;
        EXPECT_EQ(listed.printed.data.substr(0, listed.printed.data.find('\n')),
                  "szExeFile,ProcessID,CntThreads,ParentProcessID,PriClassbase,PriorityClass,"
                  "ThreadID,BasePriority")
            << flag;
    }
}

TEST_F(LudraHostCommand, UncheckedSendsWhatTheLibraryWouldRefuseWithANote) {
    // With --unchecked the missing argument is no longer refused. The call goes out with no
    // arguments, and the note states the count expected and the count sent.
    const CommandRun hex = run({"--unchecked", "call", "$dectohex"});
    EXPECT_EQ(hex.status, kDone);
    EXPECT_EQ(hex.printed.data, "Result: \n");  // the library's answer: empty text
    EXPECT_EQ(hex.printed.notes, "ludra-host: $dectohex expects 1 parameter; sent 0 as given\n");
    // Optional parameters left out are not worth a note.
    EXPECT_EQ(run({"--unchecked", "call", "$getprocesslist"}).printed.notes, "");

    // An argument beyond the declared parameters has no type to follow, so its look decides: "1"
    // goes as an integer here, and "extra" goes as a text in the listing test below. The result -1
    // is still kDone, because $hextodec's results are values and not statuses.
    const CommandRun extra = run({"--unchecked", "call", "hextodec", "ff", "1"});
    EXPECT_EQ(extra.status, kDone);
    EXPECT_EQ(extra.printed.data, "Result: -1\n");
    EXPECT_EQ(extra.printed.notes,
              "ludra-host: $hextodec declares no parameter 2; sent '1' as an integer\n");
    const CommandRun text = run({"--unchecked", "call", "dectohex", "ff"});
    EXPECT_EQ(text.status, kDone);
    EXPECT_EQ(text.printed.notes,
              "ludra-host: argument 'ff' is not an integer (parameter 1 of $dectohex); sent as a "
              "text\n");
    // Quiet hides the note, unless --strict makes it a failure.
    EXPECT_EQ(run({"-q", "--unchecked", "call", "dectohex", "ff"}).printed.notes, "");
    // --strict turns the note into a failure and also brings it back in spite of -q, since a
    // failing status without a reason would be hard to trace. The data is printed all the same.
    const CommandRun strict = run({"-q", "--strict", "--unchecked", "call", "dectohex", "ff"});
    EXPECT_EQ(strict.status, kStrictFailed);
    EXPECT_EQ(strict.printed.notes, text.printed.notes);
    EXPECT_EQ(strict.printed.data, "0\n");
}

// A listing's negative status is a failure in every format; CSV then prints
// nothing, so that no reader takes a table for the listing.
TEST_F(LudraHostCommand, AFailedListingFailsWithItsStatusNamed) {
    // The text is put together from the catalogue: the prefix kLud and the constant's name
    // ParamError give kLudParamError, and the words in brackets are the last field of the
    // constant's text. The status -1 selects the constant.
    const std::string wrongCount =
        "ludra-host: $getservicelist failed: status -1, kLudParamError (Incorrect number of "
        "parameters passed)\n";
    const CommandRun csv =
        run({"--strict", "--format", "csv", "--unchecked", "call", "getservicelist", "extra"});
    // The run is strict and has a note as well, which alone would give kStrictFailed. The failed
    // listing takes precedence, so a script sees the more specific status.
    EXPECT_EQ(csv.status, kListingFailed);
    EXPECT_EQ(csv.printed.data, "");
    EXPECT_EQ(csv.printed.notes,
              "ludra-host: $getservicelist declares no parameter 2; sent 'extra' as a text\n" +
                  wrongCount);

    const CommandRun json =
        run({"-q", "--format", "json", "--unchecked", "call", "getservicelist", "extra"});
    EXPECT_EQ(json.status, kListingFailed);
    // Quiet without --strict hides the note about the undeclared parameter, but the line naming
    // the failure stays.
    EXPECT_EQ(json.printed.notes, wrongCount);
    // The shape of a successful one: the list, its columns (none here: the
    // library left it alone) and no rows.
    EXPECT_EQ(json.printed.data,
              "{\n  \"function\": \"$getservicelist\",\n  \"result\": -1,\n  \"lists\": [\n"
              "    {\"parameter\": 1, \"columns\": [], \"rows\": []}\n  ]\n}\n");

    // The services cannot be listed: -2, and the list (cleared) in JSON.
    fakewin::failCall(fakewin::Call::OpenSCManager, ERROR_ACCESS_DENIED);
    const CommandRun failed = run({"--format", "json", "call", "getservicelist"});
    EXPECT_EQ(failed.status, kListingFailed);
    // Searched for and not compared whole, so that other lines, such as a report from the library,
    // may stand beside it.
    EXPECT_NE(failed.printed.notes.find("ludra-host: $getservicelist failed: status -2, "
                                        "kLudErrorGettingProcList (Some error getting process "
                                        "list)\n"),
              std::string::npos)
        << failed.printed.notes;
    EXPECT_NE(failed.printed.data.find("\"result\": -2,"), std::string::npos);
    EXPECT_NE(failed.printed.data.find("\"columns\": [\"Display Name\", \"Name\", \"Status\"], "
                                       "\"rows\": []"),
              std::string::npos)
        << failed.printed.data;
    fakewin::resetFaults();
    // A text function's answer is no status.
    EXPECT_EQ(run({"call", "dectohex", "-1"}).status, kDone);
}

// A function answering statuses fails on a negative one in every format, with
// its own exit status and the constant named; the number stays on standard
// output for the scripts that read it. $hextodec's negative results are
// values.
TEST_F(LudraHostCommand, ANegativeStatusOfAnActionIsAFailure) {
    fakewin::addProcess(4100, u"csrss.exe");
    // Marks the process as critical, for which $endprocess answers -10 in the last run of this
    // test and not the -7 of a process that does not exist.
    fakewin::detailsOf(4100).critical = true;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string data;
        std::string notes;
    };
    const std::string noProcess =
        "ludra-host: $endprocess failed: status -7, kLudNoSuchProcess (No process with that id "
        "(and creation time) runs)\n";
    const std::string noService =
        "ludra-host: $controlservice failed: status -8, kLudNoSuchService (No service of that "
        "name is installed)\n";
    // No process 99999 and no service NoSuch were added, so the calls fail by themselves. The
    // constant's name is added to the data only in the labelled table form; quiet, CSV and JSON
    // keep the bare number. The "jump" case shows that kActionFailed also outranks --strict. For
    // $hextodec, ffffffff reads as the 32-bit value -1 and "-ff" as -255, both ordinary results.
    const std::vector<Case> cases = {
        {{"call", "endprocess", "99999"},
         kActionFailed,
         "Result: -7 (kLudNoSuchProcess)\n",
         noProcess},
        {{"-q", "call", "endprocess", "99999"}, kActionFailed, "-7\n", noProcess},
        {{"--format", "csv", "call", "endprocess", "99999"},
         kActionFailed,
         "result\n-7\n",
         noProcess},
        {{"--format", "json", "call", "endprocess", "99999"},
         kActionFailed,
         "{\n  \"function\": \"$endprocess\",\n  \"result\": -7,\n  \"lists\": []\n}\n",
         noProcess},
        {{"-q", "call", "controlservice", "NoSuch", "stop"}, kActionFailed, "-8\n", noService},
        {{"-q", "--strict", "call", "controlservice", "Spooler", "jump"},
         kActionFailed,
         "-6\n",
         "ludra-host: $controlservice failed: status -6, kLudArgumentOutOfRange (An argument is "
         "outside the values the function accepts)\n"},
        {{"call", "hextodec", "ffffffff"}, kDone, "Result: -1\n", ""},
        {{"-q", "--strict", "call", "hextodec", "--", "-ff"}, kDone, "-255\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandRun shown = run(c.args);
        EXPECT_EQ(shown.status, c.status);
        EXPECT_EQ(shown.printed.data, c.data);
        EXPECT_EQ(shown.printed.notes, c.notes);
    }
    const CommandRun refused = run({"call", "endprocess", "4100"});
    EXPECT_EQ(refused.status, kActionFailed);
    EXPECT_EQ(refused.printed.data, "Result: -10 (kLudRefusedByLibrary)\n");
}

// The rule is read from the catalogue's words: an integer function's result
// is a status unless its help calls it a value and says nothing of a
// status, so that a function added later is judged without a change.
TEST(LudraHostStatusRule, AnIntegerFunctionAnswersStatusesUnlessItsHelpCallsItAValue) {
    // Builds a function from the three things the rule looks at: the result type, the help text
    // and whether a list is among the parameters. No library or machine is involved, which is why
    // this test does without the fixture.
    auto function = [](std::int32_t resultType, std::u32string help, bool listing) {
        OfferedFunction f;
        f.resultType = resultType;
        f.help = std::move(help);
        if (listing) f.params.push_back({U"List:", refhost::contract::kTypeList, 0, 0});
        return f;
    };
    constexpr auto kInteger = refhost::contract::kTypeInteger;
    // The help contains "value" and no "status", so the result is a value. The next help has
    // neither word and falls to the default, a status, so that an unclear description errs towards
    // reporting a failure.
    EXPECT_FALSE(function(kInteger, U"$h(string) Returns the decimal integer value of it.", false)
                     .answersStatus());
    EXPECT_TRUE(
        function(kInteger, U"$e(integer) Ends it; returns how many ended.", false).answersStatus());
    // Both words occur, and "status" wins: such a function can fail, and its negative results must
    // be noticed.
    EXPECT_TRUE(function(kInteger, U"$p() Returns the value before, or a negative status", false)
                    .answersStatus());
    // "values" is not the word "value": the match is on whole words, so this help does not exempt
    // the function.
    EXPECT_TRUE(function(kInteger, U"$v() Returns the values it read", false).answersStatus());
    // The result type is looked at as well as the help: a text result is not a status even when
    // its help says "status".
    EXPECT_FALSE(function(refhost::contract::kTypeCharacter, U"$t() Returns a status text", false)
                     .answersStatus());
    // A listing fails on a negative status by its own rule.
    EXPECT_FALSE(function(kInteger, U"$l(list) Returns a list", true).answersStatus());
    EXPECT_TRUE(function(kInteger, U"$l(list) Returns a list", true).isListing());
}

// A host text holds 255 characters: a longer argument arrives cut, which a
// note says, and --strict fails on.
TEST_F(LudraHostCommand, ATextCutToTheHostsCharactersIsNoted) {
    const std::string name(300, 'a');
    const std::string note =
        "ludra-host: parameter 1 (serviceName) of $controlservice was given 300 characters; a "
        "host text holds 255, so the library was given the first 255\n";
    const CommandRun plain = run({"call", "controlservice", name, "stop"});
    // Only the beginning is compared, because the command goes on to fail: no service has this
    // name, and that failure adds its own line after the note.
    EXPECT_EQ(plain.printed.notes.substr(0, note.size()), note);
    // $getservicedetails suits the strict check because an unknown service name does not make it
    // fail, as the next line shows. The cut is then the only thing that can change the status.
    EXPECT_EQ(run({"--strict", "call", "getservicedetails", name}).status, kStrictFailed);
    // The boundary: 255 characters fit exactly, so nothing is cut and --strict finds nothing to
    // fail on.
    EXPECT_EQ(run({"--strict", "call", "getservicedetails", std::string(255, 'a')}).status, kDone);
    const CommandRun quiet = run({"-q", "call", "getservicedetails", name});
    EXPECT_EQ(quiet.status, kDone);
    EXPECT_EQ(quiet.printed.notes, "");
}

TEST_F(LudraHostCommand, StrictFailsOnTheToolsOwnNotes) {
    // The entry that answers nothing makes the tool print a warning of its own. With --strict that
    // warning decides the status, and without it the same command ends in kDone.
    const CommandRun warned = run({"--strict", "catalogue", "library"}, &answersNothing);
    EXPECT_EQ(warned.status, kStrictFailed);
    EXPECT_NE(warned.printed.notes.find("warning:"), std::string::npos);
    EXPECT_EQ(run({"catalogue", "library"}, &answersNothing).status, kDone);
}

// --columns picks and orders the columns of the list in every format.
TEST_F(LudraHostCommand, ColumnsPicksAndOrdersTheColumnsInEveryFormat) {
    // Names are matched without regard to case, but the heading keeps the library's spelling:
    // "name" is printed as Name. The order given is the order printed, so Status comes first
    // although the list holds it last. The catalogue's tables follow the same rule, with name
    // before id.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--format", "csv", "--columns", "Status,name", "call", "getservicelist"},
         "Status,Name\n4,Spooler\n1,PlugPlay\n"},
        {{"-q", "--columns", "Name", "call", "getservicelist"},
         "Name\n--------\nSpooler\nPlugPlay\n"},
        {{"-q", "--format", "json", "--columns", "Name", "call", "getservicelist"},
         "{\n  \"function\": \"$getservicelist\",\n  \"result\": 0,\n  \"lists\": [\n"
         "    {\"parameter\": 1, \"columns\": [\"Name\"], \"rows\": [\n"
         "      {\"Name\": \"Spooler\"},\n      {\"Name\": \"PlugPlay\"}\n    ]}\n  ]\n}\n"},
        {{"--format", "csv", "--columns", "name,id", "catalogue", "functions"},
         "name,id\n$dectohex,1000\n"},
    };
    for (const auto& [args, data] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CommandRun shown = run(args);
        EXPECT_EQ(shown.status, kDone);
        // Compared up to the expected length only, because the table of functions goes on after
        // its first row.
        EXPECT_EQ(shown.printed.data.substr(0, data.size()), data);
        EXPECT_EQ(shown.printed.notes, "");
    }
    // "Name,name" counts as a repetition because case is ignored, and the message gives the
    // column's own spelling. "result" is refused for $dectohex: it is the heading CSV gives a
    // single result and not a column of a list.
    for (const auto& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--columns", "Name,Nope", "call", "getservicelist"},
              "--columns: no column 'Nope' (the columns: Display Name, Name, Status)"},
             {{"--columns", "Name,name", "call", "getservicelist"},
              "--columns: the column 'Name' is named twice"},
             {{"--columns", "result", "call", "dectohex", "1"},
              "--columns picks columns of a list, and $dectohex changed none"},
         }) {
        const CommandRun refused = run(args);
        EXPECT_EQ(refused.status, kBadUsage);
        EXPECT_EQ(refused.printed.notes, "ludra-host: " + error + "\n");
        EXPECT_EQ(refused.printed.data, "");
    }
}

TEST_F(LudraHostCommand, TheConstantsShowTheirNameAndValue) {
    const CommandRun shown = run({"catalogue", "constants"});
    const std::string start =
        "number  name                  value  text\n"
        "------  --------------------  -----  ";
    EXPECT_EQ(shown.printed.data.substr(0, start.size()), start);
    // Numbers are set to the right, so 20001 has one space before it under the six letters of
    // "number", and -2 is padded to the five of "value". The name stands without the kLud prefix
    // that the failure messages add.
    EXPECT_NE(shown.printed.data.find("\n 20001  ErrorGettingProcList     -2  "
                                      "ErrorGettingProcList:-2:Some error getting process list\n"),
              std::string::npos)
        << shown.printed.data;
}

TEST_F(LudraHostCommand, WrongCallsAreRefusedWithOneLine) {
    const CommandRun unknown = run({"call", "$nosuch"});
    EXPECT_EQ(unknown.status, kBadUsage);
    // A position of 0 means that the note begins with this text. The rest of the offered functions
    // is left open, so adding one does not break the test.
    EXPECT_EQ(unknown.printed.notes.find("ludra-host: unknown function '$nosuch' (the library "
                                         "offers $dectohex, "),
              0u);
    // The word arrived with its dollar sign, so no shell replaced it, and the hint about quoting
    // would mislead.
    EXPECT_EQ(unknown.printed.notes.find("quote"), std::string::npos);
    // What is left when a shell took "$dectohex" for a variable: nothing,
    // or the first argument where the name was.
    for (const char* eaten : {"", "255"}) {
        // The first round passes an empty name and the second a number where the name belongs.
        // Both are unknown functions, and both get the advice to quote the name.
        const CommandRun shown = run({"call", eaten, "255"});
        EXPECT_EQ(shown.status, kBadUsage);
        EXPECT_NE(shown.printed.notes.find("quote it, as in call '$dectohex' 255"),
                  std::string::npos)
            << shown.printed.notes;
    }
    // --list must name a parameter that is a list. Parameter 2 of $getprocesslist is the boolean
    // bListModules, so the request is refused and no data is printed.
    const CommandRun notAList = run({"--list", "2", "call", "$getprocesslist"});
    EXPECT_EQ(notAList.status, kBadUsage);
    EXPECT_EQ(notAList.printed.notes, "ludra-host: parameter 2 of $getprocesslist is not a list\n");
    EXPECT_EQ(notAList.printed.data, "");
}

TEST_F(LudraHostCommand, ALibraryThatAnswersNoCatalogueMessageIsWarnedAbout) {
    const CommandRun shown = run({"catalogue", "functions"}, &answersNothing);
    // The empty catalogue is a warning and not an error, so the status is kDone unless --strict is
    // given.
    EXPECT_EQ(shown.status, kDone);
    EXPECT_EQ(shown.printed.notes,
              "ludra-host: warning: LUDRA.dll answered none of the catalogue messages (no name, "
              "constants prefix, constants or functions); is it a LUDRA.dll?\n");
    // The counter-check with the real library, which answers the catalogue messages: the warning
    // must not appear there.
    EXPECT_EQ(run({"catalogue"}).printed.notes, "");
}

}  // namespace
}  // namespace ludra::tool
