// Prints a host list as a person or a program wants to read it: an aligned
// table with the column names as headers, CSV, or JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "refhost/reference_host.h"

namespace ludra::refhost {

enum class ListFormat { Table, Csv, Json };

// "table", "csv" or "json"; nothing for any other word.
std::optional<ListFormat> parseListFormat(std::string_view word);

// Every line ends in "\n".
//  Table: a header line of column names, a line of dashes under each, then
//         one line a row; integers (and the names of integer columns)
//         right-aligned, everything else left-aligned.
//  Csv:   a header line of column names, then one line a row; fields holding a
//         comma, a quote, a line end or outer blanks are quoted, quotes doubled.
//  Json:  an array with one object a row, keyed by column name, holding
//         strings, numbers, true/false, null for an empty cell, and nested
//         arrays for lists in cells.
// A column without a name is called "column N" (N from 1), and so is a column
// whose name an earlier column already took.
std::string printList(const ListSnapshot& list, ListFormat format);

// One value in JSON: a string, a number, true/false, null, or an array of
// row objects for a list (no line end); `indent` is the indentation of the
// line the value starts on, for the rows of a list.
std::string printJsonValue(const Cell& cell, const std::string& indent = "");

// A text as a JSON string, quotes included.
std::string jsonString(const std::string& utf8);

}  // namespace ludra::refhost
