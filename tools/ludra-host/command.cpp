/*
 * Carries out one parsed command against a library's entry procedure and gathers the text to show:
 * results in the data of a Printed, messages in its notes. The catalogue is read before anything
 * else, because call looks its function up there and checks parameter types against it. A mistaken
 * or refused command becomes a note and an exit status; nothing is written out here. The host's
 * breaches are looked at last, when the command has sent all its messages.
 */
#include "command.h"

namespace ludra::tool {
namespace {

using refhost::fromUtf8;
using refhost::toUtf8;

std::string line(const std::string& text) {
    return "ludra-host: " + text + "\n";
}

std::string parameters(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " parameter" : " parameters");
}

int call(ReferenceHost& host, const Catalogue& catalogue, const Options& options,
         const std::string& libraryName, Printed& printed) {
    const bool quiet = options.verbosity == Verbosity::Quiet;
    const OfferedFunction* function = catalogue.find(fromUtf8(options.function));
    if (function == nullptr) {
        std::string known;
        for (const auto& f : catalogue.functions)
            known += (known.empty() ? "" : ", ") + toUtf8(f.name);
        printed.notes += line(
            "unknown function '" + options.function + "' (" +
            (known.empty() ? "the library lists no functions" : "the library offers " + known) +
            ")" + unknownFunctionHint(options.function));
        return kBadUsage;
    }
    const std::string name = toUtf8(function->name);
    // Checked before the call, so that a wrong --list leaves the function uncalled.
    // parseCommandLine lets only numbers from 1 through, so number - 1 cannot wrap round; with two
    // parameters, --list 3 stops at the size test and params[2] is not read.
    if (options.listParameter) {
        const auto number = static_cast<std::size_t>(*options.listParameter);
        if (number > function->params.size() ||
            function->params[number - 1].type != refhost::contract::kTypeList) {
            printed.notes +=
                line("parameter " + std::to_string(number) + " of " + name + " is not a list");
            return kBadUsage;
        }
    }

    auto outcome = callFunction(host, *function, options.arguments);
    if (auto* error = std::get_if<std::string>(&outcome)) {
        printed.notes += line(*error);
        return kBadUsage;
    }
    const auto& done = std::get<CallOutcome>(outcome);
    const std::size_t required = function->requiredParams();
    if (!quiet) {
        if (done.paramsSent < required) {
            printed.notes += line(name + " expects " + parameters(required) + "; sent " +
                                  std::to_string(done.paramsSent) + " as given");
        }
        for (const std::string& note : done.notes) printed.notes += line(note);
    }
    // Added even with --quiet and ahead of the reply test, so a refused call still shows the
    // reports it drew.
    printed.notes += printReports(done.reports, libraryName);
    if (done.reply != 1) {
        printed.notes += line("the library did not take the call of " + name);
        return kCallRefused;
    }
    Printed shown =
        printOutcome(*function, done, options.format, options.listParameter, options.verbosity);
    printed.data += shown.data;
    printed.notes += shown.notes;
    // A refused call has returned above, so --strict cannot turn its status 1 into 6.
    return options.strict && !done.reports.empty() ? kLibraryReported : kDone;
}

}  // namespace

int runCommand(const Options& options, refhost::EntryProcedure entry,
               const std::string& libraryName, Printed& printed) {
    int status = kDone;
    ReferenceHost host(entry);
    const Catalogue catalogue = readCatalogue(host);
    if (catalogue.empty()) {
        printed.notes += line("warning: " + libraryName +
                              " answered none of the catalogue messages (no name, constants "
                              "prefix, constants or functions); is it a LUDRA.dll?");
    }
    if (options.command == Command::Catalogue) {
        printed.data += printCatalogue(catalogue, options.table, options.format).data;
    } else {
        // Every command but Catalogue lands here, so Help and Version are for the caller to handle
        // first.
        status = call(host, catalogue, options, libraryName, printed);
    }
    // Breaches replace whatever status the command gave, and those made while the catalogue was
    // read count too. The data gathered so far stays in printed.
    if (!host.breaches().empty()) {
        printed.notes +=
            line("the library broke its contract with the host:") + host.describeBreaches();
        status = kContractBroken;
    }
    return status;
}

}  // namespace ludra::tool
