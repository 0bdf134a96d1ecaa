// The reference host's services behave as the host's side of the contract
// says, and its fault modes make them fail as named, always or on one call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bridge/messages.h"
#include "refhost/reference_host.h"
#include "tests/native/refhost/plugin_calls.h"

namespace ludra::refhost {
namespace {

using namespace services;

class RefhostServices : public ::testing::Test {
protected:
    // Runs after each test, so a test that provokes a breach on purpose must inspect it and call
    // clearBreaches before it returns.
    void TearDown() override { EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches(); }
    ReferenceHost host;
};

// Reads as many characters as length says and does not compare it with N, so the buffer's length
// must not exceed its capacity. A length of zero or less gives an empty string.
template <std::uint8_t N>
std::u32string contentOf(const HostTextBuffer<N>& text) {
    std::u32string out;
    for (std::int32_t i = 0; i < text->length; ++i) {
        out.push_back(characterAt(*text, static_cast<std::size_t>(i)));
    }
    return out;
}

TEST_F(RefhostServices, GetTextWritesAtMostTheCapacityAndNothingForOtherKinds) {
    auto text = textOf<15>(U"");
    setCharacterAt(*text, 15, U'#');  // the reserved unit after the last character
    // Twenty letters meet a capacity of 15, so a to o are kept. The marker at index 15 would
    // change if the host wrote one character too many.
    GetText(host.makeText("abcdefghijklmnopqrst"), &*text);
    EXPECT_EQ(contentOf(text), U"abcdefghijklmno");
    EXPECT_EQ(characterAt(*text, 15), U'#');

    for (HostValue other :
         {host.makeInteger(7), host.makeBool(true), host.makeEmpty(), host.makeList()}) {
        // The buffer starts with a length of 5, so a length of 0 afterwards shows that GetText
        // reset it rather than left it alone.
        auto empty = textOf<15>(U"stale");
        GetText(other, &*empty);
        // EXPECT_EQ binds its arguments to references; the copy hands it an ordinary integer
        // instead of a member inside the record.
        const std::int32_t length = empty->length;
        EXPECT_EQ(length, 0) << host.nameOf(other);
    }
}

TEST_F(RefhostServices, SetTextTakesAtMostTheCountAndAtMostTheLength) {
    const auto text = textOf<80>(U"abcdef");
    const HostValue value = host.makeEmpty();
    // The smaller of count and length decides: 3 cuts the six characters to abc, 255 stops at the
    // sixth, and 0 or a negative count writes an empty text. The value is reused, so each later
    // round also overwrites what the round before left.
    for (const auto& [most, expected] : std::vector<std::pair<std::int32_t, std::u32string>>{
             {3, U"abc"}, {255, U"abcdef"}, {0, U""}, {-1, U""}}) {
        SetText(value, &*text, most);
        EXPECT_EQ(host.readValue(value), Cell{expected}) << most;
        EXPECT_EQ(host.typeOf(value), kTypeCharacter);
    }
}

TEST_F(RefhostServices, ReadsAnswerByTheKindTheValueHolds) {
    struct Case {
        HostValue value;
        std::int32_t type, integer;
        std::uint16_t boolean;
    };
    // Each getter answers only for its own kind and gives zero or null for the others, without
    // converting: the text 12 reads as the integer 0. A true boolean reads as 2, not 1.
    const Case cases[] = {
        {host.makeEmpty(), kTypeEmpty, 0, 0},        {host.makeText("12"), kTypeCharacter, 0, 0},
        {host.makeBool(true), kTypeBoolean, 0, 2},   {host.makeBool(false), kTypeBoolean, 0, 0},
        {host.makeInteger(-9), kTypeInteger, -9, 0}, {host.makeList(), kTypeList, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetType(c.value), c.type) << host.nameOf(c.value);
        EXPECT_EQ(GetLong(c.value), c.integer) << host.nameOf(c.value);
        EXPECT_EQ(GetBool(c.value), c.boolean) << host.nameOf(c.value);
        EXPECT_EQ(GetList(c.value) != nullptr, c.type == kTypeList) << host.nameOf(c.value);
    }
}

TEST_F(RefhostServices, WritesReplaceWhatAValueHeld) {
    // One value passes through text, integer, text and list, so each write also has to change the
    // kind left by the one before.
    const HostValue value = host.makeText("old");
    SetLong(value, 26);
    EXPECT_EQ(host.readValue(value), Cell{26});
    // The array has no terminator, so SetChars depends on the count of 3. The emoji is a single
    // char32_t and counts as one.
    const char32_t characters[] = {U'L', U'u', U'\U0001F600'};
    SetChars(value, characters, 3);
    EXPECT_EQ(host.readValue(value), Cell{std::u32string(U"Lu\U0001F600")});
    // Setting a null list still changes the kind: the value becomes a list value that holds no
    // list, which GetType and GetList tell apart.
    SetList(value, nullptr);
    EXPECT_EQ(GetType(value), kTypeList);
    EXPECT_EQ(GetList(value), nullptr);
}

TEST_F(RefhostServices, ColumnsAreDefinedRedefinedAndFilledInUntyped) {
    host.beginMessage(MSG_CALL_FUNCTION);
    HostListHandle list = NewList(nullptr);
    const auto name = textOf<31>(U"Name");
    const auto other = textOf<31>(U"Other");
    // Defining column 3 of an empty list also creates columns 1 and 2. The second definition
    // replaces type, width and name instead of adding a column, and numbers below 1 are refused
    // with 0.
    EXPECT_EQ(DefineColumn(list, 3, kTypeCharacter, 255, &*name), 1);
    EXPECT_EQ(DefineColumn(list, 3, kTypeInteger, 4, &*other), 1);
    EXPECT_EQ(DefineColumn(list, 0, kTypeInteger, 4, &*other), 0);
    EXPECT_EQ(DefineColumn(list, -1, kTypeInteger, 4, &*other), 0);
    EXPECT_EQ(ColumnCount(list), 3);
    const ListSnapshot snapshot = host.readList(ListReference(list));
    // The first two entries are default ColumnInfo records, the state of a column that was filled
    // in but not defined.
    EXPECT_EQ(snapshot.columns, (std::vector<ColumnInfo>{{}, {}, {kTypeInteger, 4, U"Other"}}));
    FreeList(list);
    host.endMessage();
}

TEST_F(RefhostServices, CellsExistForEveryRowTheListHasAndEveryColumnFromOne) {
    host.beginMessage(MSG_CALL_FUNCTION);
    HostListHandle list = NewList(nullptr);
    EXPECT_EQ(AddRow(list), 1);
    EXPECT_EQ(AddRow(list), 2);
    EXPECT_EQ(RowCount(list), 2);
    EXPECT_EQ(ColumnCount(list), 0);

    // Asking for a cell can add columns but not rows: column 4 is created on demand in row 2,
    // while row 3 of the same list gives null below.
    const HostValue cell = GetCell(list, 2, 4);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(GetCell(list, 2, 4), cell);  // the same cell each time
    EXPECT_EQ(ColumnCount(list), 4);       // columns 1 to 4 added untyped
    SetLong(cell, 5);
    // Row 0, a row past the end, column 0 and a negative row are each refused, and none of them
    // may add a row or a column.
    for (const auto& [row, column] : {std::pair{0, 1}, {3, 1}, {1, 0}, {-1, 2}}) {
        EXPECT_EQ(GetCell(list, row, column), nullptr) << row << "," << column;
    }
    const ListSnapshot snapshot = host.readList(ListReference(list));
    ASSERT_EQ(snapshot.rows.size(), 2u);
    // Services count rows and columns from 1 and the snapshot from 0, so the 5 written to row 2,
    // column 4 is the last cell of rows[1].
    EXPECT_EQ(snapshot.rows[1], (std::vector<Cell>{{}, {}, {}, Cell{5}}));
    FreeList(list);
    host.endMessage();
}

TEST_F(RefhostServices, ClearListKeepsTheColumnsUnlessTheFaultDropsThem) {
    for (const bool drop : {false, true}) {
        // Each round starts without faults, so the plain round and the faulty one differ only in
        // the setFault call that follows.
        host.clearFaults();
        if (drop) host.setFault(Fault::ClearListDropsColumns);
        host.beginMessage(MSG_CALL_FUNCTION);
        const HostValue value = host.makeList({{{kTypeCharacter, 8, U"A"}}, {{textCell("x")}}});
        HostListHandle list = NewList(GetList(value));
        // Fetched before the clear and kept, so that a cell whose row no longer exists can be used
        // further down.
        const HostValue oldCell = GetCell(list, 1, 1);
        EXPECT_EQ(ClearList(list), 1);
        EXPECT_EQ(RowCount(list), 0);
        EXPECT_EQ(ColumnCount(list), drop ? 0 : 1);
        FreeList(list);
        host.endMessage();
        // Checked before the stale read below, so that the single breach counted afterwards can
        // only come from that read.
        EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
        // The cleared row's cell is gone with it.
        GetLong(oldCell);
        // An ASSERT, because the next line indexes the first breach and must not run on an empty
        // list.
        ASSERT_EQ(host.breaches().size(), 1u);
        EXPECT_NE(host.breaches()[0].description.find("whose row was cleared"), std::string::npos);
        // Both the next round and TearDown expect an empty breach list.
        host.clearBreaches();
    }
}

TEST_F(RefhostServices, AListLivesAsLongAsAValueOrAHandleHoldsIt) {
    host.beginMessage(MSG_CALL_FUNCTION);
    HostValue holder = NewValue();
    HostListHandle list = NewList(nullptr);
    AddRow(list);
    SetLong(GetCell(list, 1, 1), 9);
    // The reference is kept in a local so that it can be tried again after the list is gone.
    HostListRef reference = ListReference(list);
    SetList(holder, reference);
    FreeList(list);  // the value still holds the list and its row
    EXPECT_EQ(host.readListOf(holder).rows, (std::vector<std::vector<Cell>>{{Cell{9}}}));
    // Given a reference, NewList opens another handle on that existing list, so the row added
    // through the first handle is there. Given null, it starts an empty list.
    HostListHandle again = NewList(GetList(holder));
    EXPECT_EQ(RowCount(again), 1);
    FreeList(again);
    FreeValue(holder);  // nothing holds the list any more
    host.endMessage();
    EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();

    host.beginMessage(MSG_CALL_FUNCTION);
    // The reference outlived its last holder. NewList answers null for it and records one breach,
    // which is checked and then cleared for TearDown.
    EXPECT_EQ(NewList(reference), nullptr);
    host.endMessage();
    ASSERT_EQ(host.breaches().size(), 1u);
    EXPECT_NE(host.breaches()[0].description.find("nothing refers to any more"), std::string::npos);
    host.clearBreaches();
}

TEST_F(RefhostServices, GeneralServicesKeepWhatTheyAreGiven) {
    const auto report = textOf<255>(U"OpenProcess/ Access denied.\r\n");
    ReportError(5, &*report);
    const auto offered = textOf<255>(U"Ludra");
    OfferString(7, &*offered, -9);
    ASSERT_EQ(host.errorReports().size(), 1u);
    EXPECT_EQ(host.errorReports()[0].code, 5u);
    EXPECT_EQ(host.errorReports()[0].text, U"OpenProcess/ Access denied.\r\n");
    ASSERT_EQ(host.offeredStrings().size(), 1u);
    EXPECT_EQ(host.offeredStrings()[0].wParam, 7u);
    EXPECT_EQ(host.offeredStrings()[0].text, U"Ludra");
    EXPECT_EQ(host.offeredStrings()[0].lParam, -9);

    char32_t characters[8] = {U'a', U'b', U'c'};
    // With no function set, AdjustText returns the count unchanged. The function set next replaces
    // the first character and answers one less, so the same call then gives 2.
    EXPECT_EQ(AdjustText(characters, 8, 3), 3);
    host.setAdjustText([](char32_t* chars, std::int32_t, std::int32_t count) {
        chars[0] = U'X';
        return count - 1;
    });
    EXPECT_EQ(AdjustText(characters, 8, 3), 2);
    EXPECT_EQ(characters[0], U'X');
}

TEST_F(RefhostServices, TheDefaultProcCellAnswersAndKeepsItsArguments) {
    host.setDefaultProcResult(-77);
    // Only the address of this variable is used, as a distinct window handle to compare with
    // later.
    int window = 0;
    EXPECT_EQ(DefaultProc(&window, 0x9000, 11, -12, &host.callInfo()), -77);
    ASSERT_EQ(host.defaultProcCalls().size(), 1u);
    const DefaultProcCall& call = host.defaultProcCalls()[0];
    EXPECT_EQ(call.hwnd, &window);
    EXPECT_EQ(call.message, 0x9000u);
    EXPECT_EQ(call.wParam, 11u);
    EXPECT_EQ(call.lParam, -12);
    EXPECT_EQ(call.callInfo, &host.callInfo());
    // The CallInfo points at the cell the library reads the procedure from.
    EXPECT_EQ(host.callInfo().defaultProcCell, ReferenceHost::defaultProcCell());
}

TEST_F(RefhostServices, TheLogNamesEveryCallWithItsArguments) {
    const HostValue parameter = host.makeText("ff");
    host.beginMessage(MSG_CALL_FUNCTION);
    // GetText fills this buffer with ff, and the SetText near the end writes the same content
    // back, which is why both log lines show it.
    auto text = textOf<80>(U"");
    GetText(parameter, &*text);
    NoteTextRead(parameter);
    HostValue result = NewValue();
    HostListHandle list = NewList(nullptr);
    const auto name = textOf<31>(U"Name");
    DefineColumn(list, 1, kTypeCharacter, 255, &*name);
    AddRow(list);
    // The value is freed before the variable is reused for a cell. The cell itself is not passed
    // to FreeValue; only its list is freed.
    FreeValue(result);
    result = GetCell(list, 1, 1, true);
    SetText(result, &*text, 80);
    FreeList(list);
    host.endMessage();
    // Objects are named by kind and number in the order they appear: h1 for the parameter, v1 for
    // the new value, H1 for the list and c1 for the cell. Creating the parameter with makeText
    // leaves no line, since it is not a service call, and the true passed to GetCell is printed as
    // 1.
    EXPECT_EQ(host.callSequence("\n"),
              "GetText h1 80 -> \"ff\"\n"
              "NoteTextRead h1\n"
              "NewValue -> v1\n"
              "NewList null -> H1\n"
              "DefineColumn H1 1 21 255 \"Name\" -> 1\n"
              "AddRow H1 -> 1\n"
              "FreeValue v1\n"
              "GetCell H1 1 1 1 -> c1\n"
              "SetText c1 \"ff\" 80\n"
              "FreeList H1");
    EXPECT_EQ(host.callCount("NewValue"), 1);
    // The result field holds only the printed answer, without the arguments or the arrow seen in
    // the sequence.
    EXPECT_EQ(host.callsTo("GetText").at(0).result, "\"ff\"");
}

TEST_F(RefhostServices, ListsReadBackWithTheirColumnsAndNestedLists) {
    const ListSnapshot inner{{{kTypeCharacter, 0, U"Param"}}, {{textCell("x")}, {textCell("y")}}};
    const ListSnapshot outer{
        {{kTypeInteger, 0, U"Id"}, {kTypeList, 0, U"Params"}},
        {{Cell{1002}, Cell{NestedList{std::make_shared<ListSnapshot>(inner)}}}}};
    const HostValue value = host.makeList(outer);
    EXPECT_EQ(host.readListOf(value), outer);
    // The size is printed as rows by columns: the inner list has the two rows x and y under its
    // one column.
    EXPECT_EQ(printCell(host.readListOf(value).rows[0][1]), "<list 2 x 1>");
    // The three characters take two, three and four bytes in UTF-8, so each multi-byte length
    // makes the round trip.
    EXPECT_EQ(toUtf8(fromUtf8("Ä€\xF0\x9F\x98\x80")), "Ä€\xF0\x9F\x98\x80");
}

// --- Fault modes -------------------------------------------------------------

struct FaultCase {
    // Becomes part of the test's name, so it must be unique and made of characters that GoogleTest
    // accepts there. Two entries share a fault but not a name.
    const char* name;
    Fault fault;
    // Passed to setFault. Where a lambda compares with a number, that number must equal this one;
    // the other entries leave it at 0.
    std::int64_t answer;
    // Makes one call of the service; true when its answer shows the fault.
    std::function<bool(ReferenceHost&)> faulty;
};

// The row makes cell 1, 1 available when no fault is set. The caller must free the handle.
HostListHandle openListWithRow(ReferenceHost&) {
    HostListHandle list = NewList(nullptr);
    AddRow(list);
    return list;
}

// Each lambda calls the service under test exactly once, setup included, because the fault counts
// calls: a second one would move onlyCall(2) to a different run. Each also frees the values and
// handles it opened, so no breach is left with or without the fault.
const FaultCase kFaultCases[] = {
    {"NewValueGivesNull", Fault::NewValueGivesNull, 0,
     [](ReferenceHost&) {
         HostValue value = NewValue();
         if (value != nullptr) FreeValue(value);
         return value == nullptr;
     }},
    {"NewListGivesNull", Fault::NewListGivesNull, 0,
     [](ReferenceHost&) {
         HostListHandle list = NewList(nullptr);
         if (list != nullptr) FreeList(list);
         return list == nullptr;
     }},
    {"GetCellGivesNone", Fault::GetCellGivesNone, 0,
     [](ReferenceHost& host) {
         HostListHandle list = openListWithRow(host);
         const bool none = GetCell(list, 1, 1) == nullptr;
         FreeList(list);
         return none;
     }},
    {"GetListGivesNull", Fault::GetListGivesNull, 0,
     [](ReferenceHost& host) { return GetList(host.makeList()) == nullptr; }},
    {"AdjustTextAnswer", Fault::AdjustTextAnswer, 300,
     [](ReferenceHost&) {
         char32_t characters[4] = {U'a'};
         // Without the fault the answer would be the count passed in, 1.
         return AdjustText(characters, 4, 1) == 300;
     }},
    {"GetTextLengthNegative", Fault::GetTextLength, -5,
     [](ReferenceHost& host) {
         auto text = textOf<15>(U"");
         // Without the fault the letter a would replace this marker. With a negative length the
         // host must write no characters.
         setCharacterAt(*text, 0, U'#');
         GetText(host.makeText("abc"), &*text);
         const std::int32_t length = text->length;
         return length == -5 && characterAt(*text, 0) == U'#';
     }},
    {"GetTextLengthAboveCapacity", Fault::GetTextLength, 300,
     [](ReferenceHost& host) {
         auto text = textOf<15>(U"");
         setCharacterAt(*text, 15, U'#');
         GetText(host.makeText("abc"), &*text);
         const std::int32_t length = text->length;
         // Writes stop at the capacity, whatever length the host claims.
         return length == 300 && characterAt(*text, 2) == U'c' && characterAt(*text, 15) == U'#';
     }},
    {"ColumnCountAnswer", Fault::ColumnCountAnswer, -3,
     [](ReferenceHost& host) {
         HostListHandle list = openListWithRow(host);
         // Only a row was added, so the count without the fault is 0.
         const bool faulty = ColumnCount(list) == -3;
         FreeList(list);
         return faulty;
     }},
    {"GetBoolAnswer", Fault::GetBoolAnswer, 1,
     [](ReferenceHost& host) { return GetBool(host.makeBool(false)) == 1; }},
    {"ClearListDropsColumns", Fault::ClearListDropsColumns, 0,
     [](ReferenceHost& host) {
         HostListHandle list = openListWithRow(host);
         // Creates columns 1 and 2, which a regular ClearList would keep; otherwise the count
         // would be 0 with or without the fault.
         GetCell(list, 1, 2);
         ClearList(list);
         const bool dropped = ColumnCount(list) == 0;
         FreeList(list);
         return dropped;
     }},
};

class FaultMode : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMode, HitsTheCallsItIsSetForAndNoOthers) {
    const FaultCase& c = GetParam();
    ReferenceHost host;
    // Makes the given number of calls inside one message and returns, in call order, which of them
    // showed the fault.
    auto run = [&](int calls) {
        std::vector<bool> seen;
        host.beginMessage(MSG_CALL_FUNCTION);
        for (int i = 0; i < calls; ++i) seen.push_back(c.faulty(host));
        host.endMessage();
        return seen;
    };
    // The control run: without a fault no lambda may report one, or the results below would prove
    // nothing.
    EXPECT_EQ(run(2), (std::vector<bool>{false, false}));

    host.setFault(c.fault, c.answer);
    EXPECT_EQ(run(3), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(host.faultHits(c.fault), 3);

    // Setting the fault again restarts both counts: call 2 means the second call from here, and
    // the hits are 1 rather than 4.
    host.setFault(c.fault, c.answer, FaultWhen::onlyCall(2));
    EXPECT_EQ(run(3), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(host.faultHits(c.fault), 1);

    host.setFault(c.fault, c.answer, FaultWhen::fromCall(2));
    EXPECT_EQ(run(3), (std::vector<bool>{false, true, true}));

    host.clearFault(c.fault);
    EXPECT_EQ(run(1), (std::vector<bool>{false}));
    EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
}

INSTANTIATE_TEST_SUITE_P(RefhostFaults, FaultMode, ::testing::ValuesIn(kFaultCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ludra::refhost
