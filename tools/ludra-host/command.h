// One ludra-host command run against a loaded library: the catalogue read
// as a host reads it at start-up, then the catalogue printed or one function
// called. Portable, so that the native tests run it against the library
// linked in; main.cpp adds loading, crash containment and the writing.
#pragma once

#include <string>

#include "command_line.h"
#include "output.h"
#include "refhost/reference_host.h"

namespace ludra::tool {

// Exit statuses, as the usage text lists them.
constexpr int kDone = 0;
constexpr int kCallRefused = 1;
constexpr int kBadUsage = 2;
constexpr int kContractBroken = 3;
constexpr int kWriteFailed = 4;
constexpr int kLibraryCrashed = 5;
constexpr int kStrictFailed = 6;   // --strict, and error reports or notes of ludra-host
constexpr int kListingFailed = 7;  // a listing function returned a negative status
constexpr int kActionFailed = 8;   // a function answering statuses returned a negative one
constexpr int kInterrupted = 130;  // Ctrl-C or Ctrl-Break, as shells count a SIGINT

// The library in one host, with its catalogue read once: for one command,
// and for every round of a watch, which must call the same library
// instance (a function measuring "since the previous call" keeps its
// answer in the library).
class HostRun {
public:
    // `libraryName` names the library in warnings.
    HostRun(const Options& options, refhost::EntryProcedure entry, std::string libraryName);

    // Reads the catalogue and checks what the command asks of it (the
    // function, its list, a format it can be printed in); kDone, or the
    // exit status with the error in `printed`.
    int start(Printed& printed);
    // Prints the catalogue or makes the call once, `round` saying which
    // round of a watch it is (nothing for a single command). Returns the
    // exit status and leaves what to print in `printed` (nothing on standard
    // output for an error, and for a failed listing in CSV or Prometheus).
    int round(Printed& printed, const RoundStamp* round = nullptr);

private:
    int call(Printed& printed, const RoundStamp* round);
    int breaches(Printed& printed, int status);

    const Options& options_;
    std::string libraryName_;
    ReferenceHost host_;
    Catalogue catalogue_;
    const OfferedFunction* function_ = nullptr;
};

// One command: start() and a single round().
int runCommand(const Options& options, refhost::EntryProcedure entry,
               const std::string& libraryName, Printed& printed);

// "-2, kLudErrorGettingProcList (Some error getting process list)", from the
// constants the library offers ("name:value:text", the text sometimes
// repeating the name first); "-99 (no constant of the library has that
// value)" otherwise.
std::string statusText(const Catalogue& catalogue, std::int32_t status);
// Only the prefixed name, "kLudRefusedByLibrary", or nothing.
std::string statusName(const Catalogue& catalogue, std::int32_t status);

}  // namespace ludra::tool
