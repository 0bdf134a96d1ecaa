// Cases of the catalogue replies, compiled into the native tests (the fake
// Windows serving strings.rc) and into the Windows tests (the real LUDRA.dll
// under Wine, serving its own resources). The file that includes this defines
// ludra::testing::catalogueEntryProcedure(): the entry procedure of a library
// whose string table is ready to load.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"

namespace ludra::testing {

refhost::EntryProcedure catalogueEntryProcedure();

namespace catalogue_cases {

using refhost::Cell;
using refhost::ColumnInfo;
using refhost::Fault;
using refhost::FaultWhen;
using refhost::ListSnapshot;
using refhost::NestedList;
using Rows = std::vector<std::vector<std::string>>;

inline const Rows kConstantRows = {
    {"20000", "ParamError:-1:ParamError:Incorrect number of parameters passed"},
    {"20001", "ErrorGettingProcList:-2:Some error getting process list"},
    {"20002", "InvalidPointSize:-3:InvalidPointSize:Point size must be greater than zero"},
    {"20003", "PrintManagerError:-4:PrintManagerError:Error returned from print manager"},
    {"20004",
     "InvalidExtraPoints:-5:InvalidExtraPoints:Extra points must be between zero and "
     "seventy two inclusive"},
    {"20005",
     "ArgumentOutOfRange:-6:ArgumentOutOfRange:An argument is outside the values the function "
     "accepts"},
    {"20006", "NoSuchProcess:-7:NoSuchProcess:No process with that id (and creation time) runs"},
    {"20007", "NoSuchService:-8:NoSuchService:No service of that name is installed"},
    {"20008", "AccessDenied:-9:AccessDenied:Windows denied the access the function needs"},
    {"20009",
     "RefusedByLibrary:-10:RefusedByLibrary:Refused: acting on it could stop Windows or the host"},
    {"20010", "TimedOut:-11:TimedOut:The wait for the state asked for ran out"},
    {"20011", "WindowsError:-12:WindowsError:Windows failed the request (reported)"},
};

inline const Rows kFunctionRows = {
    {"1000",
     "$dectohex:$dectohex(integer) Returns the hexadecimal string value of a given integer.", "21",
     "0", "0", "<list 1 x 4>"},
    {"1001",
     "$hextodec:$hextodec(string) Returns the decimal integer value of a given hexadecimal "
     "string.",
     "26", "0", "0", "<list 1 x 4>"},
    {"1002",
     "$getprocesslist:$getprocesslist(list, [bool bListModules, bool bListThreads]) Returns a "
     "list of running processes. bListMoules=ktrue: Process modules will be listed, "
     "bListThreads=kTrue: Process threads will be listed",
     "26", "0", "0", "<list 3 x 4>"},
    {"1003",
     "$getservicelist:$getservicelist(list) Returns a list of services installed on a computer",
     "26", "0", "0", "<list 1 x 4>"},
    {"1004",
     "$getosversion:$getosversion() Returns a string containing the OS Version and Build Number "
     "if available",
     "21", "0", "0", "<list 1 x 4>"},
    {"1005",
     "$getprocessdetails:$getprocessdetails(list, [integer processId]) Returns a list of running "
     "processes with image path, command line, user, session, threads, handles, memory (KB), CPU "
     "times (ms) and creation time. processId<>0: only that process",
     "26", "0", "0", "<list 2 x 4>"},
    {"1006",
     "$getservicedetails:$getservicedetails(list, [string serviceName]) Returns a list of the "
     "services with their process, type, start type, binary path, account and description; "
     "serviceName: only the service of that name",
     "26", "0", "0", "<list 2 x 4>"},
    {"1007",
     "$getsysteminfo:$getsysteminfo(list) Returns a list with one row: computer name, OS name, "
     "version and build, architecture, processor count, memory, boot time and uptime",
     "26", "0", "0", "<list 1 x 4>"},
    {"1008",
     "$getprocessusage:$getprocessusage(list, [integer intervalMs, integer processId]) "
     "Returns the CPU use (10000: the whole machine), CPU time (ms), working set and I/O (KB) "
     "of _Total and of each process over intervalMs (10-10000; 0: since the last call)",
     "26", "0", "0", "<list 3 x 4>"},
    {"1009",
     "$endprocess:$endprocess(integer processId, [bool wholeTree], [string creationTime]) Ends a "
     "process and waits until it has ended; returns how many ended. wholeTree=kTrue: also those it "
     "started, leaves first; creationTime: only the process created then",
     "26", "0", "0", "<list 3 x 4>"},
    {"1010",
     "$controlservice:$controlservice(string serviceName, string action, [integer waitMs]) "
     "Starts, stops, pauses, continues or restarts a service and waits for the state; returns "
     "the state reached (1 stopped ... 7 paused) or a negative status",
     "26", "0", "0", "<list 3 x 4>"},
    {"1011",
     "$getvolumes:$getvolumes(list, [bool bNetworkSizes]) Returns a list of the drives and "
     "mounted volumes: root, volume name, label, file system, drive type, ready, sizes (MB), "
     "serial number. bNetworkSizes=kTrue: network drives are sized too",
     "26", "0", "0", "<list 2 x 4>"},
    {"1012",
     "$getconnections:$getconnections(list, [integer processId]) Returns a list of the TCP and "
     "UDP endpoints of IPv4 and IPv6 with protocol, local and remote address and port, state "
     "and owning process. processId<>0: only that process's endpoints",
     "26", "0", "0", "<list 2 x 4>"},
    {"1013",
     "$getnetworkadapters:$getnetworkadapters(list, [integer intervalMs, string name]) Returns a "
     "list of the network interfaces with addresses, gateways, DNS servers, link speeds, byte "
     "counts and KB/s over intervalMs (10-10000; 0: since the last call)",
     "26", "0", "0", "<list 3 x 4>"},
    {"1014",
     "$getprocessorusage:$getprocessorusage(list, [integer intervalMs]) Returns each "
     "processor's busy, user, kernel, interrupt, DPC and idle share (10000: one processor) and "
     "interrupts/s, then _Total (10000: all) over intervalMs (10-10000; 0: since last call)",
     "26", "0", "0", "<list 2 x 4>"},
    {"1015",
     "$getmemoryinfo:$getmemoryinfo(list) Returns a list: _Machine (physical memory, commit "
     "charge and limit, cache, kernel pools in MB; handles, processes, threads), then a row "
     "per page file: its path, its own total, used and peak MB",
     "26", "0", "0", "<list 1 x 4>"},
    {"1016",
     "$setprocesspriority:$setprocesspriority(integer processId, string priority, [string "
     "creationTime]) Sets the priority class (idle, belownormal, normal, abovenormal, high); "
     "returns the class in force (64 idle ... 32768) or a negative status",
     "26", "0", "0", "<list 3 x 4>"},
    {"1017",
     "$suspendprocess:$suspendprocess(integer processId, [bool wholeTree], [string "
     "creationTime]) Suspends a process; returns how many or a negative status. "
     "wholeTree=kTrue: also those it started, parents first; creationTime: only the process "
     "created then",
     "26", "0", "0", "<list 3 x 4>"},
    {"1018",
     "$resumeprocess:$resumeprocess(integer processId, [bool wholeTree], [string "
     "creationTime]) Resumes a suspended process; returns how many or a negative status. "
     "wholeTree=kTrue: also those it started, children first; creationTime: only the one "
     "created then",
     "26", "0", "0", "<list 3 x 4>"},
};

// The parameter list of each function row, in row order. 2097152 is 0x200000,
// the flag of a list the function fills.
inline const std::vector<Rows> kParamRows = {
    {{"Integer:Number to be converted to hex", "26", "0", "0"}},
    {{"String:The hex number to be converted to Integer", "21", "0", "0"}},
    {{"List: The list returned containing process info", "29", "2097152", "0"},
     {"Boolean: Optional, Indicates if process modules are returned", "22", "0", "0"},
     {"Boolean: Optional, Indicates if thread infos are returned", "22", "0", "0"}},
    {{"List: The list returned containing service info", "29", "2097152", "0"}},
    {{"None", "20", "0", "0"}},
    {{"List: The list returned containing process details", "29", "2097152", "0"},
     {"Integer: Optional, the id of the one process to list; 0 lists all", "26", "0", "0"}},
    {{"List: The list returned containing service details", "29", "2097152", "0"},
     {"String: Optional, The name of the one service to be listed", "21", "0", "0"}},
    {{"List: The list returned containing system info", "29", "2097152", "0"}},
    {{"List: The list returned containing CPU, memory and I/O use", "29", "2097152", "0"},
     {"Integer: Optional, the ms to measure over, 10 to 10000; 0 measures since the previous "
      "call without waiting",
      "26", "0", "0"},
     {"Integer: Optional, the id of the one process to list; 0 lists all", "26", "0", "0"}},
    {{"Integer: The id of the process to end", "26", "0", "0"},
     {"Boolean: Optional, Indicates if the processes it started (and theirs) are ended too, leaves "
      "first",
      "22", "0", "0"},
     {"String: Optional, The creation time $getprocessdetails gives; a process created at another "
      "time is not ended",
      "21", "0", "0"}},
    {{"String: The name of the service (not its display name)", "21", "0", "0"},
     {"String: The action: start, stop, pause, continue or restart", "21", "0", "0"},
     {"Integer: Optional, the most milliseconds to wait for the state (20000 if absent, 0 no "
      "wait, at most 120000)",
      "26", "0", "0"}},
    {{"List: The list returned containing drives and volumes", "29", "2097152", "0"},
     {"Boolean: Optional, Indicates if network drives are asked their label and sizes", "22", "0",
      "0"}},
    {{"List: The list returned containing network connections", "29", "2097152", "0"},
     {"Integer: Optional, the id of the one process whose endpoints are listed; 0 lists all", "26",
      "0", "0"}},
    {{"List: The list returned containing network interfaces, their addresses and traffic", "29",
      "2097152", "0"},
     {"Integer: Optional, the ms to measure the rates over, 10 to 10000; 0 measures since the "
      "previous call without waiting",
      "26", "0", "0"},
     {"String: Optional, The name of the one interface to be listed (as Name gives it)", "21", "0",
      "0"}},
    {{"List: The list returned containing each processor's use", "29", "2097152", "0"},
     {"Integer: Optional, the ms to measure over, 10 to 10000; 0 measures since the previous "
      "call without waiting",
      "26", "0", "0"}},
    {{"List: The list returned containing the machine's memory and its page files", "29", "2097152",
      "0"}},
    {{"Integer: The id of the process whose priority class is set", "26", "0", "0"},
     {"String: The priority class: idle, belownormal, normal, abovenormal or high", "21", "0", "0"},
     {"String: Optional, The creation time $getprocessdetails gives; a process created at "
      "another time is not changed",
      "21", "0", "0"}},
    {{"Integer: The id of the process to suspend", "26", "0", "0"},
     {"Boolean: Optional, Indicates if the processes it started (and theirs) are suspended "
      "too, parents first",
      "22", "0", "0"},
     {"String: Optional, The creation time $getprocessdetails gives; a process created at "
      "another time is not suspended",
      "21", "0", "0"}},
    {{"Integer: The id of the process to resume", "26", "0", "0"},
     {"Boolean: Optional, Indicates if the processes it started (and theirs) are resumed too, "
      "children first",
      "22", "0", "0"},
     {"String: Optional, The creation time $getprocessdetails gives; a process created at "
      "another time is not resumed",
      "21", "0", "0"}},
};

// Every string of the table, by ascending number: the parameters' texts
// (7000 on) and the functions' (8000 on) are numbered in the order of the
// function rows, the constants' (20000 on) in the order of theirs.
inline const std::vector<std::string> kOfferedTexts = [] {
    std::vector<std::string> texts = {"Ludra", "Theme"};  // 1000, 5000
    for (const auto& params : kParamRows) {
        for (const auto& param : params) texts.push_back(param[0]);
    }
    for (const auto& function : kFunctionRows) texts.push_back(function[1]);
    texts.push_back("kLud");  // 19999
    for (const auto& constant : kConstantRows) texts.push_back(constant[1]);
    texts.push_back("LudraProc");  // 31000
    return texts;
}();

// Cells as printed text, so that tables of expected rows stay readable.
inline Rows printed(const ListSnapshot& list) {
    Rows rows;
    for (const auto& row : list.rows) {
        std::vector<std::string> cells;
        for (const Cell& cell : row) cells.push_back(refhost::printCell(cell));
        rows.push_back(std::move(cells));
    }
    return rows;
}

inline ListSnapshot nestedList(const Cell& cell) {
    const auto* nested = std::get_if<NestedList>(&cell);
    return nested != nullptr && nested->list != nullptr ? *nested->list : ListSnapshot{};
}

inline ListSnapshot twoRowsOfConstants() {
    ListSnapshot list;
    list.columns = {ColumnInfo{kTypeInteger, 0, U"Number"}, ColumnInfo{kTypeCharacter, 0, U"Text"}};
    list.rows = {{Cell{std::int32_t{1}}, refhost::textCell("one")},
                 {Cell{std::int32_t{2}}, refhost::textCell("two")}};
    return list;
}

class CatalogueReplies : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(catalogueEntryProcedure(), nullptr);
        host.primeLibrary();
        host.clearCalls();
    }
    void TearDown() override { EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches(); }

