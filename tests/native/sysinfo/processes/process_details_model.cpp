#include "tests/native/sysinfo/processes/process_details_model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fakewin/fake_machine.h"
#include "fakewin/processes/fake_process_details.h"
#include "tests/native/walks/message_outcome.h"
#include "tests/shared/process_details_columns.h"
#include "tests/shared/text_conversion.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using refhost::Cell;

constexpr DWORD kHostPid = 4000;
constexpr DWORD kWorkerPid = 5000;
constexpr DWORD kGuardedPid = 6000;
const std::vector<unsigned char> kUserSid = {1, 2, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 7, 0, 0, 0};

Cell integer(std::int32_t value) {
    return Cell{value};
}

// The Win32 error reported for a failure injected with `error`: for the
// calls that answer an NTSTATUS, what the status it became maps back to.
DWORD reportedCode(Call call, DWORD error) {
    const bool ntCall =
        call == Call::NtQuerySystemInformation || call == Call::NtQueryInformationProcess;
    return ntCall ? RtlNtStatusToDosError(fakewin::statusForError(error)) : error;
}

class DetailsModel {
public:
    DetailsModel(const std::optional<Injection>& injection, DWORD onlyPid)
        : calls_(injection), onlyPid_(onlyPid) {}

    Expected run() {
        expected_.outcome.reply = 1;
        expected_.outcome.marked = true;
        expected_.outcome.result = Cell{std::int32_t{0}};
        expected_.outcome.list.columns = kProcessDetailsColumns;
        if (failing(Call::NtQuerySystemInformation)) {
            report(u"NtQuerySystemInformation", false);
            expected_.outcome.result = Cell{std::int32_t{-2}};
            return finished();
        }
        bool probed = false;
        for (const fakewin::FakeProcess& process : fakewin::machine().processes) {
            if (onlyPid_ != 0 && process.id != onlyPid_) continue;
            std::vector<Cell> row = figures(process);
            if (process.id != 0) {
                // Whether Windows knows the command line class is asked once:
                // a probe that fails otherwise than "invalid class" says it
                // does, and this fake then refuses the class quietly.
                if (!probed) throughClass_ = failing(Call::NtQueryInformationProcess);
                probed = true;
                perProcess(process, row);
            }
            expected_.outcome.list.rows.push_back(std::move(row));
        }
        return finished();
    }

private:
    Expected finished() {
        expected_.calls = calls_.counts();
        return expected_;
    }

    bool failing(Call call) {
        if (!calls_.fails(call, error_)) return false;
        failing_ = call;
        return true;
    }

    // The injected failure just met, reported unless it says only "you may not look".
    void report(std::u16string_view apiName, bool unlessUnreadable) {
        const DWORD code = reportedCode(failing_, error_);
        if (unlessUnreadable && code == ERROR_ACCESS_DENIED) return;
        const bool withMessage = !calls_.fails(Call::FormatMessage);
        expected_.outcome.reports.push_back(expectedReport(apiName, code, withMessage));
    }

    static std::vector<Cell> figures(const fakewin::FakeProcess& process) {
        const fakewin::FakeProcessDetails& details = fakewin::detailsOf(process.id);
        const bool named = !process.exeFile.empty();
        // Windows names the idle process nowhere in its answer.
        const Cell idleName{std::u32string(U"[System Process]")};
        const bool created = details.creationTime != 0;
        return {integer(std::int32_t(process.id)),
                integer(std::int32_t(process.parentId)),
                named             ? Cell{toUtf32(process.exeFile)}
                : process.id == 0 ? idleName
                                  : Cell{},
                Cell{},
                Cell{},
                Cell{},
                integer(std::int32_t(details.sessionId)),
                integer(process.threadCount),
                integer(0),
                integer(std::int32_t(details.workingSetBytes / 1024)),
                integer(0),
                integer(0),
                integer(0),
                integer(0),
                created ? Cell{std::u32string(U"2026-12-18T21:16:54.123Z")} : Cell{},
                Cell{}};
    }

    // The error OpenProcess gives this time: the injected one, the
    // process's own refusal, or none.
    DWORD openError(const fakewin::FakeProcess& process) {
        if (failing(Call::OpenProcess)) return error_;
        return process.access.openError;
    }

