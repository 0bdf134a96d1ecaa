// ludra-host: a host for trying LUDRA.dll by hand. It loads the library,
// sends the catalogue messages a host sends at start-up, and prints the
// catalogue or the outcome of one function call. Every call the library
// makes into the host is checked against the host contract; breaches are
// printed and make the exit status 3.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "command_line.h"
#include "library_loader.h"
#include "output.h"
#include "refhost/host_session.h"
#include "refhost/reference_host.h"

namespace {

constexpr int kDone = 0;
constexpr int kCallRefused = 1;
constexpr int kBadUsage = 2;
constexpr int kContractBroken = 3;

std::vector<std::string> commandLineArguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(ludra::tool::toUtf8(argv[i]));
    LocalFree(argv);
    return args;
}

void write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

int fail(const std::string& message) {
    write(stderr, "ludra-host: " + message + "\n");
    return kBadUsage;
}

int run(const std::vector<std::string>& args) {
    using namespace ludra;
    auto parsed = tool::parseCommandLine(args);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        return fail(*error + " (ludra-host --help for usage)");
    }
    const tool::Options& options = std::get<tool::Options>(parsed);
    if (options.command == tool::Command::Help) {
        write(stdout, tool::kUsage);
        return kDone;
    }

    auto loaded = tool::loadLibrary(options.dll);
    if (auto* error = std::get_if<std::string>(&loaded)) return fail(*error);
    const tool::LoadedLibrary& library = std::get<tool::LoadedLibrary>(loaded);

    int status = kDone;
    std::string breaches;
    {
        refhost::ReferenceHost host(library.entry);
        const refhost::Catalogue catalogue = refhost::readCatalogue(host);
        if (options.command == tool::Command::Catalogue) {
            write(stdout, tool::printCatalogue(catalogue, options.format));
        } else {
            const refhost::FunctionDescriptor* function =
                catalogue.find(refhost::fromUtf8(options.function));
            if (function == nullptr) {
                std::string known;
                for (const auto& f : catalogue.functions) {
                    known += (known.empty() ? "" : ", ") + refhost::toUtf8(f.name);
                }
                status = fail("unknown function '" + options.function + "' (" +
                              (known.empty() ? "the library lists no functions"
                                             : "the library offers " + known) +
                              ")");
            } else {
                auto outcome = refhost::callFunction(host, *function, options.arguments);
                if (auto* error = std::get_if<std::string>(&outcome)) {
                    status = fail(*error);
                } else {
                    const auto& done = std::get<refhost::CallOutcome>(outcome);
                    write(stderr, tool::printReports(done.reports));
                    if (done.reply != 1) {
                        write(stderr, "ludra-host: the library did not take the call of " +
                                          options.function + "\n");
                        status = kCallRefused;
                    } else {
                        write(stdout, tool::printOutcome(*function, done, options.format));
                    }
                }
            }
        }
        if (!host.breaches().empty()) breaches = host.describeBreaches();
    }
    if (!breaches.empty()) {
        std::fflush(stdout);
        write(stderr, "ludra-host: the library broke its contract with the host:\n" + breaches);
        status = kContractBroken;
    }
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
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
