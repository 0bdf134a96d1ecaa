// The fake machine the listing benchmarks describe.
#pragma once

#include <string>

#include "fakewin/fake_machine.h"

namespace ludra::bench {

// `processes` processes, each with `modules` modules and `threads` threads;
// the system's threads are listed round-robin over the processes, as a busy
// machine's snapshot interleaves them.
inline void describeMachine(int processes, int modules, int threads) {
    fakewin::resetMachine();
    fakewin::machine().currentProcessId = 1000;
    for (int p = 0; p < processes; ++p) {
        const auto pid = static_cast<DWORD>(1000 + 4 * p);
        fakewin::FakeProcess& process = fakewin::addProcess(
            pid, u"process" + std::u16string(1, char16_t(u'a' + p % 26)) + u".exe", 4);
        // Given, not counted by the fake at each snapshot (which would cost it
        // a walk of all the threads for every process).
        process.threadCount = threads;
        for (int m = 0; m < modules; ++m) {
            process.modules.push_back(
                {u"module.dll", u"C:\\Windows\\System32\\some\\deeper\\folder\\module.dll"});
        }
    }
    for (int t = 0; t < threads; ++t) {
        for (int p = 0; p < processes; ++p) {
            fakewin::addThread(static_cast<DWORD>(1000 + 4 * p),
                               static_cast<DWORD>(100000 + t * processes + p), 8);
        }
    }
}

}  // namespace ludra::bench
