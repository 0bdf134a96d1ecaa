#include "command.h"

namespace ludra::tool {
namespace {

using refhost::fromUtf8;
using refhost::toUtf8;

std::string line(const std::string& text) {
    return "ludra-host: " + text + "\n";
}

// A function that fills the list given first: its negative status is a
// failure, whatever the format.
bool isListing(const OfferedFunction& function) {
    return !function.params.empty() && function.params[0].type == refhost::contract::kTypeList;
}

// "-2, ErrorGettingProcList (Some error getting process list)", from the
// constants the library offers ("name:value:text", the text sometimes
// repeating the name first).
std::string statusText(const Catalogue& catalogue, std::int32_t status) {
    const std::string value = std::to_string(status);
    for (const OfferedConstant& constant : catalogue.constants) {
        const std::string text = toUtf8(constant.text);
        const auto colon = text.find(':');
        if (colon == std::string::npos) continue;
        const auto second = text.find(':', colon + 1);
        if (text.substr(colon + 1, second - colon - 1) != value) continue;
        const std::string name = text.substr(0, colon);
        std::string meaning = second == std::string::npos ? "" : text.substr(second + 1);
        if (meaning.rfind(name + ":", 0) == 0) meaning.erase(0, name.size() + 1);
        return value + ", " + toUtf8(catalogue.constantPrefix) + name +
               (meaning.empty() ? "" : " (" + meaning + ")");
    }
    return value + " (no constant of the library has that value)";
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
    // Under --strict a note is a failure, so it is shown even when quiet.
    if (!quiet || options.strict) {
        for (const std::string& note : done.notes) printed.notes += line(note);
    }
    printed.noted = printed.noted || !done.notes.empty();
    printed.notes += printReports(done.reports, libraryName);
    if (done.reply != 1) {
        printed.notes += line("the library did not take the call of " + name);
        return kCallRefused;
    }
    const auto* status = std::get_if<std::int32_t>(&done.result);
    const bool failed = isListing(*function) && status != nullptr && *status < 0;
    if (failed) {
        printed.notes += line(name + " failed: status " + statusText(catalogue, *status));
        // A CSV reader would take whatever table came for the listing.
        if (options.style.format == ListFormat::Csv) return kListingFailed;
    }
    Printed shown =
        printOutcome(*function, done, options.style, options.listParameter, options.verbosity);
    if (!shown.error.empty()) {
        printed.notes += line(shown.error);
        return kBadUsage;
    }
    printed.data += shown.data;
    printed.notes += shown.notes;
    printed.noted = printed.noted || shown.noted;
    if (failed) return kListingFailed;
    const bool strictFails = options.strict && (!done.reports.empty() || printed.noted);
    return strictFails ? kStrictFailed : kDone;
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
        printed.noted = true;
    }
    if (options.command == Command::Catalogue) {
        const Printed shown = printCatalogue(catalogue, options.table, options.style);
        if (!shown.error.empty()) {
            printed.notes += line(shown.error);
            status = kBadUsage;
        } else {
            printed.data += shown.data;
            if (options.strict && printed.noted) status = kStrictFailed;
        }
    } else {
        status = call(host, catalogue, options, libraryName, printed);
    }
    if (!host.breaches().empty()) {
        printed.notes +=
            line("the library broke its contract with the host:") + host.describeBreaches();
        status = kContractBroken;
    }
    return status;
}

}  // namespace ludra::tool
