// What ludra-host prints: the catalogue, a call's result and changed lists,
// and the library's error reports.
#pragma once

#include <string>
#include <vector>

#include "refhost/host_session.h"
#include "refhost/list_printer.h"

namespace ludra::tool {

std::string printCatalogue(const refhost::Catalogue& catalogue, refhost::ListFormat format);

std::string printOutcome(const refhost::FunctionDescriptor& function,
                         const refhost::CallOutcome& outcome, refhost::ListFormat format);

// One line a report: "error 5: OpenProcess/ Access denied." (line ends
// inside the text shown as blanks).
std::string printReports(const std::vector<refhost::ErrorReport>& reports);

}  // namespace ludra::tool
