// Native tests only: the fake machine's simulated time. Nothing in the fake
// waits for real: Sleep moves the clock on by the time asked, and whatever a
// test scheduled for a moment up to then happens, in the order of its
// moments, before Sleep returns. GetTickCount64 and GetSystemTimeAsFileTime
// (machine/fake_system.cpp) run on from the machine's facts by the time
// slept, so that a function that waits and then reads the clock sees the
// time pass. A scheduled change is any change to the machine: a process that
// starts or ends, a service that reaches a state, new CPU times.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/native_windows.h"

namespace fakewin {

// Milliseconds slept since the machine was last reset.
ULONGLONG clockMilliseconds();

// Moves the clock on by `milliseconds`, running each change scheduled up to
// the new moment at its own moment (the clock reads that moment while it
// runs). Sleep(n) is advanceClock(n).
void advanceClock(ULONGLONG milliseconds);

// The same, for a wait that ends as soon as `reached` holds: it is asked
// before the clock moves and after each change; once it holds, the clock
// stays at the moment of that change (later changes of that moment run at
// the next advance). True when it held within `milliseconds`.
bool advanceClockUntil(ULONGLONG milliseconds, const std::function<bool()>& reached);

// Schedules `change` for `milliseconds` after the reset (a moment already
// passed runs at the next advance). Changes at one moment run in the order
// they were scheduled.
void atClock(ULONGLONG milliseconds, std::function<void()> change);

// Schedules `change` for the next time the library sleeps, whatever it asks.
void atNextSleep(std::function<void()> change);

// Every Sleep the library made since the reset, in order.
const std::vector<DWORD>& sleepsMade();

}  // namespace fakewin
