/*
 * Writes single list cells along one shared path: ListHandle::GetCell binds the caller's handle to
 * the cell, and the setter runs only if that succeeded. The handle stays bound afterwards, so a
 * caller can reuse it for the next cell.
 */
#include "glue/cell_writing.h"

#include "glue/host_text.h"
#include "glue/list_handle.h"
#include "glue/value_handle.h"

namespace ludra {
namespace {
// Keep equal to the size of the HostTextBuffer in writeCellText, which does the actual cutting.
constexpr std::int32_t kMostCharacters = 255;
constexpr std::uint8_t kListTakenOver = 1;
}  // namespace

void writeCellLong(ListHandle& list, std::int32_t row, std::int32_t column, ValueHandle& cell,
                   std::int32_t number) {
    if (list.GetCell(row, column, cell, true)) cell.SetLong(number);
}

void writeCellText(ListHandle& list, std::int32_t row, std::int32_t column, ValueHandle& cell,
                   const char16_t* units) {
    // Binding comes first, so a dropped cell costs no conversion.
    if (!list.GetCell(row, column, cell, true)) return;
    HostTextBuffer<255> text;
    cell.SetText(assignUtf16(text, units), kMostCharacters);
}

void writeCellChars(ListHandle& list, std::int32_t row, std::int32_t column, ValueHandle& cell,
                    const char32_t* characters, std::int32_t count) {
    if (list.GetCell(row, column, cell, true)) cell.SetChars(characters, count);
}

void writeCellList(ListHandle& list, std::int32_t row, std::int32_t column, ValueHandle& cell,
                   const ListHandle& value) {
    if (list.GetCell(row, column, cell, true)) cell.SetList(&value, kListTakenOver);
}

}  // namespace ludra
