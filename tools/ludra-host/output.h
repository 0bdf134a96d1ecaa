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

// How much goes to standard error besides errors, the library's reports
// and its contract breaches, which are always shown.
enum class Verbosity {
    Quiet,    // nothing else; a text or integer result alone on standard output
    Normal,   // notes on what was sent other than as declared, warnings
    Verbose,  // also a line on what a call gave and the library loaded
};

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

// Table: the result and every changed list with its row count; quiet, the
// lists alone, or a result without lists alone on its line. JSON: one object
// with the function, the result and the changed lists. CSV: one list only,
// parameter `listParameter` or else the first changed list, or the result
// as a one-column table when the call changed no list. Verbose, a line of
// notes says what the call gave and how many rows the list holds.
Printed printOutcome(const OfferedFunction& function, const CallOutcome& outcome, ListFormat format,
                     std::optional<int> listParameter, Verbosity verbosity = Verbosity::Normal);

// One line a report, the library named:
// "ludra-host: LUDRA.dll reported error 5: OpenProcess/ Access denied."
// (line ends inside the text shown as blanks).
std::string printReports(const std::vector<refhost::ErrorReport>& reports,
                         const std::string& libraryName);

}  // namespace ludra::tool
