// A Windows time (100 ns units since 1601-01-01 UTC) as the text scripts
// read it: ISO 8601 in UTC with milliseconds, "2026-12-18T21:16:54.123Z".
#pragma once

#include <cstdint>

namespace ludra {

constexpr int kUtcTimeUnits = 24;

// Writes the text and a terminating zero; returns its length, or 0 (and an
// empty text) for a time of 0 or less, which Windows gives for a process
// with no creation time, or one past the year 9999.
int formatUtcTime(std::int64_t fileTime, char16_t (&text)[kUtcTimeUnits + 1]);

}  // namespace ludra
