// Operations on HostText records: set up empty, fill from UTF-16, append,
// terminate. Every write cuts at the record's capacity and reports
// nothing. No operation here allocates or frees a record.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

namespace ludra {

// capacity = the given value, kind = 2, length = 0; characters untouched.
HostText& initText(HostText& text, std::uint8_t capacity);

// Fills the record from zero-terminated UTF-16, cut at the capacity (and
// before a malformed surrogate). Writes no terminating character.
HostText& assignUtf16(HostText& text, std::uint8_t capacity, const char16_t* units);

// Appends as much of source as the destination's capacity leaves room for.
void appendText(HostText& destination, const HostText& source);

// Writes character 0 at position length; returns the first character's address.
unsigned char* terminateText(HostText& text);

// A record the host filled may carry any length: bring it back into
// 0..capacity before anything reads or terminates it.
void boundTextLength(HostText& text);

// The same operations on a declared buffer, taking its capacity from its type,
// so that a record can never be set up larger than its storage.
template <std::uint8_t Capacity>
HostText& initText(HostTextBuffer<Capacity>& buffer) {
    return initText(buffer.text, Capacity);
}
template <std::uint8_t Capacity>
HostText& assignUtf16(HostTextBuffer<Capacity>& buffer, const char16_t* units) {
    return assignUtf16(buffer.text, Capacity, units);
}

}  // namespace ludra
