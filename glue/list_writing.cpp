/*
 * Defines a list's columns from specs and fills its rows cell by cell. A RowWriter adds its row
 * when constructed, then each setter binds the caller's value handle to the target cell before
 * writing. When binding fails the write is dropped without a report, since the handle may still
 * point to another cell.
 */
#include "glue/list_writing.h"

#include "glue/host_text.h"
#include "glue/utf_buffers.h"
#include "glue/value_handle.h"

namespace ludra {

bool holdsList(const ValueHandle& value) {
    return value.GetType() == kTypeList;
}

std::optional<ListHandle> listHeldBy(const ValueHandle& value) {
    if (!holdsList(value)) return std::nullopt;
    return value.GetList();
}

void clearIfItHasRows(ListHandle& list) {
    // A count that is no count (below 0) is taken for rows: clearing a list
    // that has none costs nothing.
    if (list.RowCount() != 0) list.ClearList();
}

// The number advances even when the host refuses a column, so later specs keep their places. The
// answer is the next free column: three specs from 1 give 4.
std::int32_t defineColumns(ListHandle& list, std::int32_t first,
                           std::span<const ColumnSpec> specs) {
    std::int32_t column = first;
    for (const ColumnSpec& spec : specs) {
        HostTextBuffer<31> name;
        list.DefineColumn(column++, spec.type, spec.length, assignUtf16(name, spec.name));
    }
    return column;
}

RowWriter::RowWriter(ListHandle& list, ValueHandle& cell)
    : list_(list), cell_(cell), row_(list.AddRow()) {}

bool RowWriter::bind(std::int32_t column) {
    // A row that was not added is never looked up.
    return added() && list_.GetCell(row_, column, cell_, true);
}

void RowWriter::setLong(std::int32_t column, std::int32_t number) {
    if (bind(column)) cell_.SetLong(number);
}

void RowWriter::setText(std::int32_t column, const char16_t* units) {
    if (!bind(column)) return;
    HostTextBuffer<kCutTextCharacters> text;
    cell_.SetText(assignUtf16(text, units), kCutTextCharacters);
}

void RowWriter::setChars(std::int32_t column, const char32_t* characters, std::int32_t count) {
    if (bind(column)) cell_.SetChars(characters, count);
}

void RowWriter::setWholeText(std::int32_t column, const char16_t* units, std::int32_t count,
                             WholeTextScratch& scratch) {
    // Conversion comes before binding, so the scratch may be overwritten even when the write is
    // dropped.
    const std::int32_t written =
        utf16ToUtf32Replacing(units, count, scratch.codePoints, kWholeTextCharacters);
    setChars(column, scratch.codePoints, written);
}

void RowWriter::setList(std::int32_t column, const ListHandle& value) {
    if (bind(column)) cell_.SetList(value, kListTakenOver);
}

}  // namespace ludra
