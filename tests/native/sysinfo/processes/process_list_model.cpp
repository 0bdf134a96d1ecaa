#include "tests/native/sysinfo/processes/process_list_model.h"

#include <algorithm>

#include "bridge/host_records.h"
#include "fakewin/fake_machine.h"
#include "tests/shared/text_conversion.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using refhost::Cell;
using refhost::ColumnInfo;

constexpr DWORD kListingAccess = PROCESS_QUERY_LIMITED_INFORMATION;
constexpr int kModuleSnapshotTries = 5;
constexpr std::size_t kMostCharacters = 255;

Cell textCell(std::u16string_view units, std::size_t windowsRoom) {
    std::u32string text = toUtf32(units.substr(0, std::min(units.size(), windowsRoom - 1)));
    if (text.size() > kMostCharacters) text.resize(kMostCharacters);
    return Cell{std::move(text)};
}

Cell number(std::int64_t value) {
    return Cell{static_cast<std::int32_t>(value)};
}

class ListingModel {
public:
    ListingModel(bool modules, bool threads, const std::optional<Injection>& injection)
        : machine_(fakewin::machine()), calls_(injection), modules_(modules), threads_(threads) {}

    ExpectedListing run() {
        defineColumns();
        expected_.status = listProcesses() ? 0 : -2;
        expected_.calls = calls_.counts();
        return std::move(expected_);
    }

private:
    void defineColumns() {
        auto& columns = expected_.list.columns;
        columns = {{kTypeCharacter, 260, U"szExeFile"}, {kTypeInteger, 0, U"ProcessID"},
                   {kTypeInteger, 0, U"CntThreads"},    {kTypeInteger, 0, U"ParentProcessID"},
                   {kTypeInteger, 0, U"PriClassbase"},  {kTypeInteger, 0, U"PriorityClass"}};
        if (modules_) {
            columns.push_back({kTypeCharacter, 260, U"ModuleName"});
            columns.push_back({kTypeCharacter, 260, U"ImagePath"});
            columns.push_back({kTypeInteger, 0, U"ModuleProcID"});
        }
        if (threads_) {
            columns.push_back({kTypeInteger, 0, U"ThreadID"});
            columns.push_back({kTypeInteger, 0, U"BasePriority"});
        }
    }

    std::vector<Cell>& addRow() {
        return expected_.list.rows.emplace_back(expected_.list.columns.size());
    }

    void report(std::u16string_view apiName, DWORD code) {
        const bool withMessage = !calls_.fails(Call::FormatMessage);
        expected_.reports.push_back(expectedReport(apiName, code, withMessage));
    }

    bool listProcesses() {
        DWORD error = 0;
        // With threads, one snapshot of processes and threads together.
        if (calls_.fails(Call::SnapshotProcesses, error) ||
            (threads_ && calls_.fails(Call::SnapshotThreads, error))) {
            report(u"CreateToolhelp32Snapshot (of processes)", error);
            return false;
        }
        // The snapshot copies the processes and threads as they are when it is taken.
        const std::deque<fakewin::FakeProcess> processes = machine_.processes;
        snapshotThreads_ = machine_.threads;
        if (calls_.fails(Call::Process32First, error)) {
            report(u"Process32First", error);
            return false;
        }
        if (processes.empty()) {
            report(u"Process32First", ERROR_NO_MORE_FILES);
            return false;
        }
        if (threads_) readThreads();
        for (std::size_t i = 0;; ++i) {
            listProcess(processes[i]);
            if (calls_.fails(Call::Process32Next, error) || i + 1 == processes.size()) break;
        }
        return true;
    }

    void listProcess(const fakewin::FakeProcess& process) {
        const DWORD priorityClass = readPriorityClass(process);
        std::vector<Cell>& row = addRow();
        row[0] = textCell(process.exeFile, MAX_PATH);
        row[1] = number(process.id);
        row[2] = number(process.threadCount >= 0 ? process.threadCount : ownedThreads(process.id));
        row[3] = number(process.parentId);
        row[4] = number(process.priClassBase);
        if (priorityClass != 0) row[5] = number(priorityClass);
        if (modules_ && process.id != 0) listModules(process.id);
        if (threads_) listThreads(process.id);
    }

    int ownedThreads(DWORD processId) const {
        return static_cast<int>(std::count_if(machine_.threads.begin(), machine_.threads.end(),
                                              [&](const auto& t) { return t.owner == processId; }));
    }

