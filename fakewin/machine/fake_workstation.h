// Native tests only: the scriptable workstation information behind the fake
// NetWkstaGetInfo and NetApiBufferFree (fake_netapi.cpp), where the library
// reads the Windows version. NetWkstaGetInfo asks fakewin::shouldFail first;
// the workstation is reset with the rest of the fake by resetMachine()
// (fake_machine.h).
#pragma once

#include "platform/native_windows.h"

namespace fakewin {

struct Workstation {
    // NetWkstaGetInfo's answer: NERR_Success with a WKSTA_INFO_100 holding
    // these numbers, or this status (and no buffer) when not 0.
    NET_API_STATUS status = NERR_Success;
    DWORD majorVersion = 6;
    DWORD minorVersion = 1;
    int getInfoCalls = 0;
    int invalidFrees = 0;  // NetApiBufferFree of a buffer not handed out
};

Workstation& workstation();

// Buffers NetWkstaGetInfo handed out and NetApiBufferFree has not freed.
int unfreedNetBuffers();

}  // namespace fakewin
