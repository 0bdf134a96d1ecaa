/*
 * Takes one command from the library's catalogue to text and an exit status. runCommand builds a
 * HostRun, start() reads the catalogue and checks the request, and round() prints the catalogue or
 * makes the call. round() needs a start() that returned kDone, because it uses the catalogue and
 * function stored there. Both add to the caller's Printed, data for the result and notes for
 * messages, and both pass their status through breaches(), where a broken contract replaces it.
 */
#include "command.h"

#include <utility>

namespace ludra::tool {
namespace {

using refhost::fromUtf8;
using refhost::toUtf8;

std::string line(const std::string& text) {
    return "ludra-host: " + text + "\n";
}

// The constant of that value, as "name:value:text" gives it: its name and
// its meaning (the text without the name it sometimes repeats first).
const OfferedConstant* constantOf(const Catalogue& catalogue, std::int32_t status,
                                  std::string& name, std::string& meaning) {
    // The comparison is on text. For status -2 and the entry "Bad:-2:Bad:No list" the colons are
    // at 3 and 6, the part between them is "-2", and the meaning becomes "No list" once the
    // repeated "Bad:" is cut. Of two constants with the same value the first one wins.
    const std::string value = std::to_string(status);
    for (const OfferedConstant& constant : catalogue.constants) {
        const std::string text = toUtf8(constant.text);
        const auto colon = text.find(':');
        if (colon == std::string::npos) continue;
        const auto second = text.find(':', colon + 1);
        // Without a second colon the length is far too large and substr stops at the end of the
        // text, so "Bad:-2" matches too, with an empty meaning.
        if (text.substr(colon + 1, second - colon - 1) != value) continue;
        name = toUtf8(catalogue.constantPrefix) + text.substr(0, colon);
        meaning = second == std::string::npos ? "" : text.substr(second + 1);
        const std::string bare = text.substr(0, colon) + ":";
        if (meaning.rfind(bare, 0) == 0) meaning.erase(0, bare.size());
        return &constant;
    }
    return nullptr;
}

// A failed listing in JSON keeps the shape of a successful one: every list
// parameter it has, with the columns the library gave it (none when it left
// the list alone) and no rows, so that a reader of
// d["lists"][0]["columns"] reads both alike.
CallOutcome withFailedLists(const OfferedFunction& function, CallOutcome outcome) {
    std::vector<std::pair<int, ListSnapshot>> lists;
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        if (function.params[i].type != refhost::contract::kTypeList) continue;
        // Parameters are numbered from 1, so index 0 is parameter 1, the same numbering
        // changedLists uses.
        const int number = static_cast<int>(i + 1);
        ListSnapshot list;
        for (const auto& [changed, snapshot] : outcome.changedLists) {
            if (changed == number) list.columns = snapshot.columns;
        }
        lists.emplace_back(number, std::move(list));
    }
    // Replaced only now, since the loop above still reads the columns from it.
    outcome.changedLists = std::move(lists);
    return outcome;
}

}  // namespace

std::string statusName(const Catalogue& catalogue, std::int32_t status) {
    std::string name, meaning;
    return constantOf(catalogue, status, name, meaning) != nullptr ? name : std::string{};
}

std::string statusText(const Catalogue& catalogue, std::int32_t status) {
    const std::string value = std::to_string(status);
    std::string name, meaning;
    if (constantOf(catalogue, status, name, meaning) == nullptr)
        return value + " (no constant of the library has that value)";
    return value + ", " + name + (meaning.empty() ? "" : " (" + meaning + ")");
}

// `options` is kept by reference, so the caller's object must outlive the run.
HostRun::HostRun(const Options& options, refhost::EntryProcedure entry, std::string libraryName)
    : options_(options), libraryName_(std::move(libraryName)), host_(entry) {}

int HostRun::start(Printed& printed) {
    catalogue_ = readCatalogue(host_);
    // An empty catalogue is a warning, not an end: the catalogue command goes on to round(), where
    // --strict turns `noted` into kStrictFailed, and a call stops below at the unknown function.
    if (catalogue_.empty()) {
        printed.notes += line("warning: " + libraryName_ +
                              " answered none of the catalogue messages (no name, constants "
                              "prefix, constants or functions); is it a LUDRA.dll?");
        printed.noted = true;
    }
    if (options_.command != Command::Call) return breaches(printed, kDone);
    function_ = catalogue_.find(fromUtf8(options_.function));
    if (function_ == nullptr) {
        std::string known;
        for (const auto& f : catalogue_.functions)
            known += (known.empty() ? "" : ", ") + toUtf8(f.name);
        printed.notes += line(
            "unknown function '" + options_.function + "' (" +
            (known.empty() ? "the library lists no functions" : "the library offers " + known) +
            ")" + unknownFunctionHint(options_.function));
        return breaches(printed, kBadUsage);
    }
    const std::string name = toUtf8(function_->name);
    if (options_.listParameter) {
        // The command line accepts only numbers from 1, so the index below cannot wrap, and the
        // size test comes first to keep it in range: 3 for a function of two parameters stops
        // before the index is used.
        const auto number = static_cast<std::size_t>(*options_.listParameter);
        if (number > function_->params.size() ||
            function_->params[number - 1].type != refhost::contract::kTypeList) {
            printed.notes +=
                line("parameter " + std::to_string(number) + " of " + name + " is not a list");
            return breaches(printed, kBadUsage);
        }
    }
    if (options_.style.format == ListFormat::Prometheus) {
        bool fillsList = false;
        for (const auto& param : function_->params)
            fillsList = fillsList || param.type == refhost::contract::kTypeList;
        // Checked before anything is sent: a function that acts is not
        // called for output that could never be printed.
        if (!fillsList) {
            printed.notes += line(name +
                                  " fills no list, so it has no metrics to give "
                                  "(--format prometheus prints the columns of a list)");
            return breaches(printed, kBadUsage);
        }
    }
    return breaches(printed, kDone);
}

