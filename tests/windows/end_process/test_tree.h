// A tree of processes the test starts and owns: copies of ludra_test_tree.exe
// (built beside the test), the first started by the test, each next one by
// the one before. The test gets a handle on every generation, opened before
// anything is ended, so that it can still tell after the end how and when
// each one ended, and sees each generation count in shared memory while it
// runs (tree_main.cpp). Whatever is left running is ended when the tree goes;
// a job object that kills its processes when it is closed, and each copy's
// own time limit, see to it that none outlives a test that died.
#pragma once

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/windows/detached_process.h"

namespace ludra::testing {

// The most generations a tree may have; the shared memory has a slot for each.
constexpr int kMostTreeGenerations = 10;

class TestTree {
public:
    // Starts `generations` processes and waits until all are up (30 s at
    // most); started() tells whether they came up.
    explicit TestTree(int generations) {
        static LONG made = 0;
        const std::wstring name = L"Local\\ludra-tree-" + std::to_wstring(GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(InterlockedIncrement(&made));
        ready_ = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, name.c_str());
        job_ = newKillOnCloseJob();
        counting_ =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                               sizeof(LONG) * kMostTreeGenerations, (name + L"-counts").c_str());
        counts_ =
            counting_ == nullptr
                ? nullptr
                : static_cast<volatile LONG*>(MapViewOfFile(counting_, FILE_MAP_READ, 0, 0, 0));
        if (ready_ == nullptr || job_ == nullptr || counts_ == nullptr) return;
        generations_ = generations;

        std::wstring commandLine = L"\"" + besideThisProgram(L"ludra_test_tree.exe") + L"\" " +
                                   name + L" " + std::to_wstring(generations) + L" 60000";
        PROCESS_INFORMATION root{};
        // Suspended until it is in the job, so that its children are too.
        if (!startDetached(nullptr, commandLine, CREATE_SUSPENDED, root)) return;
        AssignProcessToJobObject(job_, root.hProcess);
        ResumeThread(root.hThread);
        CloseHandle(root.hThread);
        members_.push_back({root.dwProcessId, root.hProcess});
        for (int i = 0; i < generations; ++i) {
            if (WaitForSingleObject(ready_, 30000) != WAIT_OBJECT_0) return;
        }
        for (int i = 1; i < generations; ++i) {
            const DWORD child = childOf(members_.back().id);
            const HANDLE handle = child == 0 ? nullptr : OpenProcess(kAccess, FALSE, child);
            if (handle == nullptr) return;
            members_.push_back({child, handle});
        }
        started_ = true;
    }
    ~TestTree() {
        for (const Member& member : members_) {
            TerminateProcess(member.handle, 0);
            WaitForSingleObject(member.handle, 10000);
            CloseHandle(member.handle);
        }
        if (job_ != nullptr) CloseHandle(job_);
        if (ready_ != nullptr) CloseHandle(ready_);
        if (counts_ != nullptr) UnmapViewOfFile(const_cast<LONG*>(counts_));
        if (counting_ != nullptr) CloseHandle(counting_);
    }
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;

    bool started() const { return started_; }
    std::size_t size() const { return members_.size(); }
    // Generation `g` (0: the one the test started).
    DWORD id(std::size_t g) const { return members_[g].id; }
    bool running(std::size_t g) const {
        return WaitForSingleObject(members_[g].handle, 0) == WAIT_TIMEOUT;
    }
    DWORD exitCode(std::size_t g) const {
        DWORD code = 0;
        return GetExitCodeProcess(members_[g].handle, &code) ? code : 0xFFFFFFFF;
    }
    FILETIME creationTime(std::size_t g) const { return times(g).created; }
    DWORD priorityClass(std::size_t g) const { return GetPriorityClass(members_[g].handle); }
    // Whether generation `g` counted within `ms` milliseconds: it runs. A
    // copy counts about once a millisecond, so a generous `ms` tells a busy
    // machine's slow process from a held one.
    bool counts(std::size_t g, DWORD ms = 500) const {
        volatile LONG* slot = counts_ + (kMostTreeGenerations - generations_ + int(g));
        const LONG before = *slot;
        Sleep(ms);
        return *slot != before;
    }
    // 100 ns units since 1601.
    std::int64_t exitTime(std::size_t g) const {
        const FILETIME exited = times(g).exited;
        return std::int64_t((std::uint64_t{exited.dwHighDateTime} << 32) | exited.dwLowDateTime);
    }

private:
    struct Member {
        DWORD id;
        HANDLE handle;
    };
    static constexpr DWORD kAccess =
        SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;

    // The process `parent` started, by the parent ids of a Tool Help snapshot.
    static DWORD childOf(DWORD parent) {
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return 0;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        DWORD child = 0;
        for (BOOL more = Process32FirstW(snapshot, &entry); more && child == 0;
             more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ParentProcessID == parent) child = entry.th32ProcessID;
        }
        CloseHandle(snapshot);
        return child;
    }

    struct Times {
        FILETIME created, exited, kernel, user;
    };
    Times times(std::size_t g) const {
        Times times{};
        GetProcessTimes(members_[g].handle, &times.created, &times.exited, &times.kernel,
                        &times.user);
        return times;
    }

    HANDLE ready_ = nullptr;
    HANDLE job_ = nullptr;
    HANDLE counting_ = nullptr;
    volatile LONG* counts_ = nullptr;
    int generations_ = 0;
    std::vector<Member> members_;
    bool started_ = false;
};

}  // namespace ludra::testing
