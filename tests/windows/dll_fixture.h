// A test of the real LUDRA.dll through a reference host of its own: the DLL
// must load, and when the test ends the host must have seen no breach of its
// contract and every error report must carry the system's own message for
// its code.
#pragma once

#include <gtest/gtest.h>

#include "refhost/reference_host.h"
#include "tests/shared/error_reports.h"
#include "tests/windows/ludra_dll.h"

namespace ludra::testing {

class LudraDllTest : public ::testing::Test {
protected:
    LudraDllTest() : host(ludraProc()) {}
    void SetUp() override { ASSERT_NE(ludraProc(), nullptr); }
    void TearDown() override { expectNoBreachAndSystemMessages(host); }

    refhost::ReferenceHost host;
};

}  // namespace ludra::testing
