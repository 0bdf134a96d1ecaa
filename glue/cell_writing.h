// Writing one list cell through a value handle: bind the handle to the cell
// with the writable flag, then write. When the host gives no value for the
// cell, the handle is still bound to the cell it was bound to before, so the
// write must be dropped: the cell stays unwritten and the previous one keeps
// its value.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

namespace ludra {

class ListHandle;
class ValueHandle;

void writeCellLong(ListHandle& list, std::int32_t row, std::int32_t column, ValueHandle& cell,
                   std::int32_t number);

// Zero-terminated UTF-16 text, cut to its first 255 characters.
void writeCellText(ListHandle& list, std::int32_t row, std::int32_t column, ValueHandle& cell,
                   const char16_t* units);

void writeCellChars(ListHandle& list, std::int32_t row, std::int32_t column, ValueHandle& cell,
                    const char32_t* characters, std::int32_t count);

// Puts `value` (a list) into the cell with SetList's flag 1.
void writeCellList(ListHandle& list, std::int32_t row, std::int32_t column, ValueHandle& cell,
                   const ListHandle& value);

}  // namespace ludra
