// ListHandle: its host calls, its answers without a list, and cell binding.
#include <gtest/gtest.h>

#include <optional>

#include "glue/host_text.h"
#include "glue/list_handle.h"
#include "glue/value_handle.h"
#include "tests/native/host_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;
using refhost::ColumnInfo;
using refhost::Fault;
using refhost::ListSnapshot;
using testing::duringMessage;

class ListHandleTest : public testing::HostTest {};

TEST_F(ListHandleTest, WithoutAListEveryOperationGivesItsFixedAnswerAndCallsNothing) {
    // The handle still gets constructed, but with no list behind it, which is the state every call
    // below runs in.
    host.setFault(Fault::NewListGivesNull);
    duringMessage(host, [&] {
        // Held in an optional so the handle can be destroyed before the call log is checked.
        std::optional<ListHandle> list(ListHandle::newCleared());
        host.clearCalls();
        HostTextBuffer<31> name;
        assignUtf16(name, u"Name");
        ValueHandle cell(host.makeInteger(1));
        const HostValue before = cell.value();

        EXPECT_EQ(list->ClearList(), 1);
        EXPECT_FALSE(list->DefineColumn(1, kTypeCharacter, 255, *name));
        EXPECT_EQ(list->AddRow(), -1);
        EXPECT_EQ(list->RowCount(), 0);
        EXPECT_EQ(list->ListReference(), nullptr);
        EXPECT_FALSE(list->GetCell(1, 1, cell, true));
        EXPECT_EQ(cell.value(), before);
        // Destroying the handle here brings its destructor under the check below: with no list
        // there must be no FreeList call.
        list.reset();
        EXPECT_EQ(host.callSequence(), "");
    });
}

// The handle dies at the end of the lambda, so the expected sequence covers its whole life, from
// NewList to FreeList.
TEST_F(ListHandleTest, ANewListIsClearedOnceWithOne) {
    duringMessage(host, [] { auto list = ListHandle::newCleared(); });
    EXPECT_EQ(host.callSequence(), "NewList null -> H1, ClearList H1 -> 1, FreeList H1");
}

TEST_F(ListHandleTest, BindingADefaultHandleFreesItsOwnValueFirstAndOnlyOnce) {
    const HostValue holder =
        host.makeList({{ColumnInfo{kTypeInteger, 0, U"a"}, ColumnInfo{kTypeInteger, 0, U"b"}},
                       {{Cell{std::int32_t{1}}, Cell{std::int32_t{2}}}}});
    duringMessage(host, [&] {
        auto list = ValueHandle(holder).GetList();
        // Drops the calls made while fetching the list, so that index 0 below is the creation of
        // the cell's own value.
        host.clearCalls();
        ValueHandle cell;
        ASSERT_TRUE(list->GetCell(1, 1, cell, true));
        EXPECT_FALSE(cell.owned());
        EXPECT_FALSE(cell.readOnly());
        // The handle now refers to a cell it does not own, so rebinding must free nothing; a
        // second FreeValue would hit a value that belongs to the list.
        ASSERT_TRUE(list->GetCell(1, 2, cell, true));
        EXPECT_EQ(cell.GetLong(), 2);
    });
    // Counted after the lambda, so the cell handle's destructor is included.
    EXPECT_EQ(host.callCount("FreeValue"), 1);
    const auto calls = host.callTexts();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "NewValue -> v1");
    EXPECT_EQ(calls[2], "FreeValue v1");  // during the first binding, after GetCell
}

// GetCell has to succeed before the handle gives up its own value; otherwise a failure would leave
// it pointing at a freed one.
TEST_F(ListHandleTest, ACellTheHostCannotGiveLeavesTheHandleWhereItWas) {
    const HostValue holder = host.makeList();
    duringMessage(host, [&] {
        auto list = ValueHandle(holder).GetList();
        ValueHandle cell;
        const HostValue own = cell.value();
        EXPECT_FALSE(list->GetCell(5, 1, cell, true));  // the list has no row 5
        EXPECT_EQ(cell.value(), own);
        EXPECT_TRUE(cell.owned());
        host.setFault(Fault::GetCellGivesNone);
        // Row 1 now exists, so the second failure comes from the fault and not from a missing row.
        list->AddRow();
        EXPECT_FALSE(list->GetCell(1, 1, cell, true));
        EXPECT_TRUE(cell.owned());
    });
}

TEST_F(ListHandleTest, TheListOutlivesItsHandleInTheValueThatHoldsIt) {
    HostValue result = nullptr;
    duringMessage(host, [&] {
        ListHandle list = ListHandle::newCleared();
        for (int row = 0; row < 3; ++row) {
            // AddRow returns the new row's number, counted from 1, so the rows receive 10, 20 and
            // 30. The snapshot counts from 0, which puts 30 at rows[2].
            const std::int32_t number = list.AddRow();
            ValueHandle cell;
            if (list.GetCell(number, 1, cell, true)) cell.SetLong(number * 10);
        }
        ValueHandle holder(host.makeEmpty());
        holder.SetList(list, kListTakenOver);
        result = holder.value();
    });
    // Both handles are gone by now: no list handle may remain open, yet the rows must still be
    // readable through the value.
    EXPECT_EQ(host.openListHandles(), 0);
    const ListSnapshot content = host.readListOf(result);
    ASSERT_EQ(content.rows.size(), 3u);
    EXPECT_EQ(content.rows[2][0], Cell{std::int32_t{30}});
}

}  // namespace
}  // namespace ludra
