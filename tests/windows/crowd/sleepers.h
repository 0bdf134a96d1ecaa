// Processes a test starts and ends itself: copies of ludra_test_sleeper.exe
// (built beside the test), to fill the machine with processes that stay put
// or come and go. Every copy is ended by the test (terminated, waited for and
// closed); a job object that kills its processes when it is closed, and each
// sleeper's own time limit, see to it that none outlives a test that died.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/windows/detached_process.h"

namespace ludra::testing {

class Sleepers {
public:
    Sleepers() {
        static LONG made = 0;
        semaphoreName_ = "Local\\ludra-sleepers-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(InterlockedIncrement(&made));
        ready_ = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, semaphoreName_.c_str());
        job_ = newKillOnCloseJob();
    }
    ~Sleepers() {
        endAll();
        if (job_ != nullptr) CloseHandle(job_);
        if (ready_ != nullptr) CloseHandle(ready_);
    }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

    static std::wstring imagePath() { return besideThisProgram(L"ludra_test_sleeper.exe"); }

    // Starts one sleeper without waiting for it to be up (spinning one thread
    // instead of sleeping when `spin`, pinned to processor `pinnedTo` of group
    // 0 when that is not -1); its process id, or 0 when it could not be
    // started.
    DWORD start(DWORD mostMilliseconds = 120000, bool spin = false, int pinnedTo = -1) {
        std::wstring commandLine = L"\"" + imagePath() + L"\" " +
                                   std::wstring(semaphoreName_.begin(), semaphoreName_.end()) +
                                   L" " + std::to_wstring(mostMilliseconds) +
                                   (spin ? L" spin" : L"");
        if (spin && pinnedTo >= 0) commandLine += L" " + std::to_wstring(pinnedTo);
        PROCESS_INFORMATION child{};
        if (!startDetached(nullptr, commandLine, 0, child)) return 0;
        if (job_ != nullptr) AssignProcessToJobObject(job_, child.hProcess);
        CloseHandle(child.hThread);
        children_.push_back({child.hProcess, child.dwProcessId});
        return child.dwProcessId;
    }

    // Starts `count` sleepers and waits until every one of them is up, at
    // most `milliseconds` in all; false when not all came up in time, and
    // whyNotUp() then says whether one could not be started or how many came
    // up, since the two point at different culprits (the machine's limits,
    // or a Wine server that died and took the sleepers with it).
    bool startUp(int count, DWORD milliseconds) {
        whyNotUp_.clear();
        for (int i = 0; i < count; ++i) {
            if (start() == 0) {
                const DWORD error = GetLastError();
                whyNotUp_ = "sleeper " + std::to_string(i + 1) + " of " + std::to_string(count) +
                            " could not be started: error " + std::to_string(error);
                return false;
            }
        }
        return waitUp(count, milliseconds);
    }

    // Waits until `count` sleepers started since the last wait are up, at
    // most `milliseconds` in all; false, with whyNotUp() saying so, if not.
    bool waitUp(int count, DWORD milliseconds) {
        const ULONGLONG deadline = GetTickCount64() + milliseconds;
        for (int i = 0; i < count; ++i) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline ||
                WaitForSingleObject(ready_, DWORD(deadline - now)) != WAIT_OBJECT_0) {
                whyNotUp_ = std::to_string(i) + " of " + std::to_string(count) +
                            " sleepers came up within " + std::to_string(milliseconds) + " ms";
                return false;
            }
        }
        return true;
    }

    const std::string& whyNotUp() const { return whyNotUp_; }

    // Ends the sleeper started longest ago, whatever state it is in.
    void endOldest() {
        if (children_.empty()) return;
        end(children_.front());
        children_.pop_front();
    }

    void endAll() {
        while (!children_.empty()) endOldest();
    }

    std::size_t running() const { return children_.size(); }

    std::vector<DWORD> processIds() const {
        std::vector<DWORD> ids;
        for (const Child& child : children_) ids.push_back(child.id);
        return ids;
    }

private:
    struct Child {
        HANDLE process;
        DWORD id;
    };

    static void end(const Child& child) {
        TerminateProcess(child.process, 0);
        WaitForSingleObject(child.process, 10000);
        CloseHandle(child.process);
    }

    std::string semaphoreName_;
    std::string whyNotUp_;
    HANDLE ready_ = nullptr;
    HANDLE job_ = nullptr;
    std::deque<Child> children_;
};

}  // namespace ludra::testing
