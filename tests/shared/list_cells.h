// Reading a list back as a script reads it, for tests of both trees.
#pragma once

#include <cstddef>

#include "refhost/reference_host.h"

namespace ludra::testing {

// The cell at `row` and `column`, both counted from 1 as a script counts
// them; an empty cell outside the list.
inline const refhost::Cell& cellOf(const refhost::ListSnapshot& list, std::size_t row,
                                   std::size_t column) {
    static const refhost::Cell none{};
    if (row < 1 || row > list.rows.size()) return none;
    const auto& cells = list.rows[row - 1];
    return column >= 1 && column <= cells.size() ? cells[column - 1] : none;
}

}  // namespace ludra::testing
