// Writing to the standard streams as a console and a file each want it: to
// a console as UTF-16 text through WriteConsoleW, so that every character
// shows whatever the console's code page (which belongs to the console, is
// shared with the shell that started ludra-host and is never changed); to a
// file or a pipe as the UTF-8 bytes themselves.
#pragma once

#include <cstddef>
#include <string>

namespace ludra::tool {

// Writes all of `utf8` to standard output (`error` false) or standard
// error. False when it could not, with the Windows error code in `code`.
bool writeStandard(bool error, const std::string& utf8, unsigned long& code);

// The Windows errors a write to a pipe whose reader has gone gives: the
// reader stopped reading (| head -1), which is no error to report.
bool isClosedPipe(unsigned long code);

// Standard output is a console (not a file, a pipe or nothing).
bool standardOutputIsConsole();

// The columns of the console window standard output writes to, or 0 when it
// is no console (a file, a pipe).
std::size_t consoleColumns();

// For the Ctrl-C and crash handlers, which must not allocate: one line of
// UTF-8 to standard error, through a buffer on the stack.
void writeErrorNow(const char* utf8, std::size_t length);

}  // namespace ludra::tool
