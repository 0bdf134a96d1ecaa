// Under Wine or Windows: what a script gains by calling $getconnections
// instead of starting the system's netstat -ano and reading what it prints,
// both as whole commands: `ludra-host --format csv call $getconnections`
// (the library loaded, its catalogue read, the listing printed) against
// `netstat -ano`, each started with its output in a file that is read back
// and cut into lines, with endpoints of the bench's own open (16 TCP
// listeners on 127.0.0.1 with a connection each, 16 IPv6 listeners on ::1,
// 16 UDP sockets). The ratio is netstat's time over ludra-host's.
//
//   ludra_windows_netstat_bench.exe [rounds [runs]]     (default 5 3)
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/windows/timer.h"
#include "tests/windows/loopback_sockets.h"
#include "tests/windows/wmic_table.h"

namespace {

// Longer than any run here takes; a run cut short gives no lines and fails
// the benchmark.
constexpr DWORD kCommandMilliseconds = 120000;

std::wstring besideThisProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

// The lines `commandLine` printed that start with one of the endpoint
// protocols (netstat's "  TCP    ..." or ludra-host's "TCP,..."), or 0
// when it did not end in time.
std::size_t endpointLines(const std::wstring& commandLine) {
    wchar_t folder[MAX_PATH];
    wchar_t file[MAX_PATH];
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"lud", 0, file) == 0)
        return 0;
    std::size_t lines = 0;
    if (ludra::testing::wmic_detail::runToFile(commandLine, file, kCommandMilliseconds)) {
        if (std::FILE* output = _wfopen(file, L"rb")) {
            char line[512];
            while (std::fgets(line, sizeof line, output) != nullptr) {
                const char* word = line;
                while (*word == ' ') ++word;
                if (word[0] == 'T' && word[1] == 'C' && word[2] == 'P') ++lines;
                if (word[0] == 'U' && word[1] == 'D' && word[2] == 'P') ++lines;
            }
            std::fclose(output);
        }
    }
    DeleteFileW(file);
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {5, 3});
    const testing::LoopbackEndpoints endpoints(16);
    if (!endpoints.opened()) {
        std::fprintf(stderr, "the bench's own endpoints could not be opened\n");
        return 1;
    }
    const std::wstring host =
        L"\"" + besideThisProgram(L"ludra-host.exe") + L"\" --format csv call getconnections";
    std::size_t netstatLines = 0;
    std::size_t hostLines = 0;
    std::vector<bench::Work> works{
        {"netstat_command", [&] { netstatLines = endpointLines(L"netstat -ano"); }},
        {"ludra_host_connections", [&] { hostLines = endpointLines(host); }},
    };
    const auto series = bench::compareRounds(repetitions, works);
    std::printf("%d rounds of %d runs; endpoint lines: netstat %zu, ludra-host %zu\n",
                repetitions.rounds, repetitions.runs, netstatLines, hostLines);
    bench::printRatio("netstat -ano / ludra-host call getconnections", series, "netstat_command",
                      "ludra_host_connections");
    const bool listed = hostLines > 0;
    if (!listed) std::fprintf(stderr, "ludra-host listed no endpoint\n");
    return listed ? 0 : 1;
}
