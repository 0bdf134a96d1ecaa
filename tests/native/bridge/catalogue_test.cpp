// The catalogue replies natively: the shared cases, with the fake Windows
// serving the strings of resources/strings.rc, and the cases that need the
// fake to change, hide or fail strings.
#include <gtest/gtest.h>

#include <string>

#include "bridge/entry_procedure.h"
#include "bridge/module_handle.h"
#include "bridge/script_functions.h"
#include "fakewin/fake_module.h"
#include "fakewin/fault_points.h"
#include "resources/string_table.h"
#include "tests/native/failing_allocator.h"
#include "tests/shared/catalogue_cases.h"

namespace ludra::testing {

// The fake serves strings for its module handle only: record it as the
// library's own before any message is sent.
refhost::EntryProcedure catalogueEntryProcedure() {
    recordModuleHandle(fakewin::kLibraryModule);
    return &LudraProc;
}

namespace catalogue_cases {
namespace {

class CatalogueTest : public CatalogueReplies {
protected:
    ~CatalogueTest() override {
        fakewin::restoreStrings();
        fakewin::resetFaults();
    }
};

// --- Strings that load empty --------------------------------------------------

TEST_F(CatalogueTest, AnEmptyNameStringGivesAnEmptyName) {
    fakewin::overrideString(1000, u"");
    host.send(MSG_LIBRARY_NAME);
    EXPECT_EQ(host.resultValue(), Cell{std::u32string{}});
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueTest, AConstantWhoseStringLoadsEmptyGetsNoRow) {
    fakewin::overrideString(20002, u"");
    host.send(MSG_CONSTANTS);
    Rows expected = kConstantRows;
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(printed(resultList()), expected);
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueTest, AnEmptyDescriptionIsStillWrittenAsAnEmptyText) {
    fakewin::overrideString(8002, u"");
    fakewin::overrideString(7003, u"");
    host.send(MSG_FUNCTIONS);
    const ListSnapshot functions = resultList();
    ASSERT_EQ(functions.rows.size(), scriptFunctions().size());
    EXPECT_EQ(functions.rows[2][1], Cell{std::u32string{}});
    const ListSnapshot params = nestedList(functions.rows[2][5]);
    ASSERT_EQ(params.rows.size(), 3u);
    EXPECT_EQ(params.rows[1][0], Cell{std::u32string{}});
    releaseAndExpectNothingLeft();
}

TEST_F(CatalogueTest, StringsWindowsCannotLoadGiveEmptyReplies) {
    fakewin::failCall(fakewin::Call::LoadString, 1814);
    host.send(MSG_CONSTANTS);
    EXPECT_EQ(resultList().rows.size(), 0u);
    host.send(MSG_RELEASE_RECORDS);
    host.send(MSG_LIBRARY_NAME);
    EXPECT_EQ(host.resultValue(), Cell{std::u32string{}});
    host.send(MSG_RELEASE_RECORDS);
    host.send(MSG_OFFER_STRINGS);
    EXPECT_TRUE(host.offeredStrings().empty());
    EXPECT_EQ(host.callCount("AdjustText"), 0);
}

// --- Offering every string --------------------------------------------------

TEST_F(CatalogueTest, OfferingRunsFromString1To32767) {
    fakewin::overrideString(1, u"first");
    fakewin::overrideString(32767, u"last");
    fakewin::overrideString(32768, u"beyond");
    fakewin::overrideString(1000, u"");
    const int loadsBefore = fakewin::callCount(fakewin::Call::LoadString);
    host.send(MSG_OFFER_STRINGS);

    EXPECT_EQ(fakewin::callCount(fakewin::Call::LoadString) - loadsBefore, 32767);
    const auto& offered = host.offeredStrings();
    // The table less the emptied one, and the first and last.
    ASSERT_EQ(offered.size(), resources::tableStrings().size() - 1 + 2);
    EXPECT_EQ(refhost::toUtf8(offered.front().text), "first");
    EXPECT_EQ(refhost::toUtf8(offered[1].text), "Theme");  // 1000 left out
    EXPECT_EQ(refhost::toUtf8(offered.back().text), "last");
}

// --- Out of memory -------------------------------------------------------------

// A reply handed back in a result record makes sure of the record's memory
// before it asks anything of the host: when it cannot be had, the message
// answers 0 and no list or value was made for nobody to receive.
TEST_F(CatalogueTest, AReplyWhoseRecordCannotBeHadAsksTheHostForNothing) {
    for (const std::uint32_t message : {MSG_CONSTANTS, MSG_FUNCTIONS}) {
        SCOPED_TRACE(message);
        host.resetChain();
        host.clearCalls();
        {
            const AllocationFailure failure(1);
            EXPECT_EQ(host.send(message), 0);
            EXPECT_TRUE(failure.happened());
        }
        EXPECT_EQ(host.resultRecord(), nullptr);
        EXPECT_EQ(host.callCount("NewList"), 0);
        EXPECT_EQ(host.callCount("NewValue"), 0);
        EXPECT_EQ(host.liveLibraryValues(), 0);
        EXPECT_EQ(host.openListHandles(), 0);
    }
}

}  // namespace
}  // namespace catalogue_cases
}  // namespace ludra::testing
