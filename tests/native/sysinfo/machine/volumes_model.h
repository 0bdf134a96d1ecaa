// What $getvolumes must give when Windows calls fail: a plain model of the
// listing over the machine describeVolumesWalkMachine() sets up, written
// from the function's description rather than from the library. It replays
// the listing's calls in order and counts them with WindowsCalls
// (fault_walk_scenario.h), so that one injected failure hits the same call
// in the model and in the library.
#pragma once

#include <optional>
#include <vector>

#include "refhost/reference_host.h"
#include "tests/native/walks/fault_walk_scenario.h"

namespace ludra::testing {

// The columns of every listing.
extern const std::vector<refhost::ColumnInfo> kVolumeColumns;

// A fixed drive that also has a mount folder, a removable drive without
// media, a network drive, and a volume mounted in a folder only. Resets
// every fake first.
void describeVolumesWalkMachine();

// The listing into an empty list, network drives asked or not, with
// `injection` failing.
Expected expectVolumes(const std::optional<Injection>& injection, bool networkSizes);

}  // namespace ludra::testing
