// Threads of the bench's own that wait until it ends them, to make the
// system process answer as large as a bigger machine's: Windows and Wine
// give every thread an 80-byte record in it, so a few thousand waiting
// threads give the answer of a thousand processes or more without starting
// them (a Wine process costs megabytes; a waiting thread 64 KB of stack at
// most).
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace ludra::bench {

class IdleThreads {
public:
    IdleThreads() : end_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~IdleThreads() {
        if (end_ != nullptr) SetEvent(end_);
        for (const HANDLE thread : threads_) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        if (end_ != nullptr) CloseHandle(end_);
    }
    IdleThreads(const IdleThreads&) = delete;
    IdleThreads& operator=(const IdleThreads&) = delete;

    // Starts `count` more; false when one could not be started.
    bool add(std::size_t count) {
        for (std::size_t i = 0; i < count && end_ != nullptr; ++i) {
            const HANDLE thread = CreateThread(nullptr, 64 * 1024, &waitForEnd, end_,
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
            if (thread == nullptr) return false;
            threads_.push_back(thread);
        }
        return end_ != nullptr;
    }
    std::size_t count() const { return threads_.size(); }

private:
    static DWORD WINAPI waitForEnd(void* end) {
        WaitForSingleObject(static_cast<HANDLE>(end), INFINITE);
        return 0;
    }

    HANDLE end_;
    std::vector<HANDLE> threads_;
};

}  // namespace ludra::bench
