// What $getprocesslist must give when Windows calls fail: a plain model of the
// listing, written from its description rather than from the library, over
// the machine the fake Windows describes at the moment.
//
// The model also counts the Windows calls the listing makes (WindowsCalls,
// fault_walk_scenario.h), so that one injected failure hits the same call in
// the model and in the library, and the walk can tell whether the library
// made exactly the calls it should.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/native/walks/message_outcome.h"
#include "refhost/reference_host.h"

namespace ludra::testing {

struct ExpectedListing {
    std::int32_t status = 0;
    refhost::ListSnapshot list;  // what a list that was empty before holds afterwards
    std::vector<Report> reports;
    CallCounts calls{};  // Windows calls made, by kind
};

// The listing into an empty list with these flags on fakewin::machine() as it
// is now, with `injection` failing (none: nothing fails but what the machine
// itself refuses).
ExpectedListing expectProcessListing(bool modules, bool threads,
                                     const std::optional<Injection>& injection);

}  // namespace ludra::testing
