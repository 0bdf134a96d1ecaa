// A test of the real LUDRA.dll through a reference host of its own: the DLL
// must load, and when the test ends the host must have seen no breach of its
// contract and every error report must carry the system's own message for
// its code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "refhost/reference_host.h"
#include "tests/shared/error_reports.h"
#include "tests/windows/ludra_dll.h"

namespace ludra::testing {

class LudraDllTest : public ::testing::Test {
protected:
    LudraDllTest() : host(ludraProc()) {}
    void SetUp() override { ASSERT_NE(ludraProc(), nullptr); }
    void TearDown() override { expectNoBreachAndSystemMessages(host); }

    // Calls the listing `functionId` with a new list and `extra` after it,
    // which must answer 0 and mark the list; gives what the list then holds.
    refhost::ListSnapshot listingOf(std::int32_t functionId, std::vector<HostValue> extra = {}) {
        const HostValue list = host.makeList();
        std::vector<HostValue> params{list};
        params.insert(params.end(), extra.begin(), extra.end());
        const refhost::CallResult listed = host.call(functionId, params);
        EXPECT_EQ(listed, (refhost::CallResult{1, refhost::Cell{std::int32_t{0}}, true}))
            << describe(listed);
        return host.readListOf(list);
    }

    // Fails the test once for each error report the library made.
    void expectNoReports() {
        for (const auto& report : host.errorReports()) {
            ADD_FAILURE() << report.code << " " << refhost::toUtf8(report.text);
        }
    }

    refhost::ReferenceHost host;
};

}  // namespace ludra::testing
