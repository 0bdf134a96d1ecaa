// Finding and starting the tests' own small programs as every Windows test
// does: without standard handles, so that a program does not hold the
// test's output open for whoever reads it to its end, without a console,
// which under Wine would be one more process (conhost.exe) each, and in a
// job that ends them should the test die.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace ludra::testing {

// The program `name` in the folder of the running executable, where the
// build puts the tests' own programs.
inline std::wstring besideThisProgram(const wchar_t* name) {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return (std::filesystem::path(std::wstring(exe, length)).parent_path() / name).wstring();
}

// A job that ends the processes in it when its handle is closed (also when
// the test dies), so that none of the programs a test started outlives it;
// null when it cannot be had.
inline HANDLE newKillOnCloseJob() {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

// Starts `commandLine`, its executable named apart by `image` when not null,
// with `flags` beside DETACHED_PROCESS; false, with the last error, when it
// cannot be started. The caller owns the handles in `child`.
//
// Wine's CreateProcessW now and then fails with ERROR_INTERNAL_ERROR (1359)
// while many processes start at once on a crowded machine (seen starting
// the 34th of 150 sleepers, pinned to two processors beside other test
// runs); the next try starts it. So that error is tried again, a few times.
inline bool startDetached(const wchar_t* image, std::wstring commandLine, DWORD flags,
                          PROCESS_INFORMATION& child) {
    constexpr int kTries = 5;
    constexpr DWORD kPauseMilliseconds = 100;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    for (int attempt = 1;; ++attempt) {
        child = PROCESS_INFORMATION{};
        std::wstring line = commandLine;  // CreateProcessW may write into it
        if (CreateProcessW(image, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS | flags,
                           nullptr, nullptr, &startup, &child)) {
            return true;
        }
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kTries) return false;
        Sleep(kPauseMilliseconds);
    }
}

}  // namespace ludra::testing
