/*
 * Turns what the host holds after a message into an Outcome that two runs can be compared by, and
 * prints it when they differ. A run resets the fakes, sends its message, observes, and only then
 * releases, because the leak checks hold only after the release. The fakes are shared by the whole
 * process, so each run has to start from a reset.
 */
#include "tests/native/walks/message_outcome.h"

#include <gtest/gtest.h>

#include <variant>

#include "bridge/entry_procedure.h"
#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "bridge/module_handle.h"
#include "fakewin/fake_module.h"
#include "fakewin/fake_machine.h"
#include "fakewin/machine/fake_workstation.h"
#include "fakewin/services/fake_services.h"
#include "tools/ludra-host/list_printer.h"

namespace ludra::testing {

Outcome observe(const refhost::ReferenceHost& host, std::int64_t reply, HostValue list) {
    Outcome outcome;
    outcome.reply = reply;
    outcome.result = host.resultValue();
    // With no list the snapshot stays empty, so two such outcomes still compare equal here.
    if (list != nullptr) outcome.list = host.readListOf(list);
    outcome.marked = host.paramChanged(1);
    for (const auto& report : host.errorReports())
        outcome.reports.push_back({report.code, report.text});
    for (const auto& offered : host.offeredStrings()) outcome.offered.push_back(offered.text);
    return outcome;
}

std::string describe(const Outcome& outcome) {
    std::string text = "reply " + std::to_string(outcome.reply) + ", result " +
                       refhost::printCell(outcome.result) + (outcome.marked ? ", marked" : "") +
                       "\n";
    // A cell can hold a NestedList whose list is null, hence the second test.
    if (const auto* nested = std::get_if<refhost::NestedList>(&outcome.result);
        nested != nullptr && nested->list) {
        text += tool::printList(*nested->list, tool::ListFormat::Json);
    }
    text += tool::printList(outcome.list, tool::ListFormat::Table);
    for (const Report& report : outcome.reports) {
        text += "report " + std::to_string(report.code) + " " + refhost::toUtf8(report.text) + "\n";
    }
    // Only the count, since one message can offer 32767 strings.
    text += std::to_string(outcome.offered.size()) + " strings offered\n";
    return text;
}

void releaseAndExpectNothingLeft(refhost::ReferenceHost& host) {
    host.send(MSG_RELEASE_RECORDS);
    EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
    EXPECT_EQ(host.liveLibraryValues(), 0);
    EXPECT_EQ(host.openListHandles(), 0);
    for (const ParamRecord* record : host.chain()) {
        // Other state bits are ignored, so the host's own records may stay in the chain.
        EXPECT_EQ(record->state & kRecordMadeByLibrary, 0);
    }
    EXPECT_EQ(fakewin::openHandleCount(), 0) << "a handle was left open";
    EXPECT_EQ(fakewin::unfreedNetBuffers(), 0);
}

void resetFakes() {
    // Wipes processes and services added earlier, so describe the machine after this call.
    fakewin::resetMachine();
    recordModuleHandle(fakewin::kLibraryModule);
}

const std::vector<MessageCase>& nativeMessageCases() {
    // Built on the first call, which resets the fakes; later calls leave them alone.
    static const std::vector<MessageCase> cases = [] {
        resetFakes();
        refhost::ReferenceHost host(&LudraProc);
        return messageCases(readKnownFunctions(host));
    }();
    return cases;
}

}  // namespace ludra::testing
