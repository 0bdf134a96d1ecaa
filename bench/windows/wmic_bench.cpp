// Under Wine or Windows: what a script gains by calling the library instead of
// starting the system's wmic and parsing what it prints. Each wmic run is
// started with its standard output on a pipe, read to its end, decoded from
// UTF-16LE (after the byte-order mark), and split into lines and, by the
// positions of the header's column names, into cells: the rows a script would
// get. Beside it, the library's listing of the same through the reference
// host: processes without modules or threads (which wmic cannot give here),
// and the Win32 services. The ratios are wmic's time over the library's.
//
//   ludra_windows_wmic_bench.exe [rounds [runs]]     (default 5 2)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/windows/host_listing.h"
#include "bench/windows/timer.h"
#include "tests/windows/ludra_dll.h"

namespace {

using Row = std::vector<std::u16string>;

// Everything `commandLine` writes to its standard output; empty when it
// cannot be started.
std::string runCapturingOutput(std::wstring commandLine) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return {};
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = nothing;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    // Only the child may hold the write end now, so the pipe ends when it does.
    CloseHandle(writeEnd);
    CloseHandle(nothing);

    std::string output;
    if (started) {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
            output.append(chunk, got);
        }
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    CloseHandle(readEnd);
    return output;
}

std::u16string decodeUtf16le(const std::string& bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(low | high << 8));
    }
    if (!text.empty() && text.front() == 0xFEFF) text.erase(0, 1);
    return text;
}

std::vector<std::u16string> splitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == u'\r' || line.back() == u' ')) line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::u16string trimmed(const std::u16string& text) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) return {};
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// wmic prints a table: a header of column names, each column as wide as its
// longest cell, and one line a row. The header's name positions cut the rows.
std::vector<Row> parseTable(const std::u16string& text) {
    const std::vector<std::u16string> lines = splitLines(text);
    if (lines.empty()) return {};
    std::vector<std::size_t> starts;
    const std::u16string& header = lines.front();
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] != u' ' && (i == 0 || header[i - 1] == u' ')) starts.push_back(i);
    }
    std::vector<Row> rows;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        Row row;
        for (std::size_t c = 0; c < starts.size(); ++c) {
            const std::size_t from = starts[c];
            const std::size_t to = c + 1 < starts.size() ? starts[c + 1] : std::u16string::npos;
            row.push_back(from < lines[l].size() ? trimmed(lines[l].substr(from, to - from))
                                                 : std::u16string());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Row> wmicRows(const wchar_t* arguments) {
    return parseTable(decodeUtf16le(runCapturingOutput(std::wstring(L"wmic ") + arguments)));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {5, 2});
    const refhost::EntryProcedure entry = testing::ludraProc();
    if (entry == nullptr) {
        std::fprintf(stderr, "LUDRA.dll not found beside the executable\n");
        return 1;
    }

    std::vector<Row> wmicProcesses;
    std::vector<Row> wmicServices;
    bench::HostListing processes(entry, bench::kGetProcessList, {});
    bench::HostListing services(entry, bench::kGetServiceList, {});
    std::vector<bench::Work> works{
        {"wmic_processes",
         [&] {
             wmicProcesses = wmicRows(L"process get Name,ProcessId,ParentProcessId,ThreadCount");
         }},
        {"library_processes", [&] { processes.run(); }, [&] { processes.prepare(); },
         [&] { processes.check(); }},
        {"wmic_services",
         [&] { wmicServices = wmicRows(L"path win32_service get DisplayName,Name,State"); }},
        {"library_services", [&] { services.run(); }, [&] { services.prepare(); },
         [&] { services.check(); }},
    };
    const auto series = bench::compareRounds(repetitions, works);

    std::printf(
        "%d rounds of %d runs; rows: wmic %zu processes, %zu services; library %zu "
        "processes, %zu services; host breaches: %zu\n",
        repetitions.rounds, repetitions.runs, wmicProcesses.size(), wmicServices.size(),
        processes.rows(), services.rows(), processes.breaches() + services.breaches());
    bench::printRatio("wmic process get ... / $getprocesslist (processes only)", series,
                      "wmic_processes", "library_processes");
    bench::printRatio("wmic path win32_service get ... / $getservicelist", series, "wmic_services",
                      "library_services");
    const bool parsed = !wmicProcesses.empty() && !wmicServices.empty();
    if (!parsed) std::fprintf(stderr, "wmic gave no rows\n");
    return parsed && processes.breaches() + services.breaches() == 0 ? 0 : 1;
}