    // The list a reply handed back in its result record.
    ListSnapshot resultList() const {
        const ParamRecord* result = host.resultRecord();
        return result != nullptr ? host.readListOf(result->value) : ListSnapshot{};
    }

    // Once the host released the records, nothing of the library is left.
    void releaseAndExpectNothingLeft() {
        host.send(MSG_RELEASE_RECORDS);
        EXPECT_EQ(host.liveLibraryValues(), 0);
        EXPECT_EQ(host.openListHandles(), 0);
    }

    refhost::ReferenceHost host{catalogueEntryProcedure()};
};

// --- Name and prefix ------------------------------------------------------

TEST_F(CatalogueReplies, LibraryNameComesBackInAResultRecord) {
    EXPECT_EQ(host.send(MSG_LIBRARY_NAME), 0);
    EXPECT_EQ(host.resultValue(), refhost::textCell("Ludra"));
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueReplies, ConstantPrefixIsSetAsTextOfAtMost255Characters) {
    EXPECT_EQ(host.send(MSG_CONSTANT_PREFIX), 1);
    EXPECT_EQ(host.resultValue(), refhost::textCell("kLud"));
    const auto setText = host.callsTo("SetText");
    ASSERT_EQ(setText.size(), 1u);
    EXPECT_EQ(setText[0].args.back(), "255");
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueReplies, TextsAreTheOnesTheHostAdjusted) {
    host.setAdjustText([](char32_t* characters, std::int32_t, std::int32_t count) {
        characters[0] = U'_';
        return count - 1;
    });
    host.send(MSG_LIBRARY_NAME);
    EXPECT_EQ(host.resultValue(), refhost::textCell("_udr"));
    host.send(MSG_RELEASE_RECORDS);
    host.send(MSG_CONSTANT_PREFIX);
    EXPECT_EQ(host.resultValue(), refhost::textCell("_Lu"));
    releaseAndExpectNothingLeft();
}

