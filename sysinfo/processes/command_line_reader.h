// A process's whole command line, read through a handle opened with the
// access accessNeeded() names. Windows 8.1 and later give it through
// NtQueryInformationProcess(ProcessCommandLineInformation) with query
// access alone; older Windows and Wine 8 know no such class, and there it is
// read from the process's own memory: the PEB's process parameters hold it
// as a counted string.
//
// Whichever way, the text is the one Windows counts (up to 32,767 units),
// never cut at a fixed length, and nothing a process or Windows hands back
// is trusted: lengths are bounded by the buffer and by what was read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_api.h"

namespace ludra {

// The room a command line needs: the longest counted string Windows has
// (65,534 bytes), and the counted string's own head before it.
constexpr std::size_t kCommandLineBlockBytes = 65'536 + 16;

// A text read into the caller's block: `units` points into it.
struct ReadText {
    const char16_t* units = nullptr;
    std::int32_t count = 0;
};

class CommandLineReader {
public:
    // Learns, once, which way this Windows gives command lines: asks for the
    // command line class of the calling process with no room; only a Windows
    // that does not know the class answers "invalid class" (or "not
    // implemented").
    void decideWay();

    // The access a process handle needs for readCommandLine.
    DWORD accessNeeded() const;

    // Reads the command line of `process` into `block` (8-byte aligned,
    // kCommandLineBlockBytes long). False when it cannot be read; the failed
    // call is reported unless the process may not be looked into or ended
    // (process_reading.h).
    bool read(HANDLE process, unsigned char* block, ReadText& text) const;

private:
    bool readThroughClass(HANDLE process, unsigned char* block, ReadText& text) const;
    bool readThroughPeb(HANDLE process, unsigned char* block, ReadText& text) const;

    bool decided_ = false;
    bool throughClass_ = false;
};

}  // namespace ludra