    // The idle process is neither opened nor reported.
    DWORD readPriorityClass(const fakewin::FakeProcess& process) {
        if (process.id == 0) return 0;
        DWORD error = 0;
        if (calls_.fails(Call::OpenProcess, error)) {
            report(u"OpenProcess", error);
            return 0;
        }
        const DWORD refusal = process.access.openError != 0 ? process.access.openError
                              : (kListingAccess & ~process.access.grantable) != 0
                                  ? ERROR_ACCESS_DENIED
                                  : 0;
        if (refusal != 0) {
            report(u"OpenProcess", refusal);
            return 0;
        }
        if (calls_.fails(Call::GetPriorityClass, error)) {
            report(u"GetPriorityClass", error);
            return 0;
        }
        if (process.answers.priorityClass == 0)
            report(u"GetPriorityClass", process.answers.priorityClassError);
        return process.answers.priorityClass;
    }

    // The process whose modules a snapshot of `processId` lists, or the
    // error it fails with; a snapshot failing for a changing loader
    // (ERROR_BAD_LENGTH) is asked for again a few times.
    fakewin::FakeProcess* takeModuleSnapshot(DWORD processId, DWORD& error) {
        for (int tries = 1;; ++tries) {
            fakewin::FakeProcess* process = nullptr;
            if (!calls_.fails(Call::SnapshotModules, error)) {
                process = findProcess(processId);
                if (process == nullptr) {
                    error = ERROR_INVALID_PARAMETER;
                } else if (process->moduleSnapshot.error != 0) {
                    error = process->moduleSnapshot.error;
                    process = nullptr;
                } else if (process->moduleSnapshot.badLengthFailures > 0) {
                    --process->moduleSnapshot.badLengthFailures;
                    error = ERROR_BAD_LENGTH;
                    process = nullptr;
                }
            }
            if (process != nullptr) return process;
            if (error != ERROR_BAD_LENGTH || tries == kModuleSnapshotTries) return nullptr;
        }
    }

    fakewin::FakeProcess* findProcess(DWORD id) {
        for (auto& process : machine_.processes) {
            if (process.id == id) return &process;
        }
        return nullptr;
    }

    void listModules(DWORD processId) {
        DWORD error = 0;
        const fakewin::FakeProcess* owner = takeModuleSnapshot(processId, error);
        if (owner == nullptr) {
            report(u"CreateToolhelp32Snapshot (of modules)", error);
            return;
        }
        if (calls_.fails(Call::Module32First, error)) {
            report(u"Module32First", error);
            return;
        }
        if (owner->modules.empty()) {
            report(u"Module32First", ERROR_NO_MORE_FILES);
            return;
        }
        for (std::size_t i = 0;; ++i) {
            std::vector<Cell>& row = addRow();
            row[1] = number(processId);
            row[6] = textCell(owner->modules[i].name, 256);
            row[7] = textCell(owner->modules[i].path, MAX_PATH);
            row[8] = number(owner->id);
            if (calls_.fails(Call::Module32Next, error) || i + 1 == owner->modules.size()) break;
        }
    }

    void listThreads(DWORD processId) {
        const std::size_t columns = expected_.list.columns.size();
        for (const fakewin::FakeThread& thread : threadTable_) {
            if (thread.owner != processId) continue;
            std::vector<Cell>& row = addRow();
            row[columns - 2] = number(thread.id);
            row[columns - 1] = number(thread.basePriority);
        }
    }

    // The threads of the listing's one snapshot, read once before the
    // processes are walked; a first entry that cannot be read leaves none.
    void readThreads() {
        DWORD error = 0;
        if (calls_.fails(Call::Thread32First, error)) {
            report(u"Thread32First", error);
            return;
        }
        if (snapshotThreads_.empty()) {
            report(u"Thread32First", ERROR_NO_MORE_FILES);
            return;
        }
        for (std::size_t i = 0;; ++i) {
            threadTable_.push_back(snapshotThreads_[i]);
            if (calls_.fails(Call::Thread32Next, error) || i + 1 == snapshotThreads_.size()) break;
        }
    }

    fakewin::Machine machine_;  // a copy: the model may use up the machine's failures
    WindowsCalls calls_;
    bool modules_;
    bool threads_;
    std::vector<fakewin::FakeThread> snapshotThreads_;
    std::vector<fakewin::FakeThread> threadTable_;
    ExpectedListing expected_;
};

}  // namespace

ExpectedListing expectProcessListing(bool modules, bool threads,
                                     const std::optional<Injection>& injection) {
    return ListingModel(modules, threads, injection).run();
}

}  // namespace ludra::testing
