// The catalogue replies against the reference host, with the fake Windows
// serving the strings of resources/strings.rc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/module_handle.h"
#include "fakewin/fake_module.h"
#include "fakewin/fault_points.h"
#include "host_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;
using refhost::ColumnInfo;
using refhost::Fault;
using refhost::FaultWhen;
using refhost::ListSnapshot;
using refhost::NestedList;
using Rows = std::vector<std::vector<std::string>>;

// The expected reply to MSG_CONSTANTS, in string number order: row index n belongs to string 20000
// + n. Tests copy this table and then erase or blank a row by index, and the string offer test
// reads row 0 from it, so a row added or moved here shifts those indexes too.
const Rows kConstantRows = {
    {"20000", "ParamError:-1:ParamError:Incorrect number of parameters passed"},
    {"20001", "ErrorGettingProcList:-2:Some error getting process list"},
    {"20002", "InvalidPointSize:-3:InvalidPointSize:Point size must be greater than zero"},
    {"20003", "PrintManagerError:-4:PrintManagerError:Error returned from print manager"},
    {"20004", "InvalidExtraPoints:-5:InvalidExtraPoints:Extra points must be between zero and "
              "seventy two inclusive"},
};

// Each test sends messages through the inherited host, reads the reply from the host's records or
// lists, then ends with a release check. String overrides and faults live in the fake Windows
// rather than in this object, so the destructor has to undo them.
class CatalogueTest : public testing::HostTest {
protected:
    // gtest builds a new fixture for every test, so the handle is recorded again before each test
    // body runs.
    CatalogueTest() { recordModuleHandle(fakewin::kLibraryModule); }
    // Runs even when an ASSERT leaves the test body early, so an overridden string or a failing
    // load cannot reach the next test.
    ~CatalogueTest() override {
        fakewin::restoreStrings();
        fakewin::resetFaults();
    }

    // The list a reply handed back in its result record.
    ListSnapshot resultList() const {
        const ParamRecord* result = host.resultRecord();
        // A missing record reads as a list without rows, so a comparison fails instead of
        // dereferencing null. A test that must tell a missing record from an empty list has to
        // check resultRecord() itself.
        if (result == nullptr) return {};
        return host.readListOf(result->value);
    }

    // Every message leaves nothing behind once the host released its records.
    void releaseAndExpectNothingLeft() {
        // The release comes first because the values in the result records still belong to the
        // library until then. Read everything needed from the reply before calling this helper.
        host.send(MSG_RELEASE_RECORDS);
        EXPECT_EQ(host.liveLibraryValues(), 0);
        EXPECT_EQ(host.openListHandles(), 0);
    }
};

// Cells as printed text, so that tables of expected rows stay readable.
Rows printed(const ListSnapshot& list) {
    // Only the rows are carried over; column definitions take no part in comparisons made with
    // this. A nested list prints as its size alone, such as "<list 3 x 4>", so its contents need
    // nestedList() and a second comparison.
    Rows rows;
    for (const auto& row : list.rows) {
        std::vector<std::string> cells;
        for (const Cell& cell : row) cells.push_back(refhost::printCell(cell));
        rows.push_back(std::move(cells));
    }
    return rows;
}

ListSnapshot nestedList(const Cell& cell) {
    // get_if answers null when the cell holds another type. That case and a null list both give an
    // empty snapshot, which then fails against any expected rows.
    const auto* nested = std::get_if<NestedList>(&cell);
    return nested != nullptr && nested->list != nullptr ? *nested->list : ListSnapshot{};
}

// Has the two columns of a constant row, number and text, so that appended constants fit beneath
// the rows already there.
ListSnapshot twoRowsOfConstants() {
    ListSnapshot list;
    list.columns = {ColumnInfo{kTypeInteger, 0, U"Number"}, ColumnInfo{kTypeCharacter, 0, U"Text"}};
    list.rows = {{Cell{std::int32_t{1}}, refhost::textCell("one")},
                 {Cell{std::int32_t{2}}, refhost::textCell("two")}};
    return list;
}

// --- Name and prefix ------------------------------------------------------