int HostRun::round(Printed& printed, const RoundStamp* round) {
    if (options_.command == Command::Call) return breaches(printed, call(printed, round));
    const Printed shown = printCatalogue(catalogue_, options_.table, options_.style);
    if (!shown.error.empty()) {
        printed.notes += line(shown.error);
        return breaches(printed, kBadUsage);
    }
    printed.data += shown.data;
    return breaches(printed, options_.strict && printed.noted ? kStrictFailed : kDone);
}

// Breaches of the contract since the last look: said, and status 3.
int HostRun::breaches(Printed& printed, int status) {
    if (host_.breaches().empty()) return status;
    // The status passed in is given up here: a listing that failed with 7 and also broke the
    // contract ends with 3.
    printed.notes +=
        line("the library broke its contract with the host:") + host_.describeBreaches();
    // Cleared once described, so the next round of a watch tells only of its own breaches.
    host_.clearBreaches();
    return kContractBroken;
}

int HostRun::call(Printed& printed, const RoundStamp* round) {
    const bool quiet = options_.verbosity == Verbosity::Quiet;
    // Set by start(), which returns kDone for a call only when the function was found.
    const OfferedFunction& function = *function_;
    const std::string name = toUtf8(function.name);

    auto outcome = callFunction(host_, function, options_.arguments);
    if (auto* error = std::get_if<std::string>(&outcome)) {
        printed.notes += line(*error);
        return kBadUsage;
    }
    const auto& done = std::get<CallOutcome>(outcome);
    // Under --strict a note is a failure, so it is shown even when quiet.
    if (!quiet || options_.strict) {
        for (const std::string& note : done.notes) printed.notes += line(note);
    }
    printed.noted = printed.noted || !done.notes.empty();
    // Reports are shown even when quiet, and before the reply is checked, so a call that was not
    // taken still tells what the library reported.
    printed.notes += printReports(done.reports, libraryName_);
    if (done.reply != 1) {
        printed.notes += line("the library did not take the call of " + name);
        return kCallRefused;
    }
    // Null for a result that is not an integer, so a text result never counts as a failure.
    const auto* status = std::get_if<std::int32_t>(&done.result);
    const bool negative = status != nullptr && *status < 0;
    // A negative integer from a function that neither lists nor answers statuses is an ordinary
    // result and goes on to be printed. Where both hold, the listing decides the exit status.
    const bool listingFailed = negative && function.isListing();
    const bool actionFailed = negative && function.answersStatus();
    const ListFormat format = options_.style.format;
    OutcomeContext context{options_.listParameter, options_.verbosity, {}, round};
    if (listingFailed || actionFailed) {
        printed.notes += line(name + " failed: status " + statusText(catalogue_, *status));
        context.statusName = statusName(catalogue_, *status);
        // A CSV reader would take whatever table came for the listing, and
        // a monitoring system the samples.
        // --output keeps the file of the last call that did what it was
        // asked.
        const int failure = listingFailed ? kListingFailed : kActionFailed;
        // Returning here adds nothing to `data`. An action that failed is not stopped by this
        // line, so in CSV its number is still printed unless --output is given.
        if (listingFailed && format == ListFormat::Csv) return failure;
        if (format == ListFormat::Prometheus || options_.output) return failure;
    }
    Printed shown = printOutcome(
        function,
        listingFailed && format == ListFormat::Json ? withFailedLists(function, done) : done,
        options_.style, context);
    if (!shown.error.empty()) {
        printed.notes += line(shown.error);
        return kBadUsage;
    }
    printed.data += shown.data;
    printed.notes += shown.notes;
    printed.noted = printed.noted || shown.noted;
    // Failures come before --strict: a failed listing with error reports ends with 7, not 6.
    if (listingFailed) return kListingFailed;
    if (actionFailed) return kActionFailed;
    const bool strictFails = options_.strict && (!done.reports.empty() || printed.noted);
    return strictFails ? kStrictFailed : kDone;
}

int runCommand(const Options& options, refhost::EntryProcedure entry,
               const std::string& libraryName, Printed& printed) {
    HostRun run(options, entry, libraryName);
    const int status = run.start(printed);
    return status != kDone ? status : run.round(printed);
}

}  // namespace ludra::tool
