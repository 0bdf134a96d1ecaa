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

// Reads back a text of exactly that form (`units` UTF-16 units, no blank,
// no other form of ISO 8601): the Windows time of the start of its
// millisecond, in `fileTime`. False, and `fileTime` untouched, for anything
// else: another length or separator, a digit missing, a month, day, hour,
// minute or second that no calendar has (2026-02-29, 24:00), a year before
// 1601.
bool parseUtcTime(const char16_t* units, std::int32_t count, std::int64_t& fileTime);

}  // namespace ludra
