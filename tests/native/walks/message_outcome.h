// What one message left behind, as far as the host can see it, for the walks
// that send a message under some fault and compare with the message sent
// without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "refhost/reference_host.h"
#include "tests/shared/message_cases.h"

namespace ludra::testing {

struct Report {
    std::uint32_t code;
    std::u32string text;
    bool operator==(const Report&) const = default;
};

struct Outcome {
    std::int64_t reply = 0;
    refhost::Cell result;        // the value of the result record, empty when none
    refhost::ListSnapshot list;  // the list the host passed in, after the message
    bool marked = false;         // parameter 1 marked as changed
    std::vector<Report> reports;
    std::vector<std::u32string> offered;
    bool operator==(const Outcome&) const = default;
};

// Reads the outcome of the message that just gave `reply`; `list` is the
// value whose list the message was given, or null.
Outcome observe(const refhost::ReferenceHost& host, std::int64_t reply, HostValue list);

// A readable form for failure messages.
std::string describe(const Outcome& outcome);

// Sends MSG_RELEASE_RECORDS and checks that nothing of the library's is left:
// no breach, no library value or list handle, no library record in the
// chain, no Windows handle open and no workstation buffer unfreed.
void releaseAndExpectNothingLeft(refhost::ReferenceHost& host);

// The fake Windows reset and the library's module recorded, as every walk
// starts a message.
void resetFakes();

// The shared message cases for the library linked in, its functions read
// from its MSG_FUNCTIONS reply once (on a fresh fake, with no host alive).
const std::vector<MessageCase>& nativeMessageCases();

}  // namespace ludra::testing
