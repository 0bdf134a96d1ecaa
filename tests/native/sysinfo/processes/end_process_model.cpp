#include "tests/native/sysinfo/processes/end_process_model.h"

#include <cstdint>
#include <string_view>

#include "fakewin/fake_machine.h"
#include "fakewin/processes/fake_process_details.h"
#include "fakewin/services/fake_service_config.h"
#include "fakewin/services/fake_services.h"
#include "tests/native/sysinfo/processes/acted_model.h"
#include "tests/native/walks/message_outcome.h"

namespace ludra::testing {
namespace {

using fakewin::Call;

constexpr std::int64_t kSecond = 10'000'000;

class EndModel : public ActedModel {
public:
    using ActedModel::ActedModel;

    Expected run(bool wholeTree) {
        const std::vector<DWORD> members = wholeTree ? kTreeOrder : std::vector<DWORD>{kRootPid};
        // Every process is opened and checked before any is ended.
        if (!gatherAndCheck(members, wholeTree)) return expected();
        std::int32_t ended = 0;
        for (std::size_t i = members.size(); i-- > 0;) {
            // Whether it ended meanwhile: a failure of that look ends it all the same.
            failing(Call::WaitForSingleObject);
            if (!failing(Call::TerminateProcess)) {
                ++ended;
                if (failing(Call::WaitForSingleObject)) report(u"WaitForSingleObject");
                continue;
            }
            // A refused end is waited out (the process might be ending by
            // itself); a process that keeps running gives the refusal.
            const DWORD error = error_;
            if (error == ERROR_ACCESS_DENIED && failing(Call::WaitForSingleObject))
                report(u"WaitForSingleObject");
            error_ = error;
            failing_ = Call::TerminateProcess;
            return result(reportedStatus(u"TerminateProcess"));
        }
        return result(ended);
    }
};

}  // namespace

void describeTreeMachine() {
    resetFakes();
    fakewin::machine().currentProcessId = kEndHostPid;
    struct Process {
        DWORD id;
        const char16_t* name;
        DWORD parentId;
        std::int64_t creationTime;
    };
    const Process processes[] = {
        {0, u"", 0, 0},
        {4, u"System", 0, kRootCreation - 3600 * kSecond},
        {kEndHostPid, u"host.exe", 1200, kRootCreation - 60 * kSecond},
        {kRootPid, u"runaway.exe", kEndHostPid, kRootCreation},
        {kChildPid, u"worker.exe", kRootPid, kRootCreation + kSecond},
        {kGrandchildPid, u"helper.exe", kChildPid, kRootCreation + 2 * kSecond},
        {kSecondChildPid, u"worker.exe", kRootPid, kRootCreation + kSecond / 2},
        {kStaleChildPid, u"older.exe", kChildPid, kRootCreation + kSecond / 4},
        {kStaleGrandchildPid, u"older.exe", kStaleChildPid, kRootCreation + kSecond / 3},
    };
    for (const Process& process : processes) {
        fakewin::addProcess(process.id, process.name, process.parentId);
        fakewin::detailsOf(process.id).creationTime = process.creationTime;
        fakewin::addThread(process.id, process.id + 1);
    }
    // A service of the tree, which its failure only restarts.
    fakewin::serviceManager().services.push_back({u"Tree worker", kTreeServiceName,
                                                  fakewin::kServiceRunning,
                                                  fakewin::kServiceWin32OwnProcess});
    fakewin::FakeServiceConfig& config = fakewin::serviceConfig(kTreeServiceName);
    config.processId = kServiceHostPid;
    config.failureActions = {{SC_ACTION_RESTART, 60000}};
}

Expected expectEndProcess(const std::optional<Injection>& injection, bool wholeTree) {
    return EndModel(injection).run(wholeTree);
}

}  // namespace ludra::testing
