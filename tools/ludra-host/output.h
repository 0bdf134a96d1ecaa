// What ludra-host prints: the catalogue, a call's result and changed lists,
// and the library's error reports. Data goes to `data` (standard output),
// everything said about it to `notes` (standard error), so that the CSV and
// JSON forms are exactly one table or one document a program reads as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "list_printer.h"
#include "session.h"

namespace ludra::tool {

struct Printed {
    std::string data;
    std::string notes;
};

// The catalogue's tables, one of which `catalogue TABLE` prints.
enum class CatalogueTable { All, Library, Constants, Functions, Parameters };

// "library", "constants", "functions" or "parameters"; nothing otherwise.
std::optional<CatalogueTable> parseCatalogueTable(const std::string& word);

// Table: every table with a heading, or the one asked for. JSON: one object
// holding everything, or the one table's array. CSV: the one table asked
// for (`All` is refused by the command line).
Printed printCatalogue(const Catalogue& catalogue, CatalogueTable table, ListFormat format);

// Table: the result and every changed list with its row count. JSON: one
// object with the function, the result and the changed lists. CSV: one list
// only, parameter `listParameter` or else the first changed list, or the
// result as a one-column table when the call changed no list; the result
// and the row count go to the notes.
Printed printOutcome(const OfferedFunction& function, const CallOutcome& outcome, ListFormat format,
                     std::optional<int> listParameter);

// One line a report: "error 5: OpenProcess/ Access denied." (line ends
// inside the text shown as blanks).
std::string printReports(const std::vector<refhost::ErrorReport>& reports);

}  // namespace ludra::tool
