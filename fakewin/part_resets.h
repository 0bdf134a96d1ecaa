// Inside the fake only: the resets of the parts that live in files of their
// own, which resetMachine() (fake_machine.h) makes with the rest, so that no
// test can reset one part and forget another. A new part adds its reset here
// and to resetMachine().
#pragma once

namespace fakewin {

// No handle open, no close counted.
void resetHandles();

// The service manager back to its defaults (services/fake_services.h).
void resetServiceManager();

// The workstation back to its defaults, freeing any buffer still handed out
// (machine/fake_workstation.h).
void resetWorkstation();

// The clock back to 0, nothing scheduled, no sleep counted (fake_clock.h).
void resetClock();

}  // namespace fakewin