TEST_F(CatalogueTest, LibraryNameComesBackInAResultRecord) {
    // The message answers 0 although it leaves a result; the name is found in the record, not in
    // the return value.
    EXPECT_EQ(host.send(MSG_LIBRARY_NAME), 0);
    EXPECT_EQ(host.resultValue(), refhost::textCell("Ludra"));
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueTest, ConstantPrefixIsSetAsTextOfAtMost255Characters) {
    EXPECT_EQ(host.send(MSG_CONSTANT_PREFIX), 1);
    EXPECT_EQ(host.resultValue(), refhost::textCell("kLud"));
    const auto setText = host.callsTo("SetText");
    ASSERT_EQ(setText.size(), 1u);
    // The last argument of the recorded call is the maximum length, held as text.
    EXPECT_EQ(setText[0].args.back(), "255");
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueTest, TextsAreTheOnesTheHostAdjusted) {
    // Overwrites the first character and answers a count one shorter, so both the changed
    // characters and the returned length must be used. "Ludra" becomes "ludra" and is cut from 5
    // to 4: "ludr". "kLud" becomes "lLud" and is cut from 4 to 3: "lLu".
    host.setAdjustText([](char32_t* characters, std::int32_t, std::int32_t count) {
        characters[0] = U'l';
        return count - 1;
    });
    host.send(MSG_LIBRARY_NAME);
    EXPECT_EQ(host.resultValue(), refhost::textCell("ludr"));
    host.send(MSG_RELEASE_RECORDS);
    host.send(MSG_CONSTANT_PREFIX);
    EXPECT_EQ(host.resultValue(), refhost::textCell("lLu"));
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueTest, AnEmptyNameStringGivesAnEmptyName) {
    fakewin::overrideString(1000, u"");
    host.send(MSG_LIBRARY_NAME);
    // The result must still be there, as a text of length zero.
    EXPECT_EQ(host.resultValue(), Cell{std::u32string{}});
    releaseAndExpectNothingLeft();
}

// --- Constants ------------------------------------------------------------

