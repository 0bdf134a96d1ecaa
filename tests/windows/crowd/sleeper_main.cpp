// The small program the crowd and churn tests start by the hundred: it says
// it is up by releasing the named semaphore it is given, then sleeps until
// the test ends it, or for its most-milliseconds at the latest, so that no
// copy outlives a test that died. With "-" for the semaphore it says
// nothing, and further words only show in its command line (a ludra-host
// test gives it control characters there).
//
//   ludra_test_sleeper.exe SEMAPHORE-NAME [most-milliseconds]   default 120000
//   ludra_test_sleeper.exe - most-milliseconds [WORD...]
//
// Exit status 0 after the sleep, 2 for a wrong command line or a semaphore
// that cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool silent = argc >= 3 && std::strcmp(argv[1], "-") == 0;
    if (argc < 2 || (argc > 3 && !silent)) {
        std::fprintf(stderr, "usage: ludra_test_sleeper SEMAPHORE-NAME [most-milliseconds]\n");
        return 2;
    }
    const long most = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 120000;
    if (silent) {
        Sleep(most > 0 && most <= 600000 ? DWORD(most) : 120000);
        return 0;
    }
    const HANDLE ready = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, argv[1]);
    if (ready == nullptr) {
        std::fprintf(stderr, "ludra_test_sleeper: no semaphore %s (error %lu)\n", argv[1],
                     GetLastError());
        return 2;
    }
    ReleaseSemaphore(ready, 1, nullptr);
    CloseHandle(ready);
    Sleep(most > 0 && most <= 600000 ? DWORD(most) : 120000);
    return 0;
}