// --- Constants ------------------------------------------------------------

TEST_F(CatalogueReplies, ConstantsWithoutRecordZeroComeBackAsANewList) {
    EXPECT_EQ(host.send(MSG_CONSTANTS), 1);
    ASSERT_NE(host.resultRecord(), nullptr);
    EXPECT_EQ(host.resultType(), kTypeList);
    EXPECT_EQ(printed(resultList()), kConstantRows);
    EXPECT_EQ(host.callCount("ClearList"), 1);  // the new list, once
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueReplies, ConstantsAreAppendedToTheListOfRecordZero) {
    const HostValue offered = host.makeList(twoRowsOfConstants());
    host.addParam(0, offered);

    EXPECT_EQ(host.send(MSG_CONSTANTS), 1);

    EXPECT_EQ(host.chain().size(), 1u) << "nothing appended to the chain";
    EXPECT_EQ(host.callCount("ClearList"), 0);
    Rows expected = {{"1", "one"}, {"2", "two"}};
    expected.insert(expected.end(), kConstantRows.begin(), kConstantRows.end());
    EXPECT_EQ(printed(host.readListOf(offered)), expected);
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueReplies, ARecordZeroThatHoldsNoListGetsANewListBesideIt) {
    struct Case {
        const char* name;
        HostValue value;
        Cell unchanged;
    };
    const Case cases[] = {
        {"an integer", host.makeInteger(7), Cell{std::int32_t{7}}},
        {"a text", host.makeText("list"), refhost::textCell("list")},
        {"no value at all", nullptr, Cell{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.resetChain();
        host.addParam(0, c.value);
        host.clearCalls();
        EXPECT_EQ(host.send(MSG_CONSTANTS), 1);
        // Asked its type first, a value that is no list is never asked for one.
        EXPECT_TRUE(host.callsTo("GetList").empty());
        EXPECT_EQ(host.chain().size(), 2u);
        EXPECT_EQ(printed(resultList()), kConstantRows);
        if (c.value != nullptr) {
            EXPECT_EQ(host.readValue(c.value), c.unchanged);
        }
        releaseAndExpectNothingLeft();
    }
}

// A value typed as a list but holding none: the rows must still reach the
// host, so they come back in a new list rather than into a list nobody sees.
TEST_F(CatalogueReplies, AListValueWithoutAListGetsANewListBesideIt) {
    host.addParam(0, host.makeList());
    host.setFault(Fault::GetListGivesNull);
    EXPECT_EQ(host.send(MSG_CONSTANTS), 1);
    EXPECT_EQ(printed(resultList()), kConstantRows);
    releaseAndExpectNothingLeft();
}

// One value handle walks all the cells: a cell the host gives no value for
// must be skipped, not written into the cell bound before it.
TEST_F(CatalogueReplies, ACellThatCannotBeBoundIsLeftUnwritten) {
    host.setFault(Fault::GetCellGivesNone, 0, FaultWhen::onlyCall(2));  // row 1, column 2
    host.send(MSG_CONSTANTS);
    Rows expected = kConstantRows;
    expected[0][1] = "";
    EXPECT_EQ(printed(resultList()), expected);
    releaseAndExpectNothingLeft();
}

// --- Function descriptors -------------------------------------------------

TEST_F(CatalogueReplies, FunctionListDescribesEveryFunctionAndItsParameters) {
    EXPECT_EQ(host.send(MSG_FUNCTIONS), 1);
    const ListSnapshot functions = resultList();
    ASSERT_EQ(printed(functions), kFunctionRows);
    for (std::size_t row = 0; row < kParamRows.size(); ++row) {
        SCOPED_TRACE("function row " + std::to_string(row + 1));
        EXPECT_EQ(printed(nestedList(functions.rows[row][5])), kParamRows[row]);
    }
    // One handle on the reply list and one per row's parameter list, each released.
    const int lists = 1 + int(functions.rows.size());
    EXPECT_EQ(host.callCount("NewList"), lists);
    EXPECT_EQ(host.callCount("FreeList"), lists);
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueReplies, FunctionsAreAppendedToTheListOfRecordZero) {
    const HostValue offered = host.makeList();
    host.addParam(0, offered);
    EXPECT_EQ(host.send(MSG_FUNCTIONS), 1);
    EXPECT_EQ(host.chain().size(), 1u);
    const ListSnapshot functions = host.readListOf(offered);
    EXPECT_EQ(printed(functions), kFunctionRows);
    releaseAndExpectNothingLeft();
}

// A host that does not release the result of one catalogue message before
// the next still finds each reply in a list of its own: the library's
// unreleased result record 0 is no list the host offered to be filled.
TEST_F(CatalogueReplies, AnUnreleasedResultIsNoListToFill) {
    struct Case {
        const char* name;
        std::uint32_t first;
        std::uint32_t second;
        const Rows& firstRows;
        const Rows& secondRows;
    };
    const Case cases[] = {
        {"functions after constants", MSG_CONSTANTS, MSG_FUNCTIONS, kConstantRows, kFunctionRows},
        {"constants after functions", MSG_FUNCTIONS, MSG_CONSTANTS, kFunctionRows, kConstantRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.resetChain();
        EXPECT_EQ(host.send(c.first), 1);
        EXPECT_EQ(host.send(c.second), 1);
        const std::vector<const ParamRecord*> chain = host.chain();
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(printed(host.readListOf(chain[0]->value)), c.firstRows);
        EXPECT_EQ(printed(host.readListOf(chain[1]->value)), c.secondRows);
        releaseAndExpectNothingLeft();
    }
}

// A list the host offers in record 0 behind an unreleased result is the one filled.
TEST_F(CatalogueReplies, AHostRecordZeroBehindAnUnreleasedResultIsFilled) {
    EXPECT_EQ(host.send(MSG_CONSTANTS), 1);
    const HostValue offered = host.makeList();
    host.addParam(0, offered);
    EXPECT_EQ(host.send(MSG_FUNCTIONS), 1);
    EXPECT_EQ(host.chain().size(), 2u) << "nothing appended to the chain";
    EXPECT_EQ(printed(resultList()), kConstantRows);
    EXPECT_EQ(printed(host.readListOf(offered)), kFunctionRows);
    releaseAndExpectNothingLeft();
}

// --- Offering every string --------------------------------------------------

TEST_F(CatalogueReplies, EveryStringIsOfferedOnceInAscendingOrder) {
    EXPECT_EQ(host.send(MSG_OFFER_STRINGS, 0x1234, -77), 0);
    std::vector<std::string> texts;
    for (const auto& offered : host.offeredStrings()) {
        EXPECT_EQ(offered.wParam, 0x1234u);
        EXPECT_EQ(offered.lParam, -77);
        texts.push_back(refhost::toUtf8(offered.text));
    }
    EXPECT_EQ(texts, kOfferedTexts);
    EXPECT_EQ(host.liveLibraryValues(), 0);
}

// --- The host failing -------------------------------------------------------

// Whatever the host refuses, every reply stays within the contract: no
// breach, and nothing of the library's left once the records are released.
TEST_F(CatalogueReplies, RepliesSurviveEveryHostFault) {
    const Fault faults[] = {Fault::NewValueGivesNull, Fault::NewListGivesNull,
                            Fault::GetCellGivesNone, Fault::GetListGivesNull,
                            Fault::AdjustTextAnswer};
    const std::uint32_t messages[] = {MSG_LIBRARY_NAME, MSG_CONSTANT_PREFIX, MSG_CONSTANTS,
                                      MSG_FUNCTIONS, MSG_OFFER_STRINGS};
    for (const Fault fault : faults) {
        for (const bool offerList : {false, true}) {
            for (const std::uint32_t message : messages) {
                SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + ", message " +
                             std::to_string(message) + (offerList ? ", list offered" : ""));
                host.resetChain();
                host.clearFaults();
                if (offerList) host.addParam(0, host.makeList());
                host.setFault(fault, 1000);
                host.send(message);
                host.send(MSG_RELEASE_RECORDS);
                EXPECT_EQ(host.liveLibraryValues(), 0);
                EXPECT_EQ(host.openListHandles(), 0);
                EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
                host.clearBreaches();
            }
        }
    }
}

}  // namespace catalogue_cases
}  // namespace ludra::testing
