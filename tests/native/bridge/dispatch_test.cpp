// MSG_CALL_FUNCTION: the id, the parameters gathered, the result record, and
// what a call that fails part way leaves behind.
#include <gtest/gtest.h>

#include "bridge/dispatch.h"
#include "bridge/script_functions.h"
#include "tests/native/failing_allocator.h"
#include "tests/native/host_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;

class DispatchTest : public testing::HostTest {};

TEST_F(DispatchTest, RecordsOneTwoAndFourCountTwoAndTheFourthLandsInEntryThree) {
    host.addParam(1, host.makeInteger(1), 1001);
    host.addParam(4, host.makeInteger(4));
    host.addParam(2, host.makeInteger(2));
    const ScriptCall call = gatherArguments(host.callInfo());
    EXPECT_EQ(call.paramCount, 2);
    EXPECT_EQ(call.params[0], host.hostParam(1));
    EXPECT_EQ(call.params[1], host.hostParam(2));
    EXPECT_EQ(call.params[2], nullptr);
    EXPECT_EQ(call.params[3], host.hostParam(4));
    EXPECT_EQ(call.params[5], nullptr);
    EXPECT_EQ(&call.callInfo, &host.callInfo());
}

// A host that sends a call before releasing an earlier reply's result: the
// chain then begins with the library's result record (id 0), and the call is
// still found by the id in the host's first record.
TEST_F(DispatchTest, ACallBehindAnUnreleasedResultIsStillFound) {
    host.send(MSG_LIBRARY_NAME);
    ASSERT_EQ(host.chain().size(), 1u);
    host.addParam(1, host.makeInteger(16), 1000);
    EXPECT_EQ(host.send(MSG_CALL_FUNCTION), 1);
    const auto chain = host.chain();
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(host.readValue(chain[2]->value), (Cell{std::u32string(U"10")}));
    host.send(MSG_RELEASE_RECORDS);
}

// Ids that can never be a function's: the table may grow without these
// turning into known ones.
TEST_F(DispatchTest, AnUnknownIdRepliesZeroAndLeavesTheChainAsItWas) {
    for (const std::int32_t id : {999, 0, -1}) {
        host.resetChain();
        host.addParam(1, host.makeInteger(5), id);
        host.clearCalls();
        EXPECT_EQ(host.send(MSG_CALL_FUNCTION), 0) << id;
        EXPECT_EQ(host.chain().size(), 1u);
        EXPECT_EQ(host.callSequence(), "");
    }
}

// A function whose one declared parameter is "none" takes no parameter.
bool takesNoParameter(const FunctionDescriptor& row) {
    return row.params.size() == 1 && row.params[0].type == kTypeNone;
}

// Every row of the table can be called, and its result reaches the host with
// the type the row declares: a wrong call (no parameter for a function that
// takes some, one for a function that takes none) gives -1 or an empty text.
TEST_F(DispatchTest, EveryRowAnswersWithItsDeclaredResultType) {
    for (const FunctionDescriptor& row : scriptFunctions()) {
        const auto id = static_cast<std::int32_t>(row.id);
        host.resetChain();
        if (takesNoParameter(row)) {
            host.setUpCall(id, {host.makeInteger(1)});
        } else {
            host.setUpCall(id, {});
        }
        ASSERT_EQ(host.send(MSG_CALL_FUNCTION), 1) << id;
        EXPECT_EQ(host.resultType(), row.resultType) << id;
        if (row.resultType == kTypeInteger) {
            EXPECT_EQ(host.resultValue(), Cell{std::int32_t{-1}}) << id;
        } else {
            EXPECT_EQ(host.resultValue(), Cell{std::u32string()}) << id;
        }
        host.send(MSG_RELEASE_RECORDS);
    }
}

TEST_F(DispatchTest, AnEmptyChainIsIdZeroAndUnknown) {
    EXPECT_EQ(host.send(MSG_CALL_FUNCTION), 0);
    EXPECT_TRUE(host.chain().empty());
}

TEST_F(DispatchTest, AnIntegerFunctionsStatusBecomesTheResultRecord) {
    host.setUpCall(static_cast<std::int32_t>(FunctionId::HexToDec),
                   {host.makeText("ff"), host.makeText("1")});  // two: a wrong call
    EXPECT_EQ(host.send(MSG_CALL_FUNCTION), 1);
    const ParamRecord* result = host.resultRecord();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->state, kRecordMadeByLibrary);
    EXPECT_EQ(host.chain().back(), result);
    EXPECT_EQ(host.resultValue(), Cell{std::int32_t{-1}});
    host.send(MSG_RELEASE_RECORDS);
    EXPECT_EQ(host.resultRecord(), nullptr);
}

TEST_F(DispatchTest, ATextFunctionCalledWronglyGivesAnEmptyTextNotMinusOne) {
    host.setUpCall(static_cast<std::int32_t>(FunctionId::DecToHex), {});  // needs one parameter
    EXPECT_EQ(host.send(MSG_CALL_FUNCTION), 1);
    EXPECT_EQ(host.resultValue(), Cell{std::u32string()});
    EXPECT_EQ(host.resultType(), kTypeCharacter);
    host.send(MSG_RELEASE_RECORDS);
}

// The host is told how many characters of a text result it may take: the
// whole result text, 80 characters.
TEST_F(DispatchTest, ATextResultIsSetWithTheLimitOfTheResultText) {
    host.setUpCall(static_cast<std::int32_t>(FunctionId::DecToHex), {host.makeInteger(-1)});
    host.clearCalls();
    EXPECT_EQ(host.send(MSG_CALL_FUNCTION), 1);
    const auto setTexts = host.callsTo("SetText");
    ASSERT_EQ(setTexts.size(), 1u);
    EXPECT_EQ(setTexts[0].text(), "SetText v1 \"ffffffffffffffff\" 80");
    host.send(MSG_RELEASE_RECORDS);
}

// Every allocation the call makes is made to fail in turn: the reply is 0, no
// result record is left half made, and the host sees nothing unfreed.
TEST_F(DispatchTest, AnAllocationFailureAnywhereLeavesNoResultAndNoValue) {
    for (std::int64_t n = 1;; ++n) {
        host.resetChain();
        host.setUpCall(static_cast<std::int32_t>(FunctionId::HexToDec), {host.makeText("ff")});
        std::int64_t reply = 0;
        bool failed = false;
        {
            testing::AllocationFailure failure(n);
            reply = host.send(MSG_CALL_FUNCTION);
            failed = failure.happened();
        }
        if (!failed) {
            EXPECT_EQ(reply, 1);
            host.send(MSG_RELEASE_RECORDS);
            break;
        }
        EXPECT_EQ(reply, 0) << "allocation " << n;
        EXPECT_EQ(host.resultRecord(), nullptr) << "allocation " << n;
        EXPECT_EQ(host.liveLibraryValues(), 0) << "allocation " << n;
        host.send(MSG_RELEASE_RECORDS);
        ASSERT_LT(n, 1000);
    }
}

}  // namespace
}  // namespace ludra
