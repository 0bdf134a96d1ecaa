// A reference host with the library primed (its service tables captured), and
// a check after each test that the host recorded no contract breach.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "bridge/entry_procedure.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"
#include "sysinfo/functions.h"

namespace ludra::testing {

class HostTest : public ::testing::Test {
protected:
    HostTest() : host(&LudraProc) {
        releaseKeptState();  // as a fresh load of the library finds it
        host.primeLibrary();
        host.clearCalls();
    }
    void TearDown() override {
        // Result records a test left in the chain belong to the library:
        // release them as a host would.
        host.send(MSG_RELEASE_RECORDS);
        EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
    }

    // Calls the integer function `id` (the message answered 1) and gives its
    // status, 99 when it gave none; `changed` tells whether parameter 1 was
    // marked changed.
    std::int32_t callForStatus(std::int32_t id, const std::vector<HostValue>& params,
                               bool& changed) {
        const refhost::CallResult called = host.call(id, params);
        EXPECT_EQ(called.reply, 1);
        changed = called.paramChanged;
        const auto* status = std::get_if<std::int32_t>(&called.result);
        EXPECT_NE(status, nullptr) << describe(called);
        return status != nullptr ? *status : 99;
    }
    // The reports made so far, as "<code> <text>", forgotten once taken.
    std::vector<std::string> takeReports() {
        std::vector<std::string> texts;
        for (const auto& report : host.errorReports()) {
            texts.push_back(std::to_string(report.code) + " " + refhost::toUtf8(report.text));
        }
        host.clearReports();
        return texts;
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