    void perProcess(const fakewin::FakeProcess& process, std::vector<Cell>& row) {
        // Refused the access to read its memory, a process is opened again
        // with query access alone, and shows no command line.
        DWORD error = openError(process);
        const bool reopened = error == ERROR_ACCESS_DENIED && !throughClass_;
        if (reopened) error = openError(process);
        if (error != 0) {
            if (failing_ == Call::OpenProcess && error != process.access.openError) {
                report(u"OpenProcess", true);
            }
            return;
        }
        // Its times prove the handle is on the process the answer listed.
        if (failing(Call::GetProcessTimes)) return report(u"GetProcessTimes", true);
        const fakewin::FakeProcessDetails& details = fakewin::detailsOf(process.id);
        if (failing(Call::QueryFullProcessImageName)) {
            report(u"QueryFullProcessImageNameW", true);
        } else {
            row[3] = Cell{toUtf32(details.imagePath)};
        }
        if (!reopened) commandLine(details, row);
        user(row);
        if (failing(Call::GetPriorityClass)) return report(u"GetPriorityClass", true);
        row[15] = integer(std::int32_t(process.answers.priorityClass));
    }

    void commandLine(const fakewin::FakeProcessDetails& details, std::vector<Cell>& row) {
        if (failing(Call::NtQueryInformationProcess)) {
            return report(u"NtQueryInformationProcess", true);
        }
        if (throughClass_) return;
        // The PEB, the process parameters, then the characters when there are any.
        const int reads = details.commandLine.empty() ? 2 : 3;
        for (int i = 0; i < reads; ++i) {
            if (failing(Call::ReadProcessMemory)) return report(u"ReadProcessMemory", true);
        }
        row[4] = Cell{toUtf32(details.commandLine)};
    }

    void user(std::vector<Cell>& row) {
        if (failing(Call::OpenProcessToken)) return report(u"OpenProcessToken", true);
        if (failing(Call::GetTokenInformation)) return report(u"GetTokenInformation", true);
        if (!lookedUp_) {
            lookedUp_ = true;
            named_ = !failing(Call::LookupAccountSid);
            if (!named_) report(u"LookupAccountSidW", true);
        }
        if (named_) row[5] = Cell{std::u32string(U"VM\\root")};
    }

    WindowsCalls calls_;
    DWORD onlyPid_;
    Expected expected_;
    Call failing_ = Call::Count;
    DWORD error_ = 0;
    bool throughClass_ = false;
    bool lookedUp_ = false;  // the one user's SID, looked up once a listing
    bool named_ = false;
};

}  // namespace

void describeDetailsWalkMachine() {
    resetFakes();
    fakewin::machine().currentProcessId = kHostPid;
    fakewin::addProcess(0, u"").threadCount = 1;
    fakewin::addProcess(kHostPid, u"host.exe", 1200).threadCount = 3;
    fakewin::addProcess(kWorkerPid, u"worker.exe", kHostPid).threadCount = 2;
    fakewin::FakeProcess& guarded = fakewin::addProcess(kGuardedPid, u"guarded.exe", 4);
    guarded.access.openError = ERROR_ACCESS_DENIED;
    guarded.threadCount = 1;
    for (const DWORD pid : {kHostPid, kWorkerPid}) {
        fakewin::FakeProcessDetails& details = fakewin::detailsOf(pid);
        details.imagePath = pid == kHostPid ? u"C:\\Apps\\host.exe" : u"C:\\Apps\\worker.exe";
        details.commandLine = pid == kHostPid ? u"host.exe -s" : u"";  // empty: two reads
        details.userSid = kUserSid;
        details.sessionId = 1;
        details.workingSetBytes = 4096 * pid;
        details.creationTime = 134421022141234567;
    }
    fakewin::machine().details.accounts.push_back({kUserSid, u"VM", u"root"});
}

Expected expectProcessDetails(const std::optional<Injection>& injection, DWORD onlyPid) {
    return DetailsModel(injection, onlyPid).run();
}

}  // namespace ludra::testing
