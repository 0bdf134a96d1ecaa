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
#include "fakewin/services/fake_services.h"
#include "tools/ludra-host/command.h"

namespace ludra::tool {
namespace {

struct CommandRun {
    int status = -1;
    Printed printed;
};

class LudraHostCommand : public ::testing::Test {
protected:
    LudraHostCommand() {
        recordModuleHandle(fakewin::kLibraryModule);
        fakewin::resetMachine();
        fakewin::addProcess(4000, u"host, \"quoted\".exe");
        fakewin::addThread(4000, 4001);
        fakewin::serviceManager().services = {
            {u"Print Spooler", u"Spooler", fakewin::kServiceRunning},
            {u"Plug, \"Play\"", u"PlugPlay", fakewin::kServiceStopped}};
    }

    static CommandRun run(const std::vector<std::string>& args,
                          refhost::EntryProcedure entry = &LudraProc) {
        CommandRun done;
        auto parsed = parseCommandLine(args);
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
    EXPECT_EQ(processes.printed.data.substr(0, processes.printed.data.find('\n')),
              "szExeFile,ProcessID,CntThreads,ParentProcessID,PriClassbase,PriorityClass,"
              "ThreadID,BasePriority");
}

TEST_F(LudraHostCommand, CsvOfACallWithoutAListIsItsResultAsATable) {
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
    const std::vector<Case> cases = {
        {{"-q", "call", "$dectohex", "255"}, "ff\n"},
        {{"-q", "call", "hextodec", "ff"}, "255\n"},
        {{"--quiet", "call", "$dectohex"}, "\n"},  // the library's empty text, and no note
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
    fakewin::addProcess(4002, u"locked.exe").access.openError = ERROR_ACCESS_DENIED;
    const std::string report =
        "ludra-host: LUDRA.dll reported error 5: OpenProcess/ Access is denied.\n";
    for (const auto& [args, status] : std::vector<std::pair<std::vector<std::string>, int>>{
             {{"call", "$getprocesslist"}, kDone},
             {{"-q", "--format", "csv", "call", "getprocesslist"}, kDone},
             {{"--strict", "call", "$getprocesslist"}, kLibraryReported},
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
    EXPECT_NE(parameters.printed.data.find("\n$getprocesslist,1,list,2097152,0,"),
              std::string::npos);
}

TEST_F(LudraHostCommand, JsonNumbersAreNumbersAndItsKeysAreNames) {
    const CommandRun catalogue = run({"--format", "json", "catalogue"});
    const std::string& json = catalogue.printed.data;
    EXPECT_NE(json.find("\"flags\": 2097152, \"extendedFlags\": 0"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"0x"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"0\""), std::string::npos) << json;
    EXPECT_EQ(json.find(" flags"), std::string::npos) << json;

    const CommandRun call = run({"--format", "json", "call", "$getservicelist"});
    const std::string start =
        "{\n  \"function\": \"$getservicelist\",\n  \"result\": 0,\n  \"lists\": [\n"
        "    {\"parameter\": 1, \"rows\": [\n"
        "      {\"Display Name\": \"Print Spooler\", \"Name\": \"Spooler\", \"Status\": 4},\n";
    EXPECT_EQ(call.printed.data.substr(0, start.size()), start);
    EXPECT_EQ(call.printed.notes, "");
    const CommandRun hex = run({"--format", "json", "call", "$dectohex", "-1"});
    EXPECT_EQ(hex.printed.data,
              "{\n  \"function\": \"$dectohex\",\n  \"result\": \"ffffffffffffffff\",\n"
              "  \"lists\": []\n}\n");
}

TEST_F(LudraHostCommand, ACallTheLibraryWouldRefuseIsSentAndNoted) {
    const CommandRun hex = run({"call", "$dectohex"});
    EXPECT_EQ(hex.status, kDone);
    EXPECT_EQ(hex.printed.data, "Result: \n");  // the library's answer: empty text
    EXPECT_EQ(hex.printed.notes, "ludra-host: $dectohex expects 1 parameter; sent 0 as given\n");
    // Optional parameters left out are not worth a note.
    EXPECT_EQ(run({"call", "$getprocesslist"}).printed.notes, "");

    const CommandRun extra = run({"call", "hextodec", "ff", "1"});
    EXPECT_EQ(extra.status, kDone);
    EXPECT_EQ(extra.printed.data, "Result: -1\n");
    EXPECT_EQ(extra.printed.notes,
              "ludra-host: $hextodec declares no parameter 2; sent '1' as an integer\n");
    const CommandRun text = run({"call", "dectohex", "ff"});
    EXPECT_EQ(text.status, kDone);
    EXPECT_EQ(text.printed.notes,
              "ludra-host: argument 'ff' is not an integer (parameter 1 of $dectohex); sent as a "
              "text\n");
}

TEST_F(LudraHostCommand, TheConstantsShowTheirNameAndValue) {
    const CommandRun shown = run({"catalogue", "constants"});
    const std::string start =
        "number  name                  value  text\n"
        "------  --------------------  -----  ";
    EXPECT_EQ(shown.printed.data.substr(0, start.size()), start);
    EXPECT_NE(shown.printed.data.find("\n 20001  ErrorGettingProcList     -2  "
                                      "ErrorGettingProcList:-2:Some error getting process list\n"),
              std::string::npos)
        << shown.printed.data;
}

TEST_F(LudraHostCommand, WrongCallsAreRefusedWithOneLine) {
    const CommandRun unknown = run({"call", "$nosuch"});
    EXPECT_EQ(unknown.status, kBadUsage);
    EXPECT_EQ(unknown.printed.notes.find("ludra-host: unknown function '$nosuch' (the library "
                                         "offers $dectohex, "),
              0u);
    EXPECT_EQ(unknown.printed.notes.find("quote"), std::string::npos);
    // What is left when a shell took "$dectohex" for a variable: nothing,
    // or the first argument where the name was.
    for (const char* eaten : {"", "255"}) {
        const CommandRun shown = run({"call", eaten, "255"});
        EXPECT_EQ(shown.status, kBadUsage);
        EXPECT_NE(shown.printed.notes.find("quote it, as in call '$dectohex' 255"),
                  std::string::npos)
            << shown.printed.notes;
    }
    const CommandRun notAList = run({"--list", "2", "call", "$getprocesslist"});
    EXPECT_EQ(notAList.status, kBadUsage);
    EXPECT_EQ(notAList.printed.notes, "ludra-host: parameter 2 of $getprocesslist is not a list\n");
    EXPECT_EQ(notAList.printed.data, "");
}

std::int64_t answersNothing(void*, std::uint32_t, std::uint64_t, std::int64_t, CallInfo*) {
    return 0;
}

TEST_F(LudraHostCommand, ALibraryThatAnswersNoCatalogueMessageIsWarnedAbout) {
    const CommandRun shown = run({"catalogue", "functions"}, &answersNothing);
    EXPECT_EQ(shown.status, kDone);
    EXPECT_EQ(shown.printed.notes,
              "ludra-host: warning: LUDRA.dll answered none of the catalogue messages (no name, "
              "constants prefix, constants or functions); is it a LUDRA.dll?\n");
    EXPECT_EQ(run({"catalogue"}).printed.notes, "");
}

}  // namespace
}  // namespace ludra::tool
