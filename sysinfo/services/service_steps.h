// The steps $controlservice takes a service through: what each asks Windows
// for, the state it leads to and the states on the way there. A restart is
// a stop, then a start.
#pragma once

#include "platform/win_api.h"

namespace ludra {

enum class ServiceAction { Start, Stop, Pause, Continue, Restart };

struct ServiceStep {
    DWORD target;             // the state the step leads to
    DWORD onTheWay[2];        // pending states that lead there by themselves (0: none)
    DWORD control;            // the ControlService control; 0 for a start (StartServiceW)
    DWORD alreadyThere;       // the error Windows gives when it is there already (0: none)
    const char16_t* apiName;  // the call that asks, as a report names it
    const char16_t* givenUp;  // what a report names when the service turns back
};

// What a report says of a pending state (2, 3, 5, 6): the state a service
// stopped in, or the state that kept a request from being taken. Null for
// any other state.
struct PendingStateTexts {
    const char16_t* stoppedWhile;  // "Stopped while start pending"
    const char16_t* busy;          // "the service is starting"
};
const PendingStateTexts* pendingStateTexts(DWORD state);

// The action a script's word names, in any case ("start", "STOP", ...);
// false for any other word.
bool readServiceAction(const char16_t* word, ServiceAction& action);

// The first step of an action (a restart's is a stop); a restart's second
// step is the start.
const ServiceStep& firstStepOf(ServiceAction action);
const ServiceStep& startStep();

// The rights on the service the action needs, and no more: its request's,
// and reading the state it reached.
DWORD serviceAccessFor(ServiceAction action);

// True when the service, in `state`, gets to the step's state by itself.
bool onTheWay(const ServiceStep& step, DWORD state);

}  // namespace ludra
