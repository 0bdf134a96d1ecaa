// Containment of a crash inside the library: a fault raised while LUDRA.dll
// runs ends ludra-host at once with one line on standard error and exit
// status kLibraryCrashed, instead of Windows' error box or Wine's debugger
// (which prints a register dump and can wait for ever).
#pragma once

#include <string>

#include "refhost/reference_host.h"

namespace ludra::tool {

// Before the library is loaded: no error boxes, and the handlers in place.
void installCrashGuard();

// Around the loading of the library (`loading` true before, false after):
// a crash while Windows loads it and runs its DllMain is named as such.
void guardLoading(const std::string& fileName, bool loading);

// The loaded library, so that crash lines give addresses inside it as
// NAME+0xOFFSET. `fileName` is the name shown (UTF-8, no folder).
void guardLibrary(void* module, const std::string& fileName);

// An entry procedure that records the message it passes on to `entry`, so
// that the crash line can say which message the library was answering.
// One library per process: a second call replaces the first.
refhost::EntryProcedure guardedEntry(refhost::EntryProcedure entry);

}  // namespace ludra::tool
