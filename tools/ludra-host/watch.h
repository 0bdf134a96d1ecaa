// A watch: the same call every N milliseconds in one host (call ... --every
// MS [--count N]), so that a function measuring "since the previous call"
// measures between rounds, and a script samples without paying a start each
// time. Portable: main.cpp gives it the clock, the waiting and the writing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "command.h"

namespace ludra::tool {

struct WatchHooks {
    // The UTC time now, as a round is stamped ("2027-01-04T01:02:03.456Z").
    std::function<std::string()> utcNow;
    // Milliseconds of a clock that only goes forward.
    std::function<std::uint64_t()> monotonicMs;
    // Waits `ms` milliseconds; false when the watch was asked to end
    // meanwhile (Ctrl-C), at once or during the wait.
    std::function<bool(std::uint64_t ms)> wait;
    // Writes a round's notes and data; false when the data could not be
    // written, which ends the watch with kWriteFailed.
    std::function<bool(const Printed&)> write;
    // Said when a round's call starts and when its output is written, for
    // the Ctrl-C handler. May be empty.
    std::function<void(bool calling)> calling;
};

// Starts the host, then runs the rounds until --count of them are done or
// `wait` says to end. Each round's call starts --every milliseconds after
// the previous one's (at once when the round took longer). Returns
// kInterrupted when `wait` ended the watch; else the first failure status a
// round met, or kDone. A round that fails is said on standard error and the
// watch goes on, but for the statuses no later round can mend: a command
// line or a function the library cannot be called with (1, 2), and an
// output that cannot be written (4). `ended` is the number of rounds done.
int runWatch(const Options& options, refhost::EntryProcedure entry, const std::string& libraryName,
             const WatchHooks& hooks, std::uint64_t& ended);

}  // namespace ludra::tool
