// Writing a text cell whole, up to 32,767 characters, where
// RowWriter::setText cuts at 255: the text goes to the host as code points,
// converted in a block the writer keeps and reuses from cell to cell.
#pragma once

#include <cstdint>

#include "glue/list_writing.h"
#include "sysinfo/nothrow_buffer.h"

namespace ludra {

class WholeTextWriter {
public:
    // Writes the zero-terminated UTF-16 text into `column` of the row, cut
    // at 32,767 characters (a malformed surrogate cuts it earlier, as every
    // conversion does). False, with
    // the cell unwritten, when the block for a long text cannot be had.
    bool write(RowWriter& row, std::int32_t column, const char16_t* units);

private:
    NothrowBuffer<char32_t> codePoints_;
};

}  // namespace ludra
