// What $getprocessdetails must give when Windows calls fail: a plain model of
// the listing over the machine describeDetailsWalkMachine() sets up, written
// from its description rather than from the library. It replays the
// listing's calls in order and counts them with WindowsCalls
// (fault_walk_scenario.h), so that one injected failure hits the same call
// in the model and in the library.
#pragma once

#include <optional>

#include "platform/native_windows.h"
#include "tests/native/walks/fault_walk_scenario.h"

namespace ludra::testing {

// The idle process, a host and a worker run by one user (one account lookup
// for both) and a process the user may not open; command lines read through
// the PEB, as under Wine. Resets every fake first.
void describeDetailsWalkMachine();

// The listing into an empty list, of every process (`onlyPid` 0) or of one,
// with `injection` failing.
Expected expectProcessDetails(const std::optional<Injection>& injection, DWORD onlyPid);

}  // namespace ludra::testing
