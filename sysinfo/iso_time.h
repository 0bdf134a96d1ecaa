// A moment as ISO 8601 text in UTC with seconds: "2026-12-18T22:03:50Z".
#pragma once

#include <cstdint>

namespace ludra {

// Room for the text and its terminating zero.
constexpr int kIsoTimeRoom = 21;

// Writes the moment `fileTime` (100-nanosecond intervals since 1601-01-01
// UTC, as Windows counts) into `text`, its fraction of a second dropped, and
// terminates it. Years past 9999 are written as 9999-12-31T23:59:59Z.
void formatIsoTime(std::uint64_t fileTime, char16_t (&text)[kIsoTimeRoom]);

}  // namespace ludra