TEST_F(CatalogueTest, ConstantsWithoutRecordZeroComeBackAsANewList) {
    EXPECT_EQ(host.send(MSG_CONSTANTS), 1);
    ASSERT_NE(host.resultRecord(), nullptr);
    EXPECT_EQ(host.resultType(), kTypeList);
    EXPECT_EQ(printed(resultList()), kConstantRows);
    EXPECT_EQ(host.callCount("ClearList"), 1);  // the new list, once
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueTest, ConstantsAreAppendedToTheListOfRecordZero) {
    // The handle is kept so the same list can be read back after the message; the rows are
    // expected there and not in a result record.
    const HostValue offered = host.makeList(twoRowsOfConstants());
    host.addParam(0, offered);

    EXPECT_EQ(host.send(MSG_CONSTANTS), 1);

    EXPECT_EQ(host.chain().size(), 1u) << "nothing appended to the chain";
    // Clearing would lose the two rows the caller already had.
    EXPECT_EQ(host.callCount("ClearList"), 0);
    Rows expected = {{"1", "one"}, {"2", "two"}};
    // The caller's rows stay in front: 2 of its own, then the 5 constants.
    expected.insert(expected.end(), kConstantRows.begin(), kConstantRows.end());
    EXPECT_EQ(printed(host.readListOf(offered)), expected);
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueTest, ARecordZeroThatHoldsNoListGetsANewListBesideIt) {
    struct Case {
        const char* name;
        HostValue value;
        // What the offered value must still read as after the message.
        Cell unchanged;
    };
    const Case cases[] = {
        {"an integer", host.makeInteger(7), Cell{std::int32_t{7}}},
        {"a text", host.makeText("list"), refhost::textCell("list")},
        {"no value at all", nullptr, Cell{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty chain, so the two records counted below are this case's
        // record 0 and the reply's own result.
        host.resetChain();
        host.addParam(0, c.value);
        EXPECT_EQ(host.send(MSG_CONSTANTS), 1);
        EXPECT_EQ(host.chain().size(), 2u);
        EXPECT_EQ(printed(resultList()), kConstantRows);
        // The last case offers a null handle, which has no value to read back.
        if (c.value != nullptr) EXPECT_EQ(host.readValue(c.value), c.unchanged);
        releaseAndExpectNothingLeft();
    }
}

// A value typed as a list but holding none: the rows must still reach the
// host, so they come back in a new list rather than into a list nobody sees.
TEST_F(CatalogueTest, AListValueWithoutAListGetsANewListBesideIt) {
    host.addParam(0, host.makeList());
    host.setFault(Fault::GetListGivesNull);
    EXPECT_EQ(host.send(MSG_CONSTANTS), 1);
    EXPECT_EQ(printed(resultList()), kConstantRows);
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueTest, AConstantWhoseStringLoadsEmptyGetsNoRow) {
    fakewin::overrideString(20002, u"");
    host.send(MSG_CONSTANTS);
    Rows expected = kConstantRows;
    // String 20002 is the third constant, index 2. Its row is left out altogether, with no blank
    // row in its place, so four rows remain in their old order.
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(printed(resultList()), expected);
    releaseAndExpectNothingLeft();
}

// One value handle walks all the cells: a cell the host gives no value for
// must be skipped, not written into the cell bound before it.
TEST_F(CatalogueTest, ACellThatCannotBeBoundIsLeftUnwritten) {
    host.setFault(Fault::GetCellGivesNone, 0, FaultWhen::onlyCall(2));  // row 1, column 2
    host.send(MSG_CONSTANTS);
    Rows expected = kConstantRows;
    // The first bind is row 1, column 1 and the second is row 1, column 2, hence index [0][1]. Had
    // the text gone to the cell bound before, "20000" in [0][0] would have been replaced, and this
    // comparison would show it.
    expected[0][1] = "";
    EXPECT_EQ(printed(resultList()), expected);
    releaseAndExpectNothingLeft();
}

// --- Function descriptors -------------------------------------------------

TEST_F(CatalogueTest, FunctionListDescribesEveryFunctionAndItsParameters) {
    EXPECT_EQ(host.send(MSG_FUNCTIONS), 1);
    const ListSnapshot functions = resultList();

    // The texts are compared to the letter, spelling included, so they must change together with
    // the string table. The sixth cell gives rows x columns of the nested parameter list: three
    // parameters for $getprocesslist, and one row reading "None" for $getosversion, which takes
    // none.
    const Rows expectedFunctions = {
        {"1000",
         "$dectohex:$dectohex(integer) Returns the hexadecimal string value of a given integer.",
         "21", "0", "0", "<list 1 x 4>"},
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
         "$getosversion:$getosversion() Returns a string containing the OS Version and Build "
         "Number if available",
         "21", "0", "0", "<list 1 x 4>"},
    };
    // An ASSERT, because the loop below indexes the sixth cell of each row and needs all five rows
    // to be there.
    ASSERT_EQ(printed(functions), expectedFunctions);

    // Matched to expectedFunctions by position: entry 2 holds the parameters of function 1002.
    const std::vector<Rows> expectedParams = {
        {{"Integer:Number to be converted to hex", "26", "0", "0"}},
        {{"String:The hex number to be converted to Integer", "21", "0", "0"}},
        {{"List: The list returned containing process info", "29", "2097152", "0"},
         {"Boolean: Optional, Indicates if process modules are returned", "22", "0", "0"},
         {"Boolean: Optional, Indicates if thread infos are returned", "22", "0", "0"}},
        {{"List: The list returned containing service info", "29", "2097152", "0"}},
        {{"None", "20", "0", "0"}},
    };
    for (std::size_t row = 0; row < expectedParams.size(); ++row) {
        SCOPED_TRACE("function row " + std::to_string(row + 1));
        EXPECT_EQ(printed(nestedList(functions.rows[row][5])), expectedParams[row]);
    }

    // One handle on the reply list and one per parameter list, each released.
    EXPECT_EQ(host.callCount("NewList"), 6);
    // One for the reply list and five for the functions' parameter lists make 6.
    EXPECT_EQ(host.callCount("FreeList"), 6);
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueTest, FunctionsAreAppendedToTheListOfRecordZero) {
    const HostValue offered = host.makeList();
    host.addParam(0, offered);
    EXPECT_EQ(host.send(MSG_FUNCTIONS), 1);
    EXPECT_EQ(host.chain().size(), 1u);
    const ListSnapshot functions = host.readListOf(offered);
    // Stops the test before rows[2] is read from a list that is too short.
    ASSERT_EQ(functions.rows.size(), 5u);
    EXPECT_EQ(refhost::printCell(functions.rows[2][0]), "1002");
    releaseAndExpectNothingLeft();
}

// Unlike a constant, a function or parameter keeps its row when its text is empty. String 8002
// describes the third function, so rows[2][1] is empty; 7003 is that function's second parameter,
// so params.rows[1][0] is.
TEST_F(CatalogueTest, AnEmptyDescriptionIsStillWrittenAsAnEmptyText) {
    fakewin::overrideString(8002, u"");
    fakewin::overrideString(7003, u"");
    host.send(MSG_FUNCTIONS);
    const ListSnapshot functions = resultList();
    ASSERT_EQ(functions.rows.size(), 5u);
    EXPECT_EQ(functions.rows[2][1], Cell{std::u32string{}});
    const ListSnapshot params = nestedList(functions.rows[2][5]);
    ASSERT_EQ(params.rows.size(), 3u);
    EXPECT_EQ(params.rows[1][0], Cell{std::u32string{}});
    releaseAndExpectNothingLeft();
}

// --- Offering every string --------------------------------------------------

TEST_F(CatalogueTest, EveryStringIsOfferedOnceInAscendingOrder) {
    // The fake's counter may already hold earlier loads, so only the difference is compared. It
    // must be one load for each number from 1 to 32767, whether or not the table has that string.
    const int loadsBefore = fakewin::callCount(fakewin::Call::LoadString);
    EXPECT_EQ(host.send(MSG_OFFER_STRINGS, 0x1234, -77), 0);

    EXPECT_EQ(fakewin::callCount(fakewin::Call::LoadString) - loadsBefore, 32767);
    const auto& offered = host.offeredStrings();
    ASSERT_EQ(offered.size(), 21u);
    for (const auto& string : offered) {
        // Both message parameters have to reach the host unchanged with every string.
        EXPECT_EQ(string.wParam, 0x1234u);
        EXPECT_EQ(string.lParam, -77);
    }
    const std::vector<const char*> expectedOrder = {
        "Ludra", "Theme", "Integer:Number to be converted to hex"};
    for (std::size_t i = 0; i < expectedOrder.size(); ++i) {
        EXPECT_EQ(refhost::toUtf8(offered[i].text), expectedOrder[i]);
    }
    // The prefix, string 19999, sits at index 14, just before the constants. Strings 20000 to
    // 20004 fill indexes 15 to 19, which puts "LudraProc" at 20, the last of the 21.
    EXPECT_EQ(refhost::toUtf8(offered[14].text), "kLud");
    EXPECT_EQ(refhost::toUtf8(offered[15].text), kConstantRows[0][1]);
    EXPECT_EQ(refhost::toUtf8(offered[20].text), "LudraProc");
    EXPECT_EQ(host.liveLibraryValues(), 0);
}

TEST_F(CatalogueTest, OfferingRunsFromString1To32767) {
    fakewin::overrideString(1, u"first");
    fakewin::overrideString(32767, u"last");
    // One past the end of the range: it must not be offered, so "last" has to remain the final
    // string.
    fakewin::overrideString(32768, u"beyond");
    fakewin::overrideString(1000, u"");
    host.send(MSG_OFFER_STRINGS);
    const auto& offered = host.offeredStrings();
    ASSERT_EQ(offered.size(), 22u);  // the table less the emptied one, and the first and last
    EXPECT_EQ(refhost::toUtf8(offered.front().text), "first");
    EXPECT_EQ(refhost::toUtf8(offered[1].text), "Theme");  // 1000 left out
    EXPECT_EQ(refhost::toUtf8(offered.back().text), "last");
}

// --- The host or Windows failing --------------------------------------------

// Whatever the host refuses, every reply stays within the contract: no
// breach, and nothing of the library's left once the records are released.
TEST_F(CatalogueTest, RepliesSurviveEveryHostFault) {
    const Fault faults[] = {Fault::NewValueGivesNull, Fault::NewListGivesNull,
                            Fault::GetCellGivesNone, Fault::GetListGivesNull,
                            Fault::AdjustTextAnswer};
    const std::uint32_t messages[] = {MSG_LIBRARY_NAME, MSG_CONSTANT_PREFIX, MSG_CONSTANTS,
                                      MSG_FUNCTIONS};
    // Five faults, with and without an offered list, for four messages: 40 combinations.
    for (const Fault fault : faults) {
        for (const bool offerList : {false, true}) {
            for (const std::uint32_t message : messages) {
                SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + ", message " +
                             std::to_string(message) + (offerList ? ", list offered" : ""));
                host.resetChain();
                host.clearFaults();
                if (offerList) host.addParam(0, host.makeList());
                // Armed only after the offered list has been made, so that the fault meets the
                // library's calls and not the setup.
                host.setFault(fault, 1000);
                // The answer is not compared, since it may differ from fault to fault; what is
                // left over and the breaches are what count here.
                host.send(message);
                host.send(MSG_RELEASE_RECORDS);
                EXPECT_EQ(host.liveLibraryValues(), 0);
                EXPECT_EQ(host.openListHandles(), 0);
                EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
                // Keeps a breach in one combination from being reported again for those that
                // follow.
                host.clearBreaches();
            }
        }
    }
}

