// The small program the $endprocess tests start to have a tree of processes
// of their own: each copy starts the next generation (one child, itself
// with one generation fewer), says it is up by releasing the named
// semaphore it is given, then sleeps until the test ends it, or for its
// most-milliseconds at the latest, so that no copy outlives a test that
// died.
//
//   ludra_test_tree.exe SEMAPHORE-NAME GENERATIONS [most-milliseconds]   default 60000
//
// GENERATIONS counts this copy: 1 starts no child. Exit status 0 after the
// sleep, 2 for a wrong command line, a semaphore that cannot be opened or a
// child that cannot be started.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/windows/detached_process.h"

namespace {

// Starts this program again for one generation fewer.
bool startChild(const char* semaphore, long generations, long most) {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return false;
    std::wstring commandLine = L"\"" + std::wstring(exe, length) + L"\" ";
    for (const char* at = semaphore; *at != 0; ++at) commandLine += wchar_t(*at);
    commandLine += L" " + std::to_wstring(generations) + L" " + std::to_wstring(most);
    PROCESS_INFORMATION child{};
    if (!ludra::testing::startDetached(nullptr, commandLine, 0, child)) return false;
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr,
                     "usage: ludra_test_tree SEMAPHORE-NAME GENERATIONS [most-milliseconds]\n");
        return 2;
    }
    const long generations = std::strtol(argv[2], nullptr, 10);
    const long most = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 60000;
    if (generations < 1 || generations > 10 || most <= 0 || most > 600000) {
        std::fprintf(stderr, "ludra_test_tree: 1 to 10 generations, 1 to 600000 ms\n");
        return 2;
    }
    const HANDLE ready = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, argv[1]);
    if (ready == nullptr) {
        std::fprintf(stderr, "ludra_test_tree: no semaphore %s (error %lu)\n", argv[1],
                     GetLastError());
        return 2;
    }
    if (generations > 1 && !startChild(argv[1], generations - 1, most)) {
        std::fprintf(stderr, "ludra_test_tree: no child started (error %lu)\n", GetLastError());
        CloseHandle(ready);
        return 2;
    }
    ReleaseSemaphore(ready, 1, nullptr);
    CloseHandle(ready);
    Sleep(DWORD(most));
    return 0;
}
