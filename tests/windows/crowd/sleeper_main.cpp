// The small program the crowd and churn tests start by the hundred: it says
// it is up by releasing the named semaphore it is given, then sleeps until
// the test ends it, or for its most-milliseconds at the latest, so that no
// copy outlives a test that died. With "spin" it keeps its one thread busy
// instead, for the tests of CPU use, and keeps its own CPU time (kernel +
// user, 100 ns units, from GetProcessTimes: Wine gives another process's as
// 0) in the 8 bytes of the file mapping named spinnerTimesName(its id).
//
//   ludra_test_sleeper.exe SEMAPHORE-NAME [most-milliseconds [spin]]   default 120000
//
// Exit status 0 after the sleep, 2 for a wrong command line or a semaphore
// that cannot be opened.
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

}  // namespace

int main(int argc, char** argv) {
    const bool spin = argc == 4 && std::strcmp(argv[3], "spin") == 0;
    if (argc < 2 || argc > 4 || (argc == 4 && !spin)) {
        std::fprintf(stderr,
                     "usage: ludra_test_sleeper SEMAPHORE-NAME [most-milliseconds [spin]]\n");
        return 2;
    }
    const long most = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 120000;
    const HANDLE ready = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, argv[1]);
    if (ready == nullptr) {
        std::fprintf(stderr, "ludra_test_sleeper: no semaphore %s (error %lu)\n", argv[1],
                     GetLastError());
        return 2;
    }
    // Shown before the spinner says it is up.
    volatile LONGLONG* times = nullptr;
    if (spin) {
        const HANDLE mapping =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8,
                               ludra::testing::spinnerTimesName(GetCurrentProcessId()).c_str());
        if (mapping != nullptr) {
            times = static_cast<volatile LONGLONG*>(
                MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONGLONG)));
        }
        if (times != nullptr) *times = ownCpuTime();
    }
    ReleaseSemaphore(ready, 1, nullptr);
    CloseHandle(ready);
    const DWORD milliseconds = most > 0 && most <= 600000 ? DWORD(most) : 120000;
    if (!spin) {
        Sleep(milliseconds);
        return 0;
    }
    const ULONGLONG end = GetTickCount64() + milliseconds;
    volatile unsigned long long turns = 0;
    while (GetTickCount64() < end) {
        for (int i = 0; i < 10000; ++i) turns = turns + 1;
        if (times != nullptr) *times = ownCpuTime();
    }
    return 0;
}
