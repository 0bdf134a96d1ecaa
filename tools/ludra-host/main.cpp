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
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "atomic_file.h"
#include "command.h"
#include "command_line.h"
#include "console_output.h"
#include "crash_guard.h"
#include "interruption.h"
#include "library_loader.h"
#include "ludra_version.h"
#include "terminal_text.h"
#include "watch.h"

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

// What ludra-host says goes to a terminal too: no control character of a
// process's name, a library's report or a typed word reaches it as one.
void note(const std::string& text) {
    unsigned long code = 0;
    writeStandard(true, visibleText(text, true), code);
}

// Writes the data: a full disk or a closed pipe shows only here, and the run
// must not end as if the data had arrived. A reader that stopped reading
// (| head -1) ends the run quietly.
bool writeData(const std::string& data) {
    unsigned long code = 0;
    if (writeStandard(false, data, code)) return true;
    if (!isClosedPipe(code))
        note("ludra-host: cannot write the output: " + systemErrorText(code) + "\n");
    return false;
}

std::optional<LoadedVersion> versionOf(const LoadedLibrary& library) {
    return LoadedVersion{library.fileName, fileVersionOf(library.module), library.path};
}

// The data to standard output, or with --output in place of FILE.
bool deliverData(const Options& options, const std::string& data) {
    if (!options.output) return writeData(data);
    std::string error;
    if (replaceFile(*options.output, data, error)) return true;
    note("ludra-host: " + error + "\n");
    return false;
}

// The UTC time to the millisecond, as rounds are stamped.
std::string utcNow() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

int watch(const Options& options, const LoadedLibrary& library) {
    WatchHooks hooks;
    hooks.utcNow = utcNow;
    hooks.monotonicMs = [] { return static_cast<std::uint64_t>(GetTickCount64()); };
    hooks.wait = [](std::uint64_t ms) {
        return waitOrStop(static_cast<unsigned long>(std::min<std::uint64_t>(ms, 0x7FFFFFFF)));
    };
    hooks.calling = [](bool calling) { setStage(calling ? Stage::Running : Stage::Writing); };
    hooks.write = [&](const Printed& printed) {
        setStage(Stage::Writing);
        note(printed.notes);
        // A round that printed nothing (a failed one) leaves the file as
        // the last good round wrote it.
        return printed.data.empty() || deliverData(options, printed.data);
    };
    std::uint64_t rounds = 0;
    const int status =
        runWatch(options, guardedEntry(library.entry), library.fileName, hooks, rounds);
    setStage(Stage::Ending);
    if (status == kInterrupted) {
        note(std::string("ludra-host: interrupted (") + stopKeyName() +
             "); the watch ended after " + std::to_string(rounds) +
             (rounds == 1 ? " round\n" : " rounds\n"));
    }
    return status;
}

int run(const std::vector<std::string>& args) {
    auto parsed = parseCommandLine(args);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        note("ludra-host: " + *error + " (ludra-host --help for usage)\n");
        return kBadUsage;
    }
    Options& options = std::get<Options>(parsed);
    if (options.command == Command::Help) return writeData(kUsage) ? kDone : kWriteFailed;
    // What goes to a file is kept whole and exact.
    if (!options.output) {
        options.style.console = standardOutputIsConsole();
        if (!options.wide) {
            // One column short of the window: a line that fills it whole
            // makes the console wrap, and the line end then leaves an empty
            // line.
            const std::size_t columns = consoleColumns();
            options.style.width = columns > 1 ? columns - 1 : 0;
        }
    }

    // Before the handler, which reads whether a watch may be stopped.
    if (options.everyMs) enableWatchStop();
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
            writeData(printVersion(LUDRA_VERSION_TEXT, std::nullopt, options.style.format));
        }
        note("ludra-host: " + *error + "\n");
        return kBadUsage;
    }
    const LoadedLibrary& library = std::get<LoadedLibrary>(loaded);
    guardLibrary(library.module, library.fileName);
    if (options.verbosity == Verbosity::Verbose && options.command != Command::Version) {
        note("ludra-host: loaded " + library.fileName + " " +
             fileVersionOf(library.module).value_or("(no version resource)") + " " + library.path +
             "\n");
    }

    int status = kDone;
    if (options.everyMs) {
        status = watch(options, library);
    } else {
        Printed printed;
        if (options.command == Command::Version) {
            printed.data =
                printVersion(LUDRA_VERSION_TEXT, versionOf(library), options.style.format);
        } else {
            setStage(Stage::Running);
            status = runCommand(options, guardedEntry(library.entry), library.fileName, printed);
        }
        setStage(Stage::Writing);
        note(printed.notes);
        // A failed call that printed nothing leaves an --output file alone.
        const bool nothing = printed.data.empty() && options.output && status != kDone;
        if (!nothing && !deliverData(options, printed.data)) status = kWriteFailed;
    }
    FreeLibrary(static_cast<HMODULE>(library.module));
    return status;
}

}  // namespace

int main() {
    // Every write goes through console_output.h: UTF-8 bytes as printed into
    // files and pipes, Unicode text to a console, whose code page stays as
    // the shell left it on every way out (Ctrl-C and a crash included).
    return run(commandLineArguments());
}
