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
         Printed& printed) {
    const OfferedFunction* function = catalogue.find(fromUtf8(options.function));
    if (function == nullptr) {
        std::string known;
        for (const auto& f : catalogue.functions)
            known += (known.empty() ? "" : ", ") + toUtf8(f.name);
        printed.notes += line(
            "unknown function '" + options.function + "' (" +
            (known.empty() ? "the library lists no functions" : "the library offers " + known) +
            ")");
        return kBadUsage;
    }
    if (options.listParameter) {
        const auto number = static_cast<std::size_t>(*options.listParameter);
        if (number > function->params.size() ||
            function->params[number - 1].type != refhost::contract::kTypeList) {
            printed.notes += line("parameter " + std::to_string(number) + " of " +
                                  options.function + " is not a list");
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
    if (done.paramsSent < required) {
        printed.notes += line(options.function + " expects " + parameters(required) + "; sent " +
                              std::to_string(done.paramsSent) + " as given");
    }
    printed.notes += printReports(done.reports);
    if (done.reply != 1) {
        printed.notes += line("the library did not take the call of " + options.function);
        return kCallRefused;
    }
    Printed shown = printOutcome(*function, done, options.format, options.listParameter);
    printed.data += shown.data;
    printed.notes += shown.notes;
    return kDone;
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
        status = call(host, catalogue, options, printed);
    }
    if (!host.breaches().empty()) {
        printed.notes +=
            line("the library broke its contract with the host:") + host.describeBreaches();
        status = kContractBroken;
    }
    return status;
}

}  // namespace ludra::tool
