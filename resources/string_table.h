// The library's string table as data: generated at build time from
// resources/strings.rc, the same file windres compiles into LUDRA.dll, so the
// native build's fake string loader and the DLL serve the same strings, and
// the status table is checked against the strings the DLL carries. The
// generated string_table_data.h holds kTableStrings, usable in constant
// expressions.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ludra::resources {

struct TableString {
    std::uint16_t number;
    std::u16string_view text;  // UTF-16, as LoadStringW delivers it
};

// Every string of strings.rc, in the order the file lists them.
std::span<const TableString> tableStrings();

}  // namespace ludra::resources
