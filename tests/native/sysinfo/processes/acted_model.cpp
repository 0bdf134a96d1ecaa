#include "tests/native/sysinfo/processes/acted_model.h"

#include "fakewin/fake_machine.h"
#include "tests/native/sysinfo/processes/end_process_model.h"
#include "tests/native/walks/message_outcome.h"

namespace ludra::testing {

using fakewin::Call;

ActedModel::ActedModel(const std::optional<Injection>& injection) : calls_(injection) {
    expected_.outcome.reply = 1;
}

bool ActedModel::gatherAndCheck(const std::vector<DWORD>& members, bool wholeTree) {
    if (wholeTree && failing(Call::NtQuerySystemInformation)) {
        report(u"NtQuerySystemInformation");
        result(-12);
        return false;
    }
    for (const DWORD member : members) {
        std::int32_t status = 0;
        if (failing(Call::OpenProcess)) {
            status = reportedStatus(u"OpenProcess");
        } else if (failing(Call::GetProcessTimes)) {
            status = reportedStatus(u"GetProcessTimes");
        } else if (failing(Call::WaitForSingleObject)) {  // whether it still runs
            status = reportedStatus(u"WaitForSingleObject");
        } else if (!refusalsAnswered(member)) {
            status = -10;  // unknown: refused
        }
        if (status != 0) {
            result(status);
            return false;
        }
    }
    return true;
}

// The refusals' questions about one process, in their order, none of
// which has a positive answer on this machine; false when one fails
// (reported).
bool ActedModel::refusalsAnswered(DWORD processId) {
    if (failing(Call::NtQueryInformationProcess)) return reported(u"NtQueryInformationProcess");
    if (!threadsTaken_) {
        threadsTaken_ = true;
        if (failing(Call::SnapshotThreads)) return reported(u"CreateToolhelp32Snapshot");
    }
    if (failing(Call::Thread32First)) return reported(u"Thread32First");
    for (const fakewin::FakeThread& thread : fakewin::machine().threads) {
        if (thread.owner == processId) {
            if (failing(Call::OpenThread)) return reported(u"OpenThread");
            if (failing(Call::NtQueryInformationThread))
                return reported(u"NtQueryInformationThread");
        }
        // The last one answers that no thread is left.
        if (failing(Call::Thread32Next)) return reported(u"Thread32Next");
    }
    if (!servicesRead_) {
        servicesRead_ = true;
        if (failing(Call::OpenSCManager)) return reported(u"OpenSCManagerW");
        // The probe, then the page with the one service.
        for (int page = 0; page < 2; ++page) {
            if (failing(Call::EnumServicesStatusEx)) return reported(u"EnumServicesStatusExW");
        }
    }
    if (processId == kServiceHostPid) {
        if (failing(Call::OpenService)) return reported(u"OpenServiceW");
        if (failing(Call::QueryServiceConfig2FailureActions))
            return reported(u"QueryServiceConfig2W");
    }
    return true;
}
bool ActedModel::reported(std::u16string_view apiName) {
    report(apiName);
    return false;
}

bool ActedModel::failing(Call call) {
    if (!calls_.fails(call, error_)) return false;
    failing_ = call;
    return true;
}

void ActedModel::report(std::u16string_view apiName) {
    const bool ntCall = failing_ == Call::NtQuerySystemInformation ||
                        failing_ == Call::NtQueryInformationProcess ||
                        failing_ == Call::NtQueryInformationThread ||
                        failing_ == Call::NtSuspendProcess || failing_ == Call::NtResumeProcess;
    const DWORD code = ntCall ? RtlNtStatusToDosError(fakewin::statusForError(error_)) : error_;
    const bool withMessage = !calls_.fails(Call::FormatMessage);
    expected_.outcome.reports.push_back(expectedReport(apiName, code, withMessage));
}

std::int32_t ActedModel::reportedStatus(std::u16string_view apiName) {
    report(apiName);
    return error_ == ERROR_ACCESS_DENIED ? -9 : -12;
}

Expected ActedModel::result(std::int32_t status) {
    expected_.outcome.result = refhost::Cell{status};
    expected_.calls = calls_.counts();
    return expected_;
}

}  // namespace ludra::testing
