#include "fakewin/fake_clock.h"

#include <map>
#include <utility>
#include <vector>

#include "fakewin/part_resets.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

struct Clock {
    ULONGLONG now = 0;
    // By moment; a moment's changes in the order scheduled.
    std::multimap<ULONGLONG, std::function<void()>> scheduled;
    std::vector<std::function<void()>> atNextSleep;
    std::vector<DWORD> sleeps;
};

Clock& clock() {
    static Clock instance;
    return instance;
}

}  // namespace

ULONGLONG clockMilliseconds() {
    return clock().now;
}

void advanceClock(ULONGLONG milliseconds) {
    advanceClockUntil(milliseconds, [] { return false; });
}

bool advanceClockUntil(ULONGLONG milliseconds, const std::function<bool()>& reached) {
    Clock& c = clock();
    const ULONGLONG end = c.now + milliseconds;
    if (reached()) return true;
    // A change may schedule another; each is taken out before it runs.
    for (auto due = c.scheduled.begin(); due != c.scheduled.end() && due->first <= end;
         due = c.scheduled.begin()) {
        if (due->first > c.now) c.now = due->first;
        std::function<void()> change = std::move(due->second);
        c.scheduled.erase(due);
        change();
        if (reached()) return true;
    }
    c.now = end;
    return false;
}

void atClock(ULONGLONG milliseconds, std::function<void()> change) {
    clock().scheduled.emplace(milliseconds, std::move(change));
}

void atNextSleep(std::function<void()> change) {
    clock().atNextSleep.push_back(std::move(change));
}

const std::vector<DWORD>& sleepsMade() {
    return clock().sleeps;
}

void resetClock() {
    clock() = Clock{};
}

}  // namespace fakewin

using namespace fakewin;

void Sleep(DWORD milliseconds) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    Clock& c = clock();
    c.sleeps.push_back(milliseconds);
    std::vector<std::function<void()>> changes = std::move(c.atNextSleep);
    c.atNextSleep.clear();
    for (auto& change : changes) change();
    advanceClock(milliseconds);
}
