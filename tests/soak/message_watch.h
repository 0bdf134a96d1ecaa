// A watchdog for the soak: a thread of its own that says which message the
// soak is in, and for how long, once one has taken longer than a bound. A
// message that blocks names itself while it blocks, so a run that ctest
// ends at its timeout says what it was waiting in, rather than ending
// after its last progress line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace ludra::testing {

class MessageWatch {
public:
    explicit MessageWatch(std::chrono::seconds bound) : bound_(bound) {
        thread_ = std::thread([this] { watch(); });
    }
    ~MessageWatch() {
        stop_ = true;
        thread_.join();
    }
    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;

    // The soak is now sending `name`, which outlives the sending.
    void entering(const std::string& name) {
        enteredMs_.store(nowMs(), std::memory_order_relaxed);
        current_.store(&name, std::memory_order_release);
    }
    // The message has been answered and released.
    void left() { current_.store(nullptr, std::memory_order_release); }

    std::chrono::seconds bound() const { return bound_; }

private:
    static std::int64_t nowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Polls four times a second; says so once the bound has passed, and
    // again at every further bound while the same message goes on.
    void watch() {
        const std::string* named = nullptr;
        std::int64_t namedAtMs = 0;
        while (!stop_.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const std::string* current = current_.load(std::memory_order_acquire);
            if (current == nullptr) continue;
            const std::int64_t entered = enteredMs_.load(std::memory_order_relaxed);
            const std::int64_t now = nowMs();
            const std::int64_t boundMs = bound_.count() * 1000;
            if (now - entered < boundMs) continue;
            if (current == named && namedAtMs >= entered && now - namedAtMs < boundMs) continue;
            std::fprintf(stdout, "ludra_soak: still in %s after %.0f s\n", current->c_str(),
                         double(now - entered) / 1000.0);
            std::fflush(stdout);
            named = current;
            namedAtMs = now;
        }
    }

    const std::chrono::seconds bound_;
    std::atomic<const std::string*> current_{nullptr};
    std::atomic<std::int64_t> enteredMs_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace ludra::testing
