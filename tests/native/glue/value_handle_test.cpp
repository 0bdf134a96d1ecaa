// ValueHandle: which values it makes and frees, and which writes it drops,
// checked against the reference host's call log.
#include <gtest/gtest.h>

#include <stdexcept>

#include "glue/host_text.h"
#include "glue/list_handle.h"
#include "glue/param_chain.h"
#include "glue/value_handle.h"
#include "tests/native/host_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;
using refhost::Fault;
using testing::duringMessage;

// The tests read the host's call log, where values made by NewValue are named v1, v2 and so on in
// order. Values the test makes through host.makeInteger and its like do not appear there.
class ValueHandleTest : public testing::HostTest {};

TEST_F(ValueHandleTest, DefaultConstructionMakesOneValueAndFreesThatOne) {
    duringMessage(host, [] { ValueHandle handle; });
    EXPECT_EQ(host.callSequence(), "NewValue -> v1, FreeValue v1");
}

TEST_F(ValueHandleTest, BorrowingANonNullReferenceCallsNothing) {
    const HostValue value = host.makeInteger(7);
    duringMessage(host, [&] {
        ValueHandle handle(value);
        EXPECT_FALSE(handle.owned());
    });
    // An empty log means that the handle neither made a value nor freed the borrowed one when it
    // went out of scope.
    EXPECT_EQ(host.callSequence(), "");
    EXPECT_TRUE(host.isLive(value));
}

TEST_F(ValueHandleTest, ANullReferenceGetsANewValueThatIsFreedAgain) {
    duringMessage(host, [] {
        // A null reference leaves nothing to borrow, so the handle makes a value of its own and
        // has to free it like a default-constructed one.
        ValueHandle handle(nullptr);
        EXPECT_TRUE(handle.owned());
    });
    EXPECT_EQ(host.callSequence(), "NewValue -> v1, FreeValue v1");
}

TEST_F(ValueHandleTest, OnlyTheFirstOfTwoRebindsFreesAnything) {
    const HostValue first = host.makeInteger(1);
    const HostValue second = host.makeInteger(2);
    duringMessage(host, [&] {
        ValueHandle handle;
        // The handle gives up its own v1 here and borrows from now on. The second rebind only
        // swaps one borrowed value for another, so there is nothing left to free.
        handle.Rebind(first);
        handle.Rebind(second);
        EXPECT_EQ(handle.value(), second);
    });
    EXPECT_EQ(host.callSequence(), "NewValue -> v1, FreeValue v1");
}

TEST_F(ValueHandleTest, AnOwnedValueIsFreedWhenAnExceptionLeavesTheScope) {
    duringMessage(host, [] {
        try {
            ValueHandle handle;
            // Unwinding runs the handle's destructor, which is what frees the value on this path.
            throw std::runtime_error("abandoned part way");
        } catch (const std::runtime_error&) {
        }
    });
    EXPECT_EQ(host.callSequence(), "NewValue -> v1, FreeValue v1");
}

TEST_F(ValueHandleTest, NoValueFromTheHostIsNeverFreed) {
    host.setFault(Fault::NewValueGivesNull);
    duringMessage(host, [] {
        ValueHandle handle;
        EXPECT_EQ(handle.value(), nullptr);
        // The handle holds null, and the fault is still set. Neither this rebind nor the
        // destructor may pass null to FreeValue.
        handle.Rebind(nullptr);
    });
    EXPECT_EQ(host.callCount("FreeValue"), 0);
}

TEST_F(ValueHandleTest, ReadOnlyHandleDropsEveryWriteButStillReads) {
    // One integer column and one row whose cell holds 5.
    const HostValue list =
        host.makeList({{refhost::ColumnInfo{kTypeInteger, 0, U"n"}}, {{Cell{std::int32_t{5}}}}});
    duringMessage(host, [&] {
        ValueHandle owner(list);
        auto handle = owner.GetList();
        // Starts on a value of 0, so that reading 5 further down shows that GetCell bound the
        // handle to the list's cell.
        ValueHandle cell(host.makeInteger(0));
        ASSERT_TRUE(handle->GetCell(1, 1, cell, /*writable=*/false));
        EXPECT_TRUE(cell.readOnly());
        // Clears what GetList and GetCell logged; from here on the log must stay empty until
        // GetLong.
        host.clearCalls();

        HostTextBuffer<15> text;
        assignUtf16(text, u"x");
        const char32_t characters[] = {U'y'};
        cell.SetText(*text, 15);
        cell.SetChars(characters, 1);
        cell.SetLong(9);
        cell.SetList(*handle, 1);
        EXPECT_EQ(host.callSequence(), "");
        EXPECT_EQ(cell.GetLong(), 5);
        EXPECT_EQ(host.callCount("GetLong"), 1);
    });
}

TEST_F(ValueHandleTest, AResultRecordTakesTheValueAndTheHandleCanStillWrite) {
    duringMessage(host, [&] {
        ValueHandle handle;
        // The record takes over the duty to free, but the handle keeps the reference. A function
        // can therefore append its result first and write the text afterwards.
        appendRecord(host.callInfo(), handle);
        EXPECT_FALSE(handle.owned());
        HostTextBuffer<80> text;
        assignUtf16(text, u"ff");
        handle.SetText(*text, 80);
    });
    EXPECT_EQ(host.callCount("SetText"), 1);
    // The handle is gone by now and has freed nothing; the release message below frees the value
    // through its record.
    EXPECT_EQ(host.callCount("FreeValue"), 0);
    EXPECT_EQ(host.resultValue(), Cell{std::u32string(U"ff")});
    host.send(MSG_RELEASE_RECORDS);
    EXPECT_EQ(host.callCount("FreeValue"), 1);
}

TEST_F(ValueHandleTest, SetListWithoutAListPassesANullReferenceWithTheFlag) {
    duringMessage(host, [] {
        ValueHandle handle;
        handle.SetList(ListHandle(), 1);
    });
    const auto calls = host.callsTo("SetList");
    ASSERT_EQ(calls.size(), 1u);
    // Argument 1 is the list and argument 2 the flag. The call has to reach the host even without
    // a list.
    EXPECT_EQ(calls[0].args.at(1), "null");
    EXPECT_EQ(calls[0].args.at(2), "1");
}

TEST_F(ValueHandleTest, AHostTextLengthOutOfRangeIsBoundedAfterTheRead) {
    const HostValue value = host.makeText("abc");
    for (const std::int64_t written : {-3, 200}) {
        // The fault makes GetText leave this length in the text, -3 below the range and 200 above
        // the capacity of 80. GetText has to bound it after the host has returned.
        host.setFault(Fault::GetTextLength, written);
        duringMessage(host, [&] {
            HostTextBuffer<80> text;
            initText(text);
            ValueHandle(value).GetText(*text);
            // Copied out because gtest binds references to its arguments and the field is packed.
            const std::int32_t length = text->length;
            EXPECT_GE(length, 0);
            EXPECT_LE(length, 80);
        });
    }
}

TEST_F(ValueHandleTest, GetListOnAValueWithoutAListMakesNoHandle) {
    const HostValue value = host.makeInteger(3);
    duringMessage(host, [&] { EXPECT_FALSE(ValueHandle(value).GetList().has_value()); });
    // Asking for the list of an integer must not create one along the way.
    EXPECT_EQ(host.callCount("NewList"), 0);
}

}  // namespace
}  // namespace ludra
