// Filling a host list, the same way for every listing: take the list a value
// holds, clear it when it has rows, define its columns from a table of
// column specs, then write row after row through one cell handle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bridge/host_records.h"
#include "glue/list_handle.h"

namespace ludra {

class ValueHandle;

// True when the value is of list type (GetType gives 29).
bool holdsList(const ValueHandle& value);

// The list the value holds, if any: nothing unless the value is of list type
// and holds a list.
std::optional<ListHandle> listHeldBy(const ValueHandle& value);

// Clears the list when it has rows (RowCount not 0); a list without rows is
// left alone.
void clearIfItHasRows(ListHandle& list);

struct ColumnSpec {
    const char16_t* name;  // at most 31 characters
    std::int32_t type;     // type code
    std::int32_t length;
};

// Defines the columns from `first` on, in order, whatever the host answers;
// returns the number of the column after the last one defined.
std::int32_t defineColumns(ListHandle& list, std::int32_t first, std::span<const ColumnSpec> specs);

// The characters RowWriter::setText gives a cell at most, and so the length
// a column of such texts declares.
constexpr std::int32_t kCutTextCharacters = 255;

// The longest text a cell is given whole (a path, a command line, a
// description): as many characters as a Windows string of that kind holds.
constexpr std::int32_t kWholeTextCharacters = 32'767;

// Room to convert one whole text in. Too large for a host's stack: a listing
// takes one from the library's heap (glue/heap_block.h) and writes every
// such cell through it, so that no cell needs memory of its own.
struct WholeTextScratch {
    char32_t codePoints[kWholeTextCharacters];
};

// Adds one row and writes its cells through `cell`, which is bound in turn
// to each cell with the writable flag. One cell handle serves a whole
// listing: binding frees the value it was made with once and then only moves
// on, so a row costs the host no value of its own. When the host gives no
// value for a cell, the handle is still bound to the cell before, so the
// write is dropped: the cell stays unwritten and the one before keeps its
// value.
//
// When the host refuses the row (AddRow answers -1), `added()` is false and
// every write is dropped: the listing ends there, and fillListParameter
// answers -2 for a list whose row was refused (ListHandle::rowRefused).
class RowWriter {
public:
    RowWriter(ListHandle& list, ValueHandle& cell);

    bool added() const { return row_ != -1; }

    void setLong(std::int32_t column, std::int32_t number);
    // Zero-terminated UTF-16 text, cut to its first kCutTextCharacters.
    void setText(std::int32_t column, const char16_t* units);
    void setChars(std::int32_t column, const char32_t* characters, std::int32_t count);
    // `count` UTF-16 units as the cell's text, cut at kWholeTextCharacters
    // characters, converted in `scratch`; a malformed surrogate shows as
    // U+FFFD, and the text goes on.
    void setWholeText(std::int32_t column, const char16_t* units, std::int32_t count,
                      WholeTextScratch& scratch);
    // Puts `value` (a list) into the cell; the cell takes the list over.
    void setList(std::int32_t column, const ListHandle& value);

private:
    bool bind(std::int32_t column);  // false when the row was refused or the cell not given

    ListHandle& list_;
    ValueHandle& cell_;
    std::int32_t row_;
};

}  // namespace ludra
