// Prints a host list as a person or a program wants to read it: an aligned
// table with the column names as headers, CSV, or JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "refhost/reference_host.h"

namespace ludra::tool {

using refhost::Cell;
using refhost::ListSnapshot;

enum class ListFormat { Table, Csv, Json, Prometheus };

// "table", "csv", "json" or "prometheus"; nothing for any other word.
std::optional<ListFormat> parseListFormat(std::string_view word);

// How the table form shows some columns: integers of these columns (indices
// from 0) in hexadecimal with 0x, the way flags read best. CSV and JSON keep
// every number a plain decimal a program reads as it is.
struct TableHints {
    std::vector<std::size_t> hexColumns;
    // The columns of the console the table's lines must fit in, 0 for whole
    // cells: a header wider than its cells gives way first, then the text
    // columns share what the number columns leave, and a cell (or a name)
    // wider than its share is cut, ending in an ellipsis.
    std::size_t width = 0;
    // CSV: the header line (a watch prints it in its first round only), and
    // control characters shown as the table shows them (to a console).
    bool csvHeader = true;
    bool visible = false;
};

// Every line ends in "\n".
//  Table: a header line of column names, a line of dashes under each, then
//         one line a row; integers (and the names of integer columns)
//         right-aligned, everything else left-aligned; control characters
//         shown as escapes (visibleText), so that a cell never drives the
//         terminal.
//  Csv:   one table and nothing else: a header line of column names, then one
//         line a row (RFC 4180: fields holding a comma, a quote, a line end or
//         outer blanks or tabs are quoted, quotes doubled); an empty cell is an empty
//         field; a NUL character, which CSV readers refuse or end the field
//         at, is written as U+FFFD; a list in a cell is shown as
//         "<list R x C>". With `visible`, control characters are shown as
//         escapes (visibleText), as the table shows them.
//  Prometheus is printed by prometheus_printer.h; here it is the table.
//  Json:  an array with one object a row, keyed by column name, holding
//         strings, numbers, true/false, null for an empty cell, and nested
//         arrays for lists in cells; every C0 control character, DEL and C1
//         control character in a string is escaped.
// A column without a name is called "column N" (N from 1), and so is a column
// whose name an earlier column already took.
std::string printList(const ListSnapshot& list, ListFormat format, const TableHints& hints = {});

// The column names every form uses, as above.
std::vector<std::string> columnNames(const ListSnapshot& list);

// The list with only the columns named, in the order named: a column is the
// one of exactly that name, else of the same name in another case. A name
// no column has, or one named twice, is a one-line error naming the list's
// columns.
std::variant<ListSnapshot, std::string> selectColumns(const ListSnapshot& list,
                                                      const std::vector<std::string>& names);

// One value in JSON: a string, a number, true/false, null, or an array of
// row objects for a list (no line end); `indent` is the indentation of the
// line the value starts on, for the rows of a list.
std::string printJsonValue(const Cell& cell, const std::string& indent = "");

// A text as a JSON string, quotes included.
std::string jsonString(const std::string& utf8);

}  // namespace ludra::tool
