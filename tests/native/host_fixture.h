// A reference host with the library primed (its service tables captured), and
// a check after each test that the host recorded no contract breach.
#pragma once

#include <gtest/gtest.h>

#include "bridge/entry_procedure.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"

namespace ludra::testing {

class HostTest : public ::testing::Test {
protected:
    HostTest() : host(&LudraProc) {
        host.primeLibrary();
        host.clearCalls();
    }
    void TearDown() override {
        // Result records a test left in the chain belong to the library:
        // release them as a host would.
        host.send(MSG_RELEASE_RECORDS);
        EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
    }

    refhost::ReferenceHost host;
};

// Runs library code directly as if during one message, so that the host's
// end-of-message checks (unfreed values, open list handles) run after it.
template <typename Work>
void duringMessage(refhost::ReferenceHost& host, Work&& work) {
    host.beginMessage(MSG_CALL_FUNCTION);
    work();
    host.endMessage();
}

}  // namespace ludra::testing
