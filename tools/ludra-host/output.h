// What ludra-host prints: the catalogue, a call's result and changed lists,
// and the library's error reports. Data goes to `data` (standard output),
// everything said about it to `notes` (standard error), so that the CSV and
// JSON forms are exactly one table or one document a program reads as it is.
#pragma once

#include <cstdint>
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
    // Something said about the call that --strict fails on: a warning, an
    // unchecked argument, a list asked for and not there.
    bool noted = false;
    // A one-line error in place of the data (--columns naming no column).
    std::string error;
};

// How the data is printed.
struct OutputStyle {
    ListFormat format = ListFormat::Table;
    std::size_t width = 0;             // table lines fit this many columns; 0: whole cells
    std::vector<std::string> columns;  // --columns: only these, in this order
    // Standard output is a console: CSV shows control characters as the
    // table does, so that a cell never drives the terminal (JSON escapes
    // them everywhere); in a file or a pipe every character stays.
    bool console = false;
    std::vector<std::string> labels;  // --labels: columns made labels in prometheus
};

// Which round of a watch a call is, and the UTC time it was taken
// ("2027-01-04T01:02:03.456Z").
struct RoundStamp {
    std::uint64_t number = 1;  // from 1
    std::string time;
    // A round written on its own (--output FILE, replaced every round): as
    // a single call prints it, with nothing of the rounds around it.
    bool alone = false;
};

// What printOutcome needs besides the outcome and the style.
struct OutcomeContext {
    std::optional<int> listParameter;  // --list N
    Verbosity verbosity = Verbosity::Normal;
    // The constant of a failure status ("kLudRefusedByLibrary"), which the
    // table shows beside the result.
    std::string statusName;
    const RoundStamp* round = nullptr;  // a round of a watch
};

// The catalogue's tables, one of which `catalogue TABLE` prints.
enum class CatalogueTable { All, Library, Constants, Functions, Parameters };

// "library", "constants", "functions" or "parameters"; nothing otherwise.
std::optional<CatalogueTable> parseCatalogueTable(const std::string& word);

// Table: every table with a heading, or the one asked for. JSON: one object
// holding everything, or the one table's array. CSV: the one table asked
// for (`All` is refused by the command line, and so are columns with it).
Printed printCatalogue(const Catalogue& catalogue, CatalogueTable table, const OutputStyle& style);

// Table: the result and every changed list with its row count; quiet, the
// lists alone, or a result without lists alone on its line. JSON: one object
// with the function, the result and the changed lists, each with its
// parameter number, its column names and its rows. CSV: one list only,
// parameter `listParameter` or else the first changed list, or the result
// as a one-column table when the call changed no list. Prometheus: the
// metrics of the changed lists (prometheus_printer.h). Verbose, a line of
// notes says what the call gave and how many rows the list holds. Columns
// picked by the style apply to every list printed; a call that changed no
// list has none to pick from, an error.
//
// A round of a watch: the table under a line naming the round and its time;
// CSV with a first column Time, the header in the first round only; JSON
// the same object on one line, with "time" first; Prometheus under a
// comment line naming the round. A round written alone is printed as a
// single call.
Printed printOutcome(const OfferedFunction& function, const CallOutcome& outcome,
                     const OutputStyle& style, const OutcomeContext& context = {});

// What --version prints: ludra-host's version, and the library's name,
// file version (nothing when it has no version resource) and path, or
// nothing for a library that did not load. Table: a line each; JSON: one
// object {"ludraHost": VERSION, "library": {"name", "version", "path"} or
// null}; CSV: a table of the columns program, version and path.
struct LoadedVersion {
    std::string name;
    std::optional<std::string> version;
    std::string path;
};
std::string printVersion(const std::string& hostVersion,
                         const std::optional<LoadedVersion>& library, ListFormat format);

// One line a report, the library named:
// "ludra-host: LUDRA.dll reported error 5: OpenProcess/ Access denied."
// (line ends inside the text shown as blanks).
std::string printReports(const std::vector<refhost::ErrorReport>& reports,
                         const std::string& libraryName);

}  // namespace ludra::tool
