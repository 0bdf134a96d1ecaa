// Inside the fake only: the reset of the parts that live in files of their
// own, which resetMachine() (fake_machine.h) makes with the rest, so that no
// test can reset one part and forget another.
#pragma once

namespace fakewin {

// The service manager and the workstation back to their defaults; frees
// any workstation buffer still handed out.
void resetServicesAndWorkstation();

}  // namespace fakewin
