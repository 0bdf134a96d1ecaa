// ludra-host: a host for trying LUDRA.dll by hand. It loads the library,
// sends the catalogue messages a host sends at start-up, and prints the
// catalogue or the outcome of one function call. Every call the library
// makes into the host is checked against the host contract; breaches are
// printed and make the exit status 3. A crash inside the library ends the
// run with one line and status 5; an output that cannot be written, with
// status 4; Ctrl-C, with status 130 (see the usage text in command_line.cpp).
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command.h"
#include "command_line.h"
#include "crash_guard.h"
#include "interruption.h"
#include "library_loader.h"
#include "ludra_version.h"

namespace {

using namespace ludra::tool;

std::vector<std::string> commandLineArguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(toUtf8(argv[i]));
    LocalFree(argv);
    return args;
}

void note(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Writes the data and flushes it: a full disk or a closed pipe shows only
// here, and the run must not end as if the data had arrived.
bool writeData(const std::string& data) {
    SetLastError(0);
    const bool written = std::fwrite(data.data(), 1, data.size(), stdout) == data.size();
    if (std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0) return true;
    // The C runtime's errno says little here (EINVAL for a closed pipe);
    // Windows' own code says what happened.
    const DWORD code = GetLastError();
    const int error = errno;
    note("ludra-host: cannot write the output: " +
         (code != 0 ? systemErrorText(code)
                    : std::string(error != 0 ? std::strerror(error) : "write failed")) +
         "\n");
    return false;
}

std::string versionLine(const LoadedLibrary& library) {
    const auto version = fileVersionOf(library.module);
    return library.fileName + " " + version.value_or("(no version resource)") + " " + library.path +
           "\n";
}

int run(const std::vector<std::string>& args) {
    auto parsed = parseCommandLine(args);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        note("ludra-host: " + *error + " (ludra-host --help for usage)\n");
        return kBadUsage;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.command == Command::Help) return writeData(kUsage) ? kDone : kWriteFailed;

    installInterruptionHandler();
    installCrashGuard();
    std::string fileName = options.dll.value_or("LUDRA.dll");
    fileName = fileName.substr(fileName.find_last_of("\\/") + 1);
    setStage(Stage::Loading);
    guardLoading(fileName, true);
    auto loaded = loadLibrary(options.dll);
    guardLoading(fileName, false);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        if (options.command == Command::Version) {
            writeData("ludra-host " LUDRA_VERSION_TEXT "\n");
        }
        note("ludra-host: " + *error + "\n");
        return kBadUsage;
    }
    const LoadedLibrary& library = std::get<LoadedLibrary>(loaded);
    guardLibrary(library.module, library.fileName);

    Printed printed;
    int status = kDone;
    if (options.command == Command::Version) {
        printed.data = "ludra-host " LUDRA_VERSION_TEXT "\n" + versionLine(library);
    } else {
        if (options.verbosity == Verbosity::Verbose)
            printed.notes = "ludra-host: loaded " + versionLine(library);
        setStage(Stage::Running);
        status = runCommand(options, guardedEntry(library.entry), library.fileName, printed);
    }
    setStage(Stage::Writing);
    note(printed.notes);
    if (!writeData(printed.data)) status = kWriteFailed;
    FreeLibrary(static_cast<HMODULE>(library.module));
    return status;
}

}  // namespace

int main() {
    // UTF-8 out, line ends as printed, on every console and into every file.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const int status = run(commandLineArguments());
    std::fflush(stderr);
    return status;
}
