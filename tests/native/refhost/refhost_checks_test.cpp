// The reference host's contract checks, exercised without the library: each
// case plays a library that breaks one rule and must produce exactly one
// breach naming it, recorded against the message during which it happened;
// the correct sequences must stay quiet.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "bridge/messages.h"
#include "refhost/reference_host.h"
#include "tests/native/refhost/plugin_calls.h"

namespace ludra::refhost {
namespace {

using namespace services;

// Plays the library against a ReferenceHost that has no entry procedure: service calls are made by
// hand between beginMessage and endMessage, and the recorded breaches are then read. The
// rule-breaking sequences sit in one table run by a single parameterised test, which wants exactly
// one breach from each. The fixtures after it cover correct sequences, and result records that
// live from a call message to the release message. Some breaches are caught at the service call,
// others only when the message ends, so a sequence has to be closed with endMessage before it is
// judged.
struct BrokenCase {
    const char* name;
    std::function<void(ReferenceHost&)> setUp;     // before the message begins
    std::function<void(ReferenceHost&)> during;    // the library's (wrong) calls
    const char* expected;                          // a fragment of the one breach
    std::function<void(ReferenceHost&)> tearDown;  // after the message (frees test memory)
};

// The test calls all three hooks unconditionally, and an empty std::function would throw, so cases
// without a step use this one. It is defined above the table because the table copies it during
// initialisation.
const std::function<void(ReferenceHost&)> nothing = [](ReferenceHost&) {};

// The index counts from 0, while breach texts count from 1: record(host, 0) is "host record 1".
// The const_cast lets a case write to a host record as a library holding the raw chain could.
ParamRecord* record(ReferenceHost& host, std::size_t index) {
    return const_cast<ParamRecord*>(host.chain().at(index));
}

// Two records are the fewest that can be reordered, or lose one and still leave a chain.
void twoParams(ReferenceHost& host) {
    host.addParam(1, host.makeInteger(1));
    host.addParam(2, host.makeInteger(2));
}

// The list starts out empty and no column is defined, yet cases bind cells in columns 1 and 2 of
// its row. The caller must release the handle, or the open handle counts as a breach of its own.
HostListHandle listWithOneRow() {
    HostListHandle handle = NewList(nullptr);
    AddRow(handle);
    return handle;
}

// Left in the chain by a case; freed by its tear-down.
ParamRecord* leftOver = nullptr;
// The hooks of a case share nothing but the host, so the record travels from the message to the
// tear-down in leftOver. Freeing it only after endMessage keeps it in the chain for the checks
// made there.
void freeLeftOver(ReferenceHost& host) {
    unlinkAndFree(host, leftOver);
    leftOver = nullptr;
}

// The expected fragments use the host's own labels: v1 is a value from NewValue, h1 a value the
// host made, c1 a list cell, H1 a list handle and L1 the list behind it. They rely on each case
// having a host of its own, where counting starts at 1. A new case must break one rule only and
// tidy up the rest, since a second breach fails the test.
const BrokenCase kBrokenCases[] = {
    {"FreeValueOnAHostValue", nothing, [](ReferenceHost& host) { FreeValue(host.makeInteger(1)); },
     "which the library did not make", nothing},
    {"FreeValueOnAParametersValue",
     [](ReferenceHost& host) { host.addParam(1, host.makeText("x")); },
     [](ReferenceHost& host) { FreeValue(host.hostParam(1)->value); }, "host parameter 1", nothing},
    {"FreeValueOnACellsValue", nothing,
     [](ReferenceHost&) {
         HostListHandle handle = listWithOneRow();
         FreeValue(GetCell(handle, 1, 1));
         // Without this the open handle would be reported as well, making two breaches.
         FreeList(handle);
     },
     "a list cell's value", nothing},
    {"FreeValueTwice", nothing,
     [](ReferenceHost&) {
         HostValue value = NewValue();
         FreeValue(value);
         FreeValue(value);
     },
     "already freed", nothing},
    {"FreeValueOnAReferenceTheHostNeverMade", nothing,
     [](ReferenceHost&) {
         // The address of a local is a real, non-null pointer that the host cannot have handed
         // out.
         int stranger = 0;
         FreeValue(reinterpret_cast<HostValue>(&stranger));
     },
     "never made", nothing},
    {"ReadingAFreedValue", nothing,
     [](ReferenceHost&) {
         HostValue value = NewValue();
         FreeValue(value);
         GetLong(value);
     },
     "GetLong called with v1", nothing},
    {"UsingAReleasedListHandle", nothing,
     [](ReferenceHost&) {
         HostListHandle handle = NewList(nullptr);
         FreeList(handle);
         AddRow(handle);
     },
     "AddRow called with H1, which was already released", nothing},
    {"UsingAListHandleTheHostNeverMade", nothing,
     [](ReferenceHost&) {
         int stranger = 0;
         RowCount(reinterpret_cast<HostListHandle>(&stranger));
     },
     "list handle the host never made", nothing},
    {"KeepingANewValue", nothing, [](ReferenceHost&) { NewValue(); },
     "v1 (made by NewValue during message 0xc0000) is neither freed nor carried", nothing},
    {"LeavingAListHandleOpen", nothing, [](ReferenceHost&) { NewList(nullptr); },
     "list handle H1 on L1 is still open", nothing},
    {"UnlinkingAHostRecord", twoParams,
     [](ReferenceHost& host) { host.callInfo().chainHead = record(host, 1); },
     "host record 1 (number 1) was unlinked", nothing},
    {"ReorderingHostRecords", twoParams,
     [](ReferenceHost& host) {
         ParamRecord* first = record(host, 0);
         ParamRecord* second = record(host, 1);
         host.callInfo().chainHead = second;
         second->next = first;
         // first still points to second, so without this line the chain would be a loop and a walk
         // along it would not end.
         first->next = nullptr;
     },
     "reordered", nothing},
    {"RenumberingAHostRecord", twoParams, [](ReferenceHost& host) { record(host, 0)->number = 3; },
     "host record 1 (number 1) changed at byte 20", nothing},
    {"ReplacingAHostRecordsValue", twoParams,
     [](ReferenceHost& host) {
         // Flips the lowest byte only, so that the first changed byte is 8
         // wherever the value happens to lie.
         ParamRecord* second = record(host, 1);
         // The XOR inverts all eight bits, so the byte is sure to differ. On a little-endian
         // machine the lowest byte of a pointer is stored first, at the field's own offset.
         second->value =
             reinterpret_cast<HostValue>(reinterpret_cast<std::uintptr_t>(second->value) ^ 0xFF);
     },
     "host record 2 (number 2) changed at byte 8", nothing},
    {"SettingAnotherStateBitOfAHostRecord", twoParams,
     [](ReferenceHost& host) { record(host, 0)->state |= 0x40; }, "changed at byte 21", nothing},
    {"WritingTheHostsBytesOfTheCallInfo", nothing,
     [](ReferenceHost& host) { host.callInfo().hostOwned1[3] = 0; }, "CallInfo changed at byte 35",
     nothing},
    {"ATextOfTheWrongKind", nothing,
     [](ReferenceHost& host) {
         // textOf gives a well-formed text and the next line spoils one field of it, so the breach
         // can only concern that field.
         auto text = textOf<15>(U"ab");
         text->kind = 3;
         SetText(host.makeEmpty(), &*text, 255);
     },
     "SetText given a text of kind 3", nothing},
    {"ATextLongerThanItsCapacity", nothing,
     [](ReferenceHost& host) {
         auto text = textOf<15>(U"ab");
         // One more than the capacity of 15, the smallest length that breaks the rule.
         text->length = 16;
         ReportError(5, &*text);
         (void)host;
     },
     "ReportError given a text of length 16 and capacity 15", nothing},
    {"ATextOfNegativeLength", nothing,
     [](ReferenceHost&) {
         auto text = textOf<15>(U"ab");
         text->length = -1;
         OfferString(1, &*text, 2);
     },
     "OfferString given a text of length -1", nothing},
    {"SetCharsBeyondTheLongestWindowsText", nothing,
     [](ReferenceHost& host) {
         // The array is larger than the count passed, so even a host that read all 32768
         // characters would stay inside it. It is static because its 131200 bytes are a lot to put
         // on the stack.
         static char32_t characters[32'800] = {};
         SetChars(host.makeEmpty(), characters, 32'768);
     },
     "SetChars given count 32768", nothing},
    {"SetCharsWithANegativeCount", nothing,
     [](ReferenceHost& host) {
         char32_t characters[1] = {U'a'};
         SetChars(host.makeEmpty(), characters, -1);
     },
     "SetChars given count -1", nothing},
    {"WritingACellBoundReadOnly", nothing,
     [](ReferenceHost&) {
         HostListHandle handle = listWithOneRow();
         // Binding the cell read-only is allowed in itself; the breach comes from the write that
         // follows.
         SetLong(GetCell(handle, 1, 2, false), 7);
         FreeList(handle);
     },
     "SetLong wrote c1, a cell bound without the writable flag", nothing},
    {"NoteTextReadWithoutAGetText", nothing,
     [](ReferenceHost& host) { NoteTextRead(host.makeText("a")); },
     "not directly after its GetText", nothing},
    {"ANullValueNewValueNeverGave", nothing, [](ReferenceHost&) { GetLong(nullptr); },
     "GetLong called with a null value", nothing},
    {"AWrongConstantArgument", nothing,
     [](ReferenceHost& host) { GetBool(host.makeBool(true), 1); }, "GetBool given 1", nothing},
    {"ARecordWithoutTheLibraryBit", nothing,
     [](ReferenceHost& host) {
         leftOver = appendLibraryRecord(host, nullptr);
         // appendLibraryRecord has set the library's state bit, so clearing the state is what
         // breaks the rule. The record carries no value, which keeps value checks out of the case.
         leftOver->state = 0;
     },
     "a record the host did not make lacks state bit 0x40", freeLeftOver},
    {"AResultRecordCarryingAHostValue", nothing,
     [](ReferenceHost& host) { leftOver = appendLibraryRecord(host, host.makeInteger(4)); },
     "a result record carries h1 (a value the host made), which the library did not make",
     freeLeftOver},
    {"SetListWithAListNothingHolds", nothing,
     [](ReferenceHost&) {
         HostListHandle handle = NewList(nullptr);
         // The handle is all that holds this list. Once it is released the reference is stale, and
         // that is what SetList is given. The value is freed afterwards so that it does not count
         // as kept.
         HostListRef list = ListReference(handle);
         FreeList(handle);
         HostValue value = NewValue();
         SetList(value, list);
         FreeValue(value);
     },
     "SetList called with L1, a list nothing refers to any more", nothing},
    {"ACallIntoAnUnusedSlot", nothing,
     [](ReferenceHost&) { slotOf<std::int64_t (*)()>(ReferenceHost::valueServices(), 2)(); },
     "unused slot 2 of the value services table", nothing},
    {"ACallThroughALaterCallInfosTables", nothing,
     [](ReferenceHost& host) {
         const CallInfo decoy = host.decoyCallInfo();
         HostValue value = NewValue();
         // The value comes from the proper table and only the free goes through the decoy's. As
         // exactly one breach is expected, the host must still carry out that free; otherwise v1
         // would also be reported as kept.
         slotOf<ValueSlots::FreeValue>(decoy.valueServices, ValueSlots::kFreeValue)(value);
     },
     "FreeValue called through the tables of a later CallInfo", nothing},
};

class BrokenSequence : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenSequence, GivesExactlyOneBreachDuringItsMessage) {
    const BrokenCase& broken = GetParam();
    ReferenceHost host;
    // Parameters are added before the message begins, so that the library's later changes to their
    // records can be told from the host's own set-up.
    broken.setUp(host);
    host.beginMessage(MSG_CALL_FUNCTION);
    broken.during(host);
    host.endMessage();
    // Runs before the assertions, because a failed ASSERT leaves the function and would skip the
    // freeing.
    broken.tearDown(host);

    // Asserted first because the lines below index the breach.
    ASSERT_EQ(host.breaches().size(), 1u) << host.describeBreaches();
    EXPECT_EQ(host.breaches()[0].message, MSG_CALL_FUNCTION);
    EXPECT_NE(host.breaches()[0].description.find(broken.expected), std::string::npos)
        << host.describeBreaches();
}

// The case name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(RefhostChecks, BrokenSequence, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Correct sequences stay quiet --------------------------------------------

class RefhostChecks : public ::testing::Test {
protected:
    // Breaches pile up until cleared, so a check late in a test also covers the messages before
    // it.
    void expectQuiet() { EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches(); }
    ReferenceHost host;
};

TEST_F(RefhostChecks, AWellBehavedFunctionCallAndReleaseAreQuiet) {
    const HostValue list = host.makeList({{{kTypeInteger, 0, U"old"}}, {{Cell{1}}}});
    host.addParam(1, list, 1002);
    host.addParam(2, host.makeBool(true));
    host.addParam(3, host.makeText("ff"));

    host.beginMessage(MSG_CALL_FUNCTION);
    EXPECT_EQ(GetType(host.hostParam(1)->value), kTypeList);
    EXPECT_EQ(GetBool(host.hostParam(2)->value), kHostTrue);
    auto text = textOf<80>(U"");
    GetText(host.hostParam(3)->value, &*text);
    // Must come directly after the GetText of the same value; any other place is a breach, as the
    // table's NoteTextRead case shows.
    NoteTextRead(host.hostParam(3)->value);

    // The handle is opened on the parameter's own list, not on a new one, so the rows written here
    // are what the host reads back from the parameter at the end.
    HostListHandle handle = NewList(GetList(list));
    ClearList(handle);
    auto name = textOf<31>(U"ProcessID");
    EXPECT_EQ(DefineColumn(handle, 1, kTypeInteger, 0, &*name), 1);
    const std::int32_t row = AddRow(handle);
    HostValue cell = NewValue();
    FreeValue(cell);  // the handle made at construction, freed when bound to a cell
    cell = GetCell(handle, row, 1);
    SetLong(cell, 42);
    // Closes the handle before the message ends. The cell just written is not passed to FreeValue,
    // since a cell's value belongs to its list.
    FreeList(handle);
    // Marking a parameter changed is a write to a host record that the contract allows; setting
    // bit 0x40 in the same field is a breach.
    const_cast<ParamRecord*>(host.hostParam(1))->state |= kRecordChanged;

    HostValue result = NewValue();
    SetLong(result, 0);
    // The new value may outlive the message only because this record carries it; unfreed and
    // uncarried, it would be reported at endMessage.
    ParamRecord* resultRecord = appendLibraryRecord(host, result);
    host.endMessage();
    expectQuiet();
    EXPECT_TRUE(host.paramChanged(1));
    EXPECT_EQ(host.resultValue(), Cell{0});

    host.beginMessage(MSG_RELEASE_RECORDS);
    FreeValue(result);
    unlinkAndFree(host, resultRecord);
    host.endMessage();
    expectQuiet();
    // The old row is gone and the 42 is there, even after the release: the result record and the
    // parameter's list have separate lifetimes.
    EXPECT_EQ(host.readListOf(list).rows, (std::vector<std::vector<Cell>>{{Cell{42}}}));
}

TEST_F(RefhostChecks, ANullValueAfterNewValueGaveNoneIsNoBreach) {
    // Only the first NewValue call fails. Having given out a null value itself, the host must then
    // accept null in later calls; the table's GetLong(nullptr), with no such failure before it, is
    // a breach.
    host.setFault(Fault::NewValueGivesNull, 0, FaultWhen::onlyCall(1));
    host.beginMessage(MSG_CALL_FUNCTION);
    const HostValue none = NewValue();
    EXPECT_EQ(none, nullptr);
    // Writing to the null value has no effect, so the read below still gives 0.
    SetLong(none, 1);
    EXPECT_EQ(GetLong(none), 0);
    host.endMessage();
    expectQuiet();
}

TEST_F(RefhostChecks, SetCharsUpToTheLoadArraySizeIsQuiet) {
    char32_t characters[256];
    std::fill(std::begin(characters), std::end(characters), U'x');
    host.beginMessage(MSG_LIBRARY_NAME);
    SetChars(host.makeEmpty(), characters, 256);
    // A count of 0 is allowed; with the table's case of -1 this fixes the lower limit exactly.
    SetChars(host.makeEmpty(), characters, 0);
    host.endMessage();
    expectQuiet();
}

// --- Checks that span the release message ------------------------------------

class ReleaseChecks : public RefhostChecks {
protected:
    // Leaves the value unfreed and its record in the chain, which is correct until the release
    // message. Each test then decides which of the two to release, through value and result.
    void callThatReturnsAResult() {
        host.addParam(1, host.makeInteger(5), 1000);
        host.beginMessage(MSG_CALL_FUNCTION);
        value = NewValue();
        result = appendLibraryRecord(host, value);
        host.endMessage();
        expectQuiet();
    }
    HostValue value = nullptr;
    ParamRecord* result = nullptr;
};

TEST_F(ReleaseChecks, AResultRecordLeftInTheChainIsABreach) {
    callThatReturnsAResult();
    host.send(MSG_RELEASE_RECORDS);  // no entry procedure: nobody releases anything
    // The send has recorded a breach for the absent entry procedure. Clearing it lets the empty
    // release message below be judged alone.
    host.clearBreaches();
    host.beginMessage(MSG_RELEASE_RECORDS);
    host.endMessage();
    // The value is not freed either, but only the record is reported, because the record still
    // carries the value.
    ASSERT_EQ(host.breaches().size(), 1u) << host.describeBreaches();
    EXPECT_EQ(host.breaches()[0].message, MSG_RELEASE_RECORDS);
    EXPECT_NE(host.breaches()[0].description.find("still in the chain after the release"),
              std::string::npos);
    // Test memory from calloc: the host does not free the record.
    unlinkAndFree(host, result);
}

TEST_F(ReleaseChecks, AResultValueNotFreedByTheReleaseIsABreach) {
    callThatReturnsAResult();
    host.beginMessage(MSG_RELEASE_RECORDS);
    // The opposite of the test above: the record goes, so nothing carries v1 any more, and the
    // missing FreeValue is the one breach.
    unlinkAndFree(host, result);
    host.endMessage();
    ASSERT_EQ(host.breaches().size(), 1u) << host.describeBreaches();
    EXPECT_NE(host.breaches()[0].description.find("v1, a result record's value, was not freed"),
              std::string::npos);
}

TEST_F(ReleaseChecks, AResultRecordMayOutliveOtherMessagesUntilTheRelease) {
    callThatReturnsAResult();
    // Any message other than the release may pass while the result waits in the chain.
    host.beginMessage(MSG_ANSWERED_525);
    host.endMessage();
    expectQuiet();
    host.beginMessage(MSG_RELEASE_RECORDS);
    // The value and its record are two separate releases, and both must happen before this message
    // ends.
    FreeValue(value);
    unlinkAndFree(host, result);
    host.endMessage();
    expectQuiet();
}

TEST_F(RefhostChecks, ABreachOutsideAnyMessageIsRecordedAsSuch) {
    // There is no endMessage here, so the breach has to be recorded at the call itself, under
    // kNoMessage.
    FreeValue(host.makeInteger(1));
    ASSERT_EQ(host.breaches().size(), 1u);
    EXPECT_EQ(host.breaches()[0].message, kNoMessage);
    EXPECT_NE(host.describeBreaches().find("outside any message"), std::string::npos);
}

// Breaches name the message they happened in: every message of the contract
// by its name, the others by their number.
TEST(RefhostMessageNames, EveryMessageOfTheContractHasItsName) {
    // The numbers are written out, so a changed constant would show up here. MSG_ANSWERED_1 stands
    // for two messages, 0xa0000 and 0x310000, which only the number in brackets tells apart.
    // Numbers without a contract name fall into two groups, such as 0x9000, called a window
    // message, and 0x123456, called just a message.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0x10000, "MSG_LIBRARY_NAME (0x10000)"},
        {0x30000, "MSG_CONSTANT_PREFIX (0x30000)"},
        {0x60000, "MSG_CONSTANTS (0x60000)"},
        {0x90000, "MSG_ANSWERED_525 (0x90000)"},
        {0xA0000, "MSG_ANSWERED_1 (0xa0000)"},
        {0xC0000, "MSG_CALL_FUNCTION (0xc0000)"},
        {0xD0000, "MSG_RELEASE_RECORDS (0xd0000)"},
        {0x2E0000, "MSG_ANSWERED_65536 (0x2e0000)"},
        {0x310000, "MSG_ANSWERED_1 (0x310000)"},
        {0x360000, "MSG_FUNCTIONS (0x360000)"},
        {0x540000, "MSG_OFFER_STRINGS (0x540000)"},
        {0x9000, "window message 0x9000"},
        {0x123456, "message 0x123456"},
        {kNoMessage, "outside any message"},
    };
    for (const auto& [message, name] : cases) EXPECT_EQ(messageName(message), name);
}

TEST_F(RefhostChecks, ASendWithoutAnEntryProcedureIsABreachNotACrash) {
    // The send answers 0 and returns normally, so the test can go on to read the breach.
    EXPECT_EQ(host.send(MSG_CALL_FUNCTION), 0);
    ASSERT_EQ(host.breaches().size(), 1u);
    EXPECT_NE(host.breaches()[0].description.find("without an entry procedure"), std::string::npos);
}

}  // namespace
}  // namespace ludra::refhost
