// What the dispatch checks before a function that acts runs, for every row
// the table marks as acting: a result value the host could not make, and
// arguments that hold nothing an integer or a text can be read from, do
// nothing at all. A new acting function is held to the same by its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/script_functions.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/native/walks/message_outcome.h"

namespace ludra::testing {
namespace {

using refhost::Cell;

constexpr std::int32_t kOutOfRange = -6;

class ActingCallTest : public HostTest {
protected:
    ActingCallTest() { resetFakes(); }
    ~ActingCallTest() override { resetFakes(); }

    // Arguments the function would act on, one for each declared parameter,
    // so that only the value a case changes can make it refuse.
    std::vector<HostValue> plausibleArguments(const FunctionDescriptor& row) {
        std::vector<HostValue> params;
        for (const Cell& argument : validArguments(row)) params.push_back(host.makeValue(argument));
        EXPECT_EQ(params.size(), row.params.size()) << "give every acting function its arguments";
        return params;
    }

    static std::vector<Cell> validArguments(const FunctionDescriptor& row) {
        switch (std::int32_t(row.id)) {
            case 1009:
                return {Cell{5000}, Cell{false}, refhost::textCell("2026-12-18T21:16:54.123Z")};
            case 1010: return {refhost::textCell("Spooler"), refhost::textCell("stop"), Cell{1000}};
            default: return {};
        }
    }
};

std::vector<const FunctionDescriptor*> actingRows() {
    std::vector<const FunctionDescriptor*> rows;
    for (const FunctionDescriptor& row : scriptFunctions()) {
        if (row.effect == Effect::Acts) rows.push_back(&row);
    }
    return rows;
}

TEST(ActingRows, EndProcessAndControlServiceAct) {
    std::vector<std::int32_t> ids;
    for (const FunctionDescriptor* row : actingRows()) ids.push_back(std::int32_t(row->id));
    EXPECT_NE(std::find(ids.begin(), ids.end(), 1009), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 1010), ids.end());
}

// The host's NewValue giving null for the result: the script could not be
// told what was done, so nothing is, and the message answers 0.
TEST_F(ActingCallTest, NoResultValueDoesNothing) {
    for (const FunctionDescriptor* row : actingRows()) {
        SCOPED_TRACE(std::int32_t(row->id));
        resetFakes();
        host.resetChain();
        host.setUpCall(std::int32_t(row->id), plausibleArguments(*row));
        host.setFault(refhost::Fault::NewValueGivesNull);
        EXPECT_EQ(host.send(MSG_CALL_FUNCTION), 0);
        host.clearFaults();
        EXPECT_EQ(callsMade(), CallCounts{}) << describe(callsMade());
        EXPECT_TRUE(host.errorReports().empty());
    }
}

// A null value, a value that holds nothing, or a list, where an integer or
// a text is declared: -6, and Windows is asked nothing.
TEST_F(ActingCallTest, AnArgumentThatHoldsNothingReadableIsOutOfRange) {
    for (const FunctionDescriptor* row : actingRows()) {
        for (std::size_t k = 0; k < row->params.size(); ++k) {
            const std::int32_t declared = row->params[k].type;
            if (declared != kTypeInteger && declared != kTypeCharacter) continue;
            for (const char* kind : {"null", "empty", "list"}) {
                SCOPED_TRACE(std::to_string(std::int32_t(row->id)) + " parameter " +
                             std::to_string(k + 1) + ": " + kind);
                resetFakes();
                std::vector<HostValue> params = plausibleArguments(*row);
                params[k] = std::string(kind) == "null"    ? nullptr
                            : std::string(kind) == "empty" ? host.makeEmpty()
                                                           : host.makeList();
                bool changed = false;
                EXPECT_EQ(callForStatus(std::int32_t(row->id), params, changed), kOutOfRange);
                EXPECT_EQ(callsMade(), CallCounts{}) << describe(callsMade());
            }
        }
    }
}

// One parameter too many is still the function's -1, whatever it holds.
TEST_F(ActingCallTest, TooManyArgumentsAreStillAParameterError) {
    for (const FunctionDescriptor* row : actingRows()) {
        SCOPED_TRACE(std::int32_t(row->id));
        std::vector<HostValue> params = plausibleArguments(*row);
        params[0] = host.makeList();
        params.push_back(host.makeInteger(1));
        bool changed = false;
        EXPECT_EQ(callForStatus(std::int32_t(row->id), params, changed), -1);
    }
}

}  // namespace
}  // namespace ludra::testing
