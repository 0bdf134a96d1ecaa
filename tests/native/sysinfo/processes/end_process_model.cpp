/*
 * Predicts what one $endprocess call on the tree machine must answer: reply, status, reports and
 * call counts. describeTreeMachine fills the global fakes and has to run first, since the model
 * walks the machine's thread list to know how many calls to expect. Each prediction uses a fresh
 * EndModel, whose run() checks every member in a first pass and ends them in a second. The
 * modelled calls go through failing(), which counts the call and remembers the failure that
 * report() then describes, so their order decides which call an injected failure hits.
 */
#include "tests/native/sysinfo/processes/end_process_model.h"

#include <cstdint>
#include <string_view>

#include "fakewin/fake_machine.h"
#include "fakewin/processes/fake_process_details.h"
#include "fakewin/services/fake_service_config.h"
#include "fakewin/services/fake_services.h"
#include "tests/native/walks/message_outcome.h"

namespace ludra::testing {
namespace {

using fakewin::Call;

// One second in the 100-nanosecond units of a Windows file time, in which kRootCreation is given.
constexpr std::int64_t kSecond = 10'000'000;

// Good for one run: the call counts, the two "already read" flags and the expectation build up and
// are not reset.
class EndModel {
public:
    explicit EndModel(const std::optional<Injection>& injection) : calls_(injection) {}

    // A positive status is the number of processes ended, 1 or 4. The reply stays 1 on the failing
    // paths too; only the status and the reports tell of the failure.
    Expected run(bool wholeTree) {
        expected_.outcome.reply = 1;
        const std::vector<DWORD> members = wholeTree ? kTreeOrder : std::vector<DWORD>{kRootPid};
        // A single process needs no process list. The status is -12 whatever the error, access
        // denied included, where reportedStatus would give -9.
        if (wholeTree && failing(Call::NtQuerySystemInformation)) {
            report(u"NtQuerySystemInformation");
            return result(-12);
        }
        // Every process is opened and checked before any is ended.
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (failing(Call::OpenProcess)) return result(reportedStatus(u"OpenProcess"));
            // Counted for a single process too, because the modelled call passes kRootCreated and
            // that time has to be compared.
            if (failing(Call::GetProcessTimes)) return result(reportedStatus(u"GetProcessTimes"));
            // Whether it still runs.
            if (failing(Call::WaitForSingleObject)) {
                return result(reportedStatus(u"WaitForSingleObject"));
            }
            if (!refusalsAnswered(members[i])) return result(-10);  // unknown: refused
        }
        std::int32_t ended = 0;
        // The test comes before the decrement, so the body sees 3, 2, 1, 0 for the tree and never
        // a wrapped index: 5200, 5300, 5100, 5000.
        for (std::size_t i = members.size(); i-- > 0;) {
            if (!failing(Call::TerminateProcess)) {
                ++ended;
                // A failed wait after a successful end is reported but changes nothing else: the
                // process stays counted and the loop goes on.
                if (failing(Call::WaitForSingleObject)) report(u"WaitForSingleObject");
                continue;
            }
            // A refused end is waited out (the process might be ending by
            // itself); a process that keeps running gives the refusal.
            const DWORD error = error_;
            // The short circuit matters for the counts: with another error than access denied no
            // wait is made.
            if (error == ERROR_ACCESS_DENIED && failing(Call::WaitForSingleObject))
                report(u"WaitForSingleObject");
            // failing() may just have put the wait's failure into both fields; without this the
            // final report and status would describe the wait instead of the refused end.
            error_ = error;
            failing_ = Call::TerminateProcess;
            return result(reportedStatus(u"TerminateProcess"));
        }
        return result(ended);
    }

private:
    // The refusals' questions about one process, in their order, none of
    // which has a positive answer on this machine; false when one fails
    // (reported).
    bool refusalsAnswered(DWORD processId) {
        if (failing(Call::NtQueryInformationProcess)) return reported(u"NtQueryInformationProcess");
        if (!threadsTaken_) {
            threadsTaken_ = true;
            if (failing(Call::SnapshotThreads)) return reported(u"CreateToolhelp32Snapshot");
        }
        // On the machine's nine threads each member costs one Thread32First and nine Thread32Next,
        // but a single OpenThread, for its own thread.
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
        // Asked while the first member is checked, so a tree makes these three calls once and not
        // four times.
        if (!servicesRead_) {
            servicesRead_ = true;
            if (failing(Call::OpenSCManager)) return reported(u"OpenSCManagerW");
            // The probe, then the page with the one service.
            for (int page = 0; page < 2; ++page) {
                if (failing(Call::EnumServicesStatusEx)) return reported(u"EnumServicesStatusExW");
            }
        }
        // Reached in a tree run only: the root alone is not the service's host.
        if (processId == kServiceHostPid) {
            if (failing(Call::OpenService)) return reported(u"OpenServiceW");
            if (failing(Call::QueryServiceConfig2FailureActions))
                return reported(u"QueryServiceConfig2W");
        }
        return true;
    }
    bool reported(std::u16string_view apiName) {
        report(apiName);
        return false;
    }

    // Counts the call even when it succeeds, so it must run exactly once for each call the library
    // makes. On failure error_ holds the injected error.
    bool failing(Call call) {
        if (!calls_.fails(call, error_)) return false;
        failing_ = call;
        return true;
    }

    // The injected failure just met, reported: for the calls that answer an
    // NTSTATUS, with the Win32 error the status it became maps back to.
    void report(std::u16string_view apiName) {
        const bool ntCall = failing_ == Call::NtQuerySystemInformation ||
                            failing_ == Call::NtQueryInformationProcess ||
                            failing_ == Call::NtQueryInformationThread;
        // The way through an NTSTATUS and back may end at another code. The report shows that one,
        // while error_ keeps the injected error for reportedStatus to compare.
        const DWORD code = ntCall ? RtlNtStatusToDosError(fakewin::statusForError(error_)) : error_;
        // Passes no place for an error, so a failing FormatMessage leaves error_ alone. Each
        // report counts one such call.
        const bool withMessage = !calls_.fails(Call::FormatMessage);
        expected_.outcome.reports.push_back(expectedReport(apiName, code, withMessage));
    }
    std::int32_t reportedStatus(std::u16string_view apiName) {
        report(apiName);
        return error_ == ERROR_ACCESS_DENIED ? -9 : -12;
    }
    // Must come last: the counts are copied here, after the final report has added its
    // FormatMessage.
    Expected result(std::int32_t status) {
        expected_.outcome.result = refhost::Cell{status};
        expected_.calls = calls_.counts();
        return expected_;
    }

    WindowsCalls calls_;
    DWORD error_ = 0;
    Call failing_ = Call::Count;
    bool threadsTaken_ = false;
    bool servicesRead_ = false;
    Expected expected_;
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
    // Creation times decide who is a child. 5400 is three quarters of a second older than 5100,
    // the parent it names, so it stays out; 5500 is younger than 5400 and stays out only because
    // 5400 does. The list order (5100 and its child before 5300) differs from the order by
    // generation in kTreeOrder.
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
