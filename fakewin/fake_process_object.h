// Inside the fake only: what a fake process handle holds, shared by the
// fakes of the calls made through one.
#pragma once

#include "platform/native_windows.h"

namespace fakewin {

// The rights granted and the process's answers as they were when it was opened.
struct ProcessObject {
    DWORD access;
    DWORD priorityClass;
    DWORD priorityClassError;
    DWORD processId;
};

}  // namespace fakewin
