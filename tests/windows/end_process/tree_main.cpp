// The small program the tests of the functions that act on processes start
// to have a tree of processes of their own: each copy starts the next
// generation (one child, itself with one generation fewer), says it is up by
// releasing the named semaphore it is given, then waits until the test ends
// it, or for its most-milliseconds at the latest, so that no copy outlives a
// test that died. While it waits it counts, about once a millisecond, in its
// generation's slot of the shared memory named SEMAPHORE-NAME-counts when the
// test made one (slot 0 the first copy's), so that a test sees whether it
// runs or is held.
//
//   ludra_test_tree.exe SEMAPHORE-NAME GENERATIONS [most-milliseconds]   default 60000
//
// GENERATIONS counts this copy: 1 starts no child. Exit status 0 after the
// wait, 2 for a wrong command line, a semaphore that cannot be opened or a
// child that cannot be started.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/windows/detached_process.h"
#include "tests/windows/end_process/test_tree.h"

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

// Counts in this copy's slot of the test's shared memory, if it made one,
// for `most` milliseconds; without it, only sleeps.
void countUntil(const char* semaphore, long generations, long most) {
    const std::string name = std::string(semaphore) + "-counts";
    const HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
    auto* counts =
        mapping == nullptr
            ? nullptr
            : static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    if (counts == nullptr) {
        Sleep(DWORD(most));
        return;
    }
    // Slots are numbered back from the deepest generation a tree can have:
    // the test knows how many generations its first copy was given.
    volatile LONG* slot = counts + (ludra::testing::kMostTreeGenerations - generations);
    const ULONGLONG end = GetTickCount64() + ULONGLONG(most);
    while (GetTickCount64() < end) {
        InterlockedIncrement(slot);
        Sleep(1);
    }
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
    if (generations < 1 || generations > ludra::testing::kMostTreeGenerations || most <= 0 ||
        most > 600000) {
        std::fprintf(stderr, "ludra_test_tree: 1 to %d generations, 1 to 600000 ms\n",
                     ludra::testing::kMostTreeGenerations);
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
    countUntil(argv[1], generations, most);
    return 0;
}
