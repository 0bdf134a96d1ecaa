// What the reference (docs/script-functions.md, built into ludra-host) says
// of a column of a function's list: the unit and the "Filled in" words of
// its row in the section's column table. The metrics printer takes its
// # HELP lines and its choice of labels from them, so that a function added
// to the library and to its reference needs nothing added here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ludra::tool {

struct ColumnWords {
    std::string unit;      // "1/100 % of the machine", "process id", "-" for none
    std::string filledIn;  // the row's last cell, backquotes taken off
};

// The row of `column` in the "| Column | Name | Type | Unit | Filled in |"
// table of the section "## $function" of `reference`; nothing when the
// reference has no such row.
std::optional<ColumnWords> columnWordsIn(std::string_view reference, std::string_view function,
                                         std::string_view column);

// The same, in the reference built into ludra-host.
std::optional<ColumnWords> columnWords(std::string_view function, std::string_view column);

// The reference built into ludra-host, as the source tree holds it.
const std::string& builtInReference();

}  // namespace ludra::tool