TEST_F(CatalogueTest, StringsWindowsCannotLoadGiveEmptyReplies) {
    // The failure stays in force for all three messages below. Each then behaves as if its strings
    // were empty: no constant rows, an empty name, nothing offered.
    fakewin::failCall(fakewin::Call::LoadString, 1814);
    host.send(MSG_CONSTANTS);
    EXPECT_EQ(resultList().rows.size(), 0u);
    host.send(MSG_RELEASE_RECORDS);
    host.send(MSG_LIBRARY_NAME);
    EXPECT_EQ(host.resultValue(), Cell{std::u32string{}});
    host.send(MSG_RELEASE_RECORDS);
    host.send(MSG_OFFER_STRINGS);
    EXPECT_TRUE(host.offeredStrings().empty());
    // An empty text is not passed to the host for adjusting.
    EXPECT_EQ(host.callCount("AdjustText"), 0);
}

// A reply abandoned by an exception at any string load (as running out of
// memory there would abandon it): the entry procedure answers 0 and undoes
// the reply's result record, and no value or list handle of the library is
// left, whichever lists were open at that moment.
TEST_F(CatalogueTest, AReplyAbandonedPartWayLeavesNothingBehind) {
    struct Case {
        std::uint32_t message;
        int loads;  // strings the reply loads
    };
    // The counts must match what each reply loads: 5 constants for MSG_CONSTANTS, and for
    // MSG_FUNCTIONS 5 function texts plus 1 + 1 + 3 + 1 + 1 parameter texts, which is 12. A new
    // function or parameter raises the last number.
    for (const Case c : {Case{MSG_LIBRARY_NAME, 1}, Case{MSG_CONSTANT_PREFIX, 1},
                         Case{MSG_CONSTANTS, 5}, Case{MSG_FUNCTIONS, 12}}) {
        for (const bool offerList : {false, true}) {
            for (int failing = 1; failing <= c.loads; ++failing) {
                SCOPED_TRACE("message " + std::to_string(c.message) + ", load " +
                             std::to_string(failing) + (offerList ? ", list offered" : ""));
                host.resetChain();
                if (offerList) host.addParam(0, host.makeList());
                fakewin::throwAtLoad(failing);
                // Holds also for the messages that answer 1 when they complete.
                EXPECT_EQ(host.send(c.message), 0);
                EXPECT_EQ(host.resultRecord(), nullptr);
                // No MSG_RELEASE_RECORDS is sent before these counts, unlike in the other tests:
                // the library must have cleaned up by the time the entry procedure returns.
                EXPECT_EQ(host.liveLibraryValues(), 0);
                EXPECT_EQ(host.openListHandles(), 0);
                fakewin::restoreStrings();
            }
        }
    }
}

}  // namespace
}  // namespace ludra
