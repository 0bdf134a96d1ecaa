// The processes as the system's own wmic lists them, to hold the library's
// listing against: `wmic process get Name,ProcessId,ParentProcessId,ThreadCount`.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/windows/wmic_table.h"

namespace ludra::testing {

struct WmicProcess {
    std::u16string name;
    std::uint32_t parentId = 0;
    std::int32_t threadCount = 0;
};

namespace wmic_detail {

inline std::optional<std::uint32_t> number(const std::u16string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char16_t unit : text) {
        if (unit < u'0' || unit > u'9') return std::nullopt;
        value = value * 10 + (unit - u'0');
    }
    return value <= 0xFFFFFFFFu ? std::optional<std::uint32_t>(std::uint32_t(value)) : std::nullopt;
}

}  // namespace wmic_detail

// wmic's processes by id; empty when wmic did not run, did not finish within
// `milliseconds`, or printed no table with the four columns.
inline std::map<std::uint32_t, WmicProcess> wmicProcesses(DWORD milliseconds) {
    const WmicTable table =
        runWmic(L"process get Name,ProcessId,ParentProcessId,ThreadCount", milliseconds);
    const auto name = table.column(u"name");
    const auto id = table.column(u"processid");
    const auto parent = table.column(u"parentprocessid");
    const auto threads = table.column(u"threadcount");
    if (!name || !id || !parent || !threads) return {};
    std::map<std::uint32_t, WmicProcess> processes;
    for (const auto& row : table.rows) {
        const auto processId = wmic_detail::number(row[*id]);
        const auto parentId = wmic_detail::number(row[*parent]);
        const auto threadCount = wmic_detail::number(row[*threads]);
        if (!processId || !parentId || !threadCount) continue;
        processes[*processId] = {row[*name], *parentId, std::int32_t(*threadCount)};
    }
    return processes;
}

}  // namespace ludra::testing
