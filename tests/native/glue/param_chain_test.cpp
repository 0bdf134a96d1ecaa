// The parameter chain: lookup, counting, appending, marking and release.
#include <gtest/gtest.h>

#include <string>

#include "glue/param_chain.h"
#include "glue/value_handle.h"
#include "tests/native/host_fixture.h"

namespace ludra {
namespace {

using testing::duringMessage;

// gtest binds references to its arguments: the unaligned next field is copied out first.
ParamRecord* nextOf(const ParamRecord* record) {
    return record->next;
}

// A parameter chain is a linked list of ParamRecord that starts at CallInfo::chainHead. The tests
// add host records through host.addParam and library records through appendResult, then look at
// the chain from both sides.
class ParamChainTest : public testing::HostTest {
protected:
    CallInfo& info() { return host.callInfo(); }
    // The handle is a local and ends on return. By then appendRecord has taken its value into the
    // record, so the value stays live until the release message.
    ParamRecord* appendResult() {
        ValueHandle value;
        return appendRecord(info(), value);
    }
};

TEST_F(ParamChainTest, AnEmptyChainHoldsNothing) {
    duringMessage(host, [&] {
        // 0 is the number results carry, 1 the first parameter and 255 the largest number a byte
        // holds.
        for (const int number : {0, 1, 255}) EXPECT_EQ(findParam(info(), number), nullptr);
        EXPECT_EQ(countParams(info()), 0);
        // With no record to find, marking and releasing must return without effect; the head
        // staying null is the check.
        markChanged(info(), 1);
        releaseLibraryRecords(info());
        EXPECT_EQ(info().chainHead, nullptr);
    });
}

TEST_F(ParamChainTest, NumbersOutsideAByteFindNothing) {
    host.addParam(0, host.makeInteger(1));
    duringMessage(host, [&] {
        EXPECT_NE(findParam(info(), 0), nullptr);
        // A record keeps its number in a byte. Cut to a byte, 256 would become 0 and match the
        // record added above, so the range has to be tested before the comparison.
        EXPECT_EQ(findParam(info(), 256), nullptr);
        EXPECT_EQ(findParam(info(), -1), nullptr);
        // The same rule for marking: 256 must not reach record 0, whose state is checked after the
        // message.
        markChanged(info(), 256);
    });
    EXPECT_FALSE(host.paramChanged(0));
}

// The numbers are chained in the order given, and count is what countParams must answer for that
// chain.
struct CountCase {
    std::vector<std::uint8_t> numbers;
    std::uint16_t count;
};

class CountParams : public testing::HostTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountParams, CountsConsecutiveNumbersFromOne) {
    for (const std::uint8_t number : GetParam().numbers) host.addParam(number, host.makeInteger(0));
    duringMessage(host, [&] { EXPECT_EQ(countParams(host.callInfo()), GetParam().count); });
}

// The count runs from 1 up to the first gap, whatever the order in the chain. {1, 2, 4} gives 2
// because 3 is missing, {2, 3} gives 0 because 1 is missing, and {3, 1, 2} gives 3. Record 0 is
// not counted, and a number chained twice counts once, so {1, 1, 2} gives 2.
INSTANTIATE_TEST_SUITE_P(Chains, CountParams,
                         ::testing::Values(CountCase{{1, 2, 4}, 2}, CountCase{{2, 3}, 0},
                                           CountCase{{3, 1, 2}, 3}, CountCase{{0, 1}, 1},
                                           CountCase{{1, 1, 2}, 2}, CountCase{{}, 0}),
                         [](const ::testing::TestParamInfo<CountCase>& param) {
                             // "Records_1_2_4", "NoRecords": the numbers chained.
                             std::string name =
                                 param.param.numbers.empty() ? "NoRecords" : "Records";
                             // gtest needs a distinct name for each case, and the numbers joined
                             // in chain order give one.
                             for (const std::uint8_t n : param.param.numbers)
                                 name += "_" + std::to_string(n);
                             return name;
                         });

TEST_F(ParamChainTest, AResultRecordIsZeroFilledAndOwnsItsValue) {
    duringMessage(host, [&] {
        ParamRecord* record = appendResult();
        ASSERT_EQ(info().chainHead, record);
        EXPECT_EQ(record->id, 0);
        EXPECT_EQ(record->flags, 0u);
        EXPECT_EQ(record->extra, 0u);
        EXPECT_EQ(record->number, 0);
        EXPECT_EQ(record->state, kRecordMadeByLibrary);
        EXPECT_EQ(nextOf(record), nullptr);
        for (const std::uint8_t byte : record->reserved) EXPECT_EQ(byte, 0);
        // The handle inside appendResult is gone by now, so a live value shows that the record
        // owns it.
        EXPECT_TRUE(host.isLive(record->value));
        ParamRecord* second = appendResult();
        // A new record goes to the tail: the head stays the first one, and its next field leads to
        // the second.
        EXPECT_EQ(nextOf(record), second);
    });
}

TEST_F(ParamChainTest, ReleaseKeepsHostRecordsInOrderAndFreesOnlyLibraryValues) {
    for (std::uint8_t number = 1; number <= 3; ++number)
        host.addParam(number, host.makeInteger(number));
    duringMessage(host, [&] { appendResult(); });
    // Three host records and, behind them at index 3, the library's one.
    ASSERT_EQ(host.chain().size(), 4u);
    EXPECT_EQ(host.chain()[3], host.resultRecord());
    // Drops the calls made while appending, so that the sequence compared below holds the calls of
    // the release alone.
    host.clearCalls();
    host.send(MSG_RELEASE_RECORDS);
    const auto chain = host.chain();
    ASSERT_EQ(chain.size(), 3u);
    for (std::uint8_t number = 1; number <= 3; ++number)
        EXPECT_EQ(chain[number - 1u], host.hostParam(number));
    // v1 is the value made for the result record. The values of the three parameters belong to the
    // host and must not show up here.
    EXPECT_EQ(host.callSequence(), "FreeValue v1");
}

TEST_F(ParamChainTest, LibraryRecordsBeforeAHostRecordAreUnlinkedFromTheHead) {
    duringMessage(host, [&] {
        appendResult();
        appendResult();
    });
    // The host record is chained behind two library records, so the release has to move chainHead
    // itself twice and not only the next field of a preceding record.
    host.addParam(1, host.makeInteger(1));
    host.send(MSG_RELEASE_RECORDS);
    ASSERT_EQ(host.chain().size(), 1u);
    EXPECT_EQ(info().chainHead, host.hostParam(1));
    EXPECT_EQ(nextOf(info().chainHead), nullptr);
    EXPECT_EQ(host.callCount("FreeValue"), 2);
}

TEST_F(ParamChainTest, LibraryRecordsAloneLeaveAnEmptyChainAndANullValueIsNotFreed) {
    duringMessage(host, [&] {
        // The first record is appended while NewValue gives null, the second with a real value.
        // Both must be unlinked, but only the second has anything to free, which is the single
        // FreeValue in the log.
        host.setFault(refhost::Fault::NewValueGivesNull);
        appendResult();
        host.clearFaults();
        appendResult();
    });
    host.clearCalls();
    host.send(MSG_RELEASE_RECORDS);
    EXPECT_EQ(info().chainHead, nullptr);
    EXPECT_EQ(host.callSequence(), "FreeValue v1");
}

TEST_F(ParamChainTest, MarkChangedSetsBitFourOnTheFirstMatchOnly) {
    ParamRecord& first = host.addParam(1, host.makeInteger(1));
    first.state = 0x01;
    ParamRecord& second = host.addParam(1, host.makeInteger(2));
    duringMessage(host, [&] { markChanged(info(), 1); });
    // The mark is the bit 0x04, added to what is there: 0x01 becomes 0x05. The search ends at the
    // first match, so the second record with number 1 keeps 0x00.
    EXPECT_EQ(first.state, 0x05);
    EXPECT_EQ(second.state, 0x00);
}

// Records the library appended and the host has not released yet are no
// parameters: lookup, counting and marking pass them over, whatever number
// they carry (the library numbers its results 0; 1 and 2 show the rule).
TEST_F(ParamChainTest, LookupsPassOverLibraryRecords) {
    std::vector<ParamRecord*> library;
    duringMessage(host, [&] {
        for (const int number : {0, 1, 2}) {
            library.push_back(appendResult());
            library.back()->number = static_cast<std::uint8_t>(number);
        }
    });
    // Both host records land behind the three library records, so a lookup that stopped at the
    // first equal number would return a library record for 0 and for 2.
    ParamRecord& hostZero = host.addParam(0, host.makeList());
    ParamRecord& hostTwo = host.addParam(2, host.makeInteger(2));
    duringMessage(host, [&] {
        EXPECT_EQ(findParam(info(), 0), &hostZero);
        EXPECT_EQ(findParam(info(), 1), nullptr);
        EXPECT_EQ(findParam(info(), 2), &hostTwo);
        // The host's own records are 0 and 2. Number 1 exists only on a library record, so
        // counting from 1 ends at once.
        EXPECT_EQ(countParams(info()), 0);
        markChanged(info(), 1);
    });
    for (const ParamRecord* record : library) EXPECT_EQ(record->state, kRecordMadeByLibrary);
}

// A record made ahead of the work it carries the result of: nothing is in
// the chain until it is linked, and one never linked goes without a trace.
TEST_F(ParamChainTest, AnUnlinkedRecordJoinsTheChainOnlyWhenLinked) {
    host.addParam(1, host.makeInteger(1));
    duringMessage(host, [&] {
        // Made but never linked: it ends with this scope, and the chain still holds only the
        // host's record afterwards.
        UnlinkedRecord dropped;
        ASSERT_TRUE(dropped.made());
    });
    ASSERT_EQ(host.chain().size(), 1u);
    HostValue carried = nullptr;
    duringMessage(host, [&] {
        UnlinkedRecord record;
        ASSERT_TRUE(record.made());
        ValueHandle value;
        // Copied before link takes the value over, to compare with what the result record holds
        // after the message.
        carried = value.value();
        EXPECT_EQ(host.chain().size(), 1u);
        ParamRecord* const linked = record.link(info(), value);
        EXPECT_EQ(nextOf(info().chainHead), linked);
        EXPECT_EQ(linked->state, kRecordMadeByLibrary);
        EXPECT_FALSE(value.owned());
    });
    ASSERT_EQ(host.chain().size(), 2u);
    EXPECT_EQ(host.resultRecord()->value, carried);
    // The one live value is the one the linked record carries; the dropped record leaves none
    // behind.
    EXPECT_EQ(host.liveLibraryValues(), 1);
}

}  // namespace
}  // namespace ludra
