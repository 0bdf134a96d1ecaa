// A call's lists as metrics in the Prometheus text exposition format (what
// the textfile collector of a Windows exporter reads from *.prom files).
//
// Each column of a list is a metric, a label or left out:
// - a label: a column --labels names; an integer column whose unit in the
//   reference is an id or a port (a process id, a thread id, a local port),
//   or, for a column the reference does not describe, whose name ends in
//   "ID" or "Id"; a text column of 260 characters or fewer as the library
//   declares it (a name, an account, an address), and the first text column
//   of the list whatever its length, which names the row (a volume root);
// - left out: the longer texts, which the library gives whole (paths,
//   command lines, descriptions): a label a command line would make a new
//   series of every process, which floods a monitoring system;
// - a metric: every other integer or boolean column, a gauge named
//   ludra_FUNCTION_COLUMN (metricName), one sample a row whose cell holds a
//   number (true 1, false 0), with the row's labels; an empty cell gives no
//   sample, and an empty label is left out.
// Each list also gives ludra_FUNCTION_rows, the number of its rows. # HELP
// lines quote the reference's words: "$getprocessusage CpuPercent: kernel
// and user time together, 0 to 10000; unit: 1/100 % of the machine".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "refhost/reference_host.h"

namespace ludra::tool {

// A lower-case name of letters, digits and underscores: "CpuPercent" gives
// "cpu_percent", "WorkingSetKB" "working_set_kb", "ProcessID"
// "process_id", "Display Name" "display_name"; a name with nothing of these
// gives "column".
std::string snakeName(std::string_view name);

// "ludra_" + the function's name without its "$" + "_" + snakeName(column):
// ludra_getprocessusage_cpu_percent.
std::string metricName(std::string_view function, std::string_view column);

struct MetricsError {
    std::string text;  // one line: a --labels name no list has
};

// The exposition of the lists of `function` ("$getprocessusage"); `labels`
// the columns --labels names (as --columns names them, in any case);
// `visible`: standard output is a console, control characters in labels
// shown as escapes.
std::variant<std::string, MetricsError> printMetrics(
    const std::string& function, const std::vector<std::pair<int, refhost::ListSnapshot>>& lists,
    const std::vector<std::string>& labels, bool visible);

}  // namespace ludra::tool
