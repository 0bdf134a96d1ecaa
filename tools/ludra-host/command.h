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
constexpr int kInterrupted = 130;  // Ctrl-C or Ctrl-Break, as shells count a SIGINT

// Runs a Catalogue or Call command; `libraryName` names the library in
// warnings. Returns the exit status and leaves what to print in `printed`
// (nothing on standard output for an error, and for a failed listing in
// CSV).
int runCommand(const Options& options, refhost::EntryProcedure entry,
               const std::string& libraryName, Printed& printed);

}  // namespace ludra::tool
