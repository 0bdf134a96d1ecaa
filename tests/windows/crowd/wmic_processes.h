// The processes as the system's own wmic lists them, to hold the library's
// listing against: `wmic process get Name,ProcessId,ParentProcessId,ThreadCount`,
// whose output is a UTF-16LE table (after a byte-order mark) with a header of
// column names, each column as wide as its longest cell.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ludra::testing {

struct WmicProcess {
    std::u16string name;
    std::uint32_t parentId = 0;
    std::int32_t threadCount = 0;
};

namespace wmic_detail {

inline std::u16string trimmed(const std::u16string& text) {
    const std::size_t first = text.find_first_not_of(u" \r");
    if (first == std::u16string::npos) return {};
    return text.substr(first, text.find_last_not_of(u" \r") - first + 1);
}

// Wine's wmic spells the headers ProcessID and ParentProcessID.
inline std::u16string lowercase(std::u16string text) {
    for (char16_t& unit : text) {
        if (unit >= u'A' && unit <= u'Z') unit = char16_t(unit + (u'a' - u'A'));
    }
    return text;
}

inline std::optional<std::uint32_t> number(const std::u16string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char16_t unit : text) {
        if (unit < u'0' || unit > u'9') return std::nullopt;
        value = value * 10 + (unit - u'0');
    }
    return value <= 0xFFFFFFFFu ? std::optional<std::uint32_t>(std::uint32_t(value)) : std::nullopt;
}

// Runs `commandLine` with its standard output in `outputFile`, for at most
// `milliseconds`; true when it ended by itself in time.
inline bool runToFile(std::wstring commandLine, const std::wstring& outputFile,
                      DWORD milliseconds) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    // Shared for reading and deleting: wmic may start Wine's explorer.exe for
    // its desktop, which inherits the handle and keeps it for good.
    const HANDLE output = CreateFileW(
        outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (output == INVALID_HANDLE_VALUE) return false;
    const HANDLE nothing =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = output;
    startup.hStdError = nothing;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    CloseHandle(output);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!started) return false;
    const bool ended = WaitForSingleObject(child.hProcess, milliseconds) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, 10000);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return ended;
}

inline std::u16string readUtf16le(const std::wstring& file) {
    std::u16string text;
    const HANDLE input = CreateFileW(file.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return text;
    unsigned char chunk[8192];
    DWORD got = 0;
    std::string bytes;
    while (ReadFile(input, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(reinterpret_cast<const char*>(chunk), got);
    CloseHandle(input);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(char16_t(static_cast<unsigned char>(bytes[i]) |
                                static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    if (!text.empty() && text.front() == 0xFEFF) text.erase(0, 1);
    return text;
}

}  // namespace wmic_detail

// wmic's processes by id; empty when wmic did not run, did not finish within
// `milliseconds`, or printed no table with the four columns.
inline std::map<std::uint32_t, WmicProcess> wmicProcesses(DWORD milliseconds) {
    using namespace wmic_detail;
    wchar_t folder[MAX_PATH];
    wchar_t file[MAX_PATH];
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"lud", 0, file) == 0)
        return {};
    const bool ended = runToFile(L"wmic process get Name,ProcessId,ParentProcessId,ThreadCount",
                                 file, milliseconds);
    const std::u16string text = ended ? readUtf16le(file) : std::u16string();
    DeleteFileW(file);

    std::vector<std::u16string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        if (!trimmed(text.substr(start, end - start)).empty())
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty()) return {};
    // The header's names and where each column starts.
    std::map<std::u16string, std::size_t> column;
    std::vector<std::size_t> starts;
    const std::u16string& header = lines.front();
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] != u' ' && header[i] != u'\r' && (i == 0 || header[i - 1] == u' ')) {
            const std::size_t end = header.find(u' ', i);
            column[lowercase(trimmed(
                header.substr(i, end == std::u16string::npos ? end : end - i)))] = starts.size();
            starts.push_back(i);
        }
    }
    for (const char16_t* name : {u"name", u"processid", u"parentprocessid", u"threadcount"}) {
        if (column.count(name) == 0) return {};
    }
    auto cell = [&](const std::u16string& line, const char16_t* name) {
        const std::size_t index = column[name];
        const std::size_t from = starts[index];
        const std::size_t to = index + 1 < starts.size() ? starts[index + 1] : line.size();
        return from < line.size() ? trimmed(line.substr(from, to - from)) : std::u16string();
    };
    std::map<std::uint32_t, WmicProcess> processes;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const auto id = number(cell(lines[l], u"processid"));
        const auto parent = number(cell(lines[l], u"parentprocessid"));
        const auto threads = number(cell(lines[l], u"threadcount"));
        if (!id || !parent || !threads) continue;
        processes[*id] = {cell(lines[l], u"name"), *parent, std::int32_t(*threads)};
    }
    return processes;
}

}  // namespace ludra::testing
