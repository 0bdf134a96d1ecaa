// $getprocesslist with modules and threads through the reference host, read
// back process by process, and the check of the error reports it made: the
// pieces the crowd and churn tests share.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/messages.h"
#include "refhost/reference_host.h"
#include "tests/shared/error_reports.h"
#include "tests/shared/text_conversion.h"

namespace ludra::testing {

// One process row of a listing with both flags, with the module and thread
// rows that follow it.
struct ListedProcess {
    std::u32string name;
    std::uint32_t id = 0;
    std::int32_t threadCount = 0;  // CntThreads
    std::uint32_t parentId = 0;
    std::vector<std::u32string> modulePaths;  // ImagePath of each module row
    std::vector<std::uint32_t> threadIds;
    int misplacedRows = 0;  // module rows naming another process, rows of no kind
};

// The processes of an 11-column listing, by process id.
inline std::map<std::uint32_t, ListedProcess> processesOf(const refhost::ListSnapshot& list) {
    using refhost::Cell;
    std::map<std::uint32_t, ListedProcess> processes;
    ListedProcess* current = nullptr;
    auto integer = [](const Cell& cell) {
        const auto* value = std::get_if<std::int32_t>(&cell);
        return value != nullptr ? std::optional<std::int32_t>(*value) : std::nullopt;
    };
    for (const std::vector<Cell>& row : list.rows) {
        if (row.size() != 11) continue;
        if (const auto* name = std::get_if<std::u32string>(&row[0])) {
            ListedProcess process;
            process.name = *name;
            process.id = std::uint32_t(integer(row[1]).value_or(-1));
            process.threadCount = integer(row[2]).value_or(-1);
            process.parentId = std::uint32_t(integer(row[3]).value_or(-1));
            current = &(processes[process.id] = process);
        } else if (current == nullptr) {
            continue;
        } else if (const auto* path = std::get_if<std::u32string>(&row[7])) {
            current->modulePaths.push_back(*path);
            if (integer(row[1]) != std::int32_t(current->id)) ++current->misplacedRows;
        } else if (const auto thread = integer(row[9])) {
            current->threadIds.push_back(std::uint32_t(*thread));
        } else {
            ++current->misplacedRows;
        }
    }
    return processes;
}

struct Listing {
    std::int64_t reply = 0;
    refhost::Cell status;
    refhost::ListSnapshot list;
    std::vector<refhost::ErrorReport> reports;
    std::string breaches;  // empty when none
    int valuesLeft = 0;
    int handlesLeft = 0;
};

// One script call of $getprocesslist(list, true, true) and its release, on a
// host of its own.
inline Listing listProcesses(refhost::EntryProcedure entry) {
    refhost::ReferenceHost host(entry);
    const HostValue list = host.makeList();
    const refhost::CallResult called =
        host.call(1002, {list, host.makeBool(true), host.makeBool(true)});
    Listing listing;
    listing.reply = called.reply;
    listing.status = called.result;
    listing.list = host.readListOf(list);
    listing.reports = host.errorReports();
    listing.breaches = host.describeBreaches();
    listing.valuesLeft = host.liveLibraryValues();
    listing.handlesLeft = host.openListHandles();
    return listing;
}

// Empty when the report names one of the calls a process listing reports,
// followed by "/ " and the system's message for its code, cut at 255
// characters; else what is wrong with it.
inline std::string undocumentedReport(const refhost::ErrorReport& report) {
    static constexpr std::array<std::u32string_view, 7> kCalls{
        U"CreateToolhelp32Snapshot (of processes)",
        U"Process32First",
        U"OpenProcess",
        U"GetPriorityClass",
        U"CreateToolhelp32Snapshot (of modules)",
        U"Module32First",
        U"Thread32First"};
    for (const std::u32string_view call : kCalls) {
        if (report.text == reportText(call, report.code)) return {};
    }
    return "report " + std::to_string(report.code) + " \"" + refhost::toUtf8(report.text) + "\"";
}

}  // namespace ludra::testing
