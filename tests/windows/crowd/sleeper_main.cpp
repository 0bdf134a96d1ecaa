// The small program the crowd and churn tests start by the hundred: it says
// it is up by releasing the named semaphore it is given, then sleeps until
// the test ends it, or for its most-milliseconds at the latest, so that no
// copy outlives a test that died. With "spin" it keeps its one thread busy
// instead, for the tests of CPU use, and keeps its own CPU time (kernel +
// user, 100 ns units, from GetProcessTimes: Wine gives another process's as
// 0) in the 8 bytes of the file mapping named spinnerTimesName(its id), its
// thread pinned to the processor of group 0 given after "spin", if one is. With
// "-" for the semaphore it says nothing, and further words only show in its
// command line (a ludra-host test gives it control characters there).
//
//   ludra_test_sleeper.exe SEMAPHORE-NAME [most-milliseconds [spin [PROCESSOR]]]
//                                          most-milliseconds: default 120000
//   ludra_test_sleeper.exe - most-milliseconds [WORD...]
//
// Exit status 0 after the sleep, 2 for a wrong command line, a semaphore
// that cannot be opened or a processor its thread cannot be pinned to.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/windows/crowd/spinner_times.h"

namespace {

LONGLONG ownCpuTime() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
    const auto ticks = [](const FILETIME& time) {
        return (LONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    };
    return ticks(kernel) + ticks(user);
}

// The 8 bytes the spinner shows its CPU time in, its time so far there;
// null when they cannot be had.
volatile LONGLONG* showTimes() {
    const HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8,
                           ludra::testing::spinnerTimesName(GetCurrentProcessId()).c_str());
    if (mapping == nullptr) return nullptr;
    auto* times = static_cast<volatile LONGLONG*>(
        MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONGLONG)));
    if (times != nullptr) *times = ownCpuTime();
    return times;
}

// Spins the one thread for `milliseconds`, showing its CPU time as it goes.
void spin(DWORD milliseconds, volatile LONGLONG* times) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    volatile unsigned long long turns = 0;
    while (GetTickCount64() < end) {
        for (int i = 0; i < 10000; ++i) turns = turns + 1;
        if (times != nullptr) *times = ownCpuTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool silent = argc >= 3 && std::strcmp(argv[1], "-") == 0;
    const bool spinning = !silent && (argc == 4 || argc == 5) && std::strcmp(argv[3], "spin") == 0;
    if (argc < 2 || (argc > 3 && !silent && !spinning)) {
        std::fprintf(stderr,
                     "usage: ludra_test_sleeper SEMAPHORE-NAME [most-milliseconds "
                     "[spin [PROCESSOR]]]\n");
        return 2;
    }
    const long most = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 120000;
    const DWORD milliseconds = most > 0 && most <= 600000 ? DWORD(most) : 120000;
    if (silent) {
        Sleep(milliseconds);
        return 0;
    }
    if (argc == 5) {
        const long processor = std::strtol(argv[4], nullptr, 10);
        if (processor < 0 || processor >= 64 ||
            SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << processor) == 0) {
            std::fprintf(stderr, "ludra_test_sleeper: cannot pin to processor %s (error %lu)\n",
                         argv[4], GetLastError());
            return 2;
        }
    }
    const HANDLE ready = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, argv[1]);
    if (ready == nullptr) {
        std::fprintf(stderr, "ludra_test_sleeper: no semaphore %s (error %lu)\n", argv[1],
                     GetLastError());
        return 2;
    }
    // The spinner's times are there before it says it is up.
    volatile LONGLONG* times = spinning ? showTimes() : nullptr;
    ReleaseSemaphore(ready, 1, nullptr);
    CloseHandle(ready);
    if (spinning) {
        spin(milliseconds, times);
    } else {
        Sleep(milliseconds);
    }
    return 0;
}
