// Running the system's own wmic and reading the table it prints, for the
// tests and the benchmarks that hold the library's listings against it.
// wmic writes a UTF-16LE table (after a byte-order mark): a header of column
// names, each column as wide as its longest cell, then one line a row.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ludra::testing {

// A wmic table: the header's names, lowercased (Wine's wmic spells
// ProcessID and ParentProcessID), and the rows cut at the header's positions,
// every cell trimmed.
struct WmicTable {
    std::vector<std::u16string> columns;
    std::vector<std::vector<std::u16string>> rows;

    // The index of the column named `lowercaseName`, if wmic printed it.
    std::optional<std::size_t> column(const std::u16string& lowercaseName) const {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] == lowercaseName) return i;
        }
        return std::nullopt;
    }
};

namespace wmic_detail {

inline std::u16string trimmed(const std::u16string& text) {
    const std::size_t first = text.find_first_not_of(u" \r");
    if (first == std::u16string::npos) return {};
    return text.substr(first, text.find_last_not_of(u" \r") - first + 1);
}

inline std::u16string lowercase(std::u16string text) {
    for (char16_t& unit : text) {
        if (unit >= u'A' && unit <= u'Z') unit = char16_t(unit + (u'a' - u'A'));
    }
    return text;
}

// Runs `commandLine` with its standard output in `outputFile`, for at most
// `milliseconds`; true when it ended by itself in time. A file, not a pipe:
// wmic may start Wine's explorer.exe for its desktop, which inherits the
// handle and keeps it for good, so a pipe would never end.
inline bool runToFile(std::wstring commandLine, const std::wstring& outputFile,
                      DWORD milliseconds) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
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

// The file's UTF-16LE text without its byte-order mark.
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
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(char16_t(static_cast<unsigned char>(bytes[i]) |
                                static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    if (!text.empty() && text.front() == 0xFEFF) text.erase(0, 1);
    return text;
}

// The table in wmic's text: the header's names and where each column
// starts cut every later line that is not blank.
inline WmicTable parseTable(const std::u16string& text) {
    std::vector<std::u16string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        if (!trimmed(text.substr(start, end - start)).empty())
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    WmicTable table;
    if (lines.empty()) return table;
    std::vector<std::size_t> starts;
    const std::u16string& header = lines.front();
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] != u' ' && header[i] != u'\r' && (i == 0 || header[i - 1] == u' ')) {
            const std::size_t end = header.find(u' ', i);
            table.columns.push_back(
                lowercase(trimmed(header.substr(i, end == std::u16string::npos ? end : end - i))));
            starts.push_back(i);
        }
    }
    for (std::size_t l = 1; l < lines.size(); ++l) {
        std::vector<std::u16string> row;
        for (std::size_t c = 0; c < starts.size(); ++c) {
            const std::size_t from = starts[c];
            const std::size_t to = c + 1 < starts.size() ? starts[c + 1] : lines[l].size();
            row.push_back(from < lines[l].size() ? trimmed(lines[l].substr(from, to - from))
                                                 : std::u16string());
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace wmic_detail

// What `wmic ARGUMENTS` prints, as a table; empty when wmic did not start,
// did not finish within `milliseconds`, or printed nothing.
inline WmicTable runWmic(const std::wstring& arguments, DWORD milliseconds) {
    using namespace wmic_detail;
    wchar_t folder[MAX_PATH];
    wchar_t file[MAX_PATH];
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"lud", 0, file) == 0)
        return {};
    const bool ended = runToFile(L"wmic " + arguments, file, milliseconds);
    const std::u16string text = ended ? readUtf16le(file) : std::u16string();
    DeleteFileW(file);
    return parseTable(text);
}

}  // namespace ludra::testing
