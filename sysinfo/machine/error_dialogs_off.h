// Keeping Windows from asking the user for a disk while the library looks at
// drives: without it, a question to an empty card reader or a CD drive
// without a disc can bring up a dialog ("There is no disk in the drive")
// that holds the host's thread until someone answers it.
#pragma once

#include "platform/win_api.h"

namespace ludra {

// While it lives, the calling thread's error mode also fails critical errors
// and file-open errors at once instead of showing them (only this thread's:
// the process's mode and the host's other threads are left alone); its
// destructor puts the thread's mode back as it was. A failure to set or to
// put back the mode is reported.
class ErrorDialogsOff {
public:
    ErrorDialogsOff();
    ~ErrorDialogsOff();
    ErrorDialogsOff(const ErrorDialogsOff&) = delete;
    ErrorDialogsOff& operator=(const ErrorDialogsOff&) = delete;

    // False when the mode could not be set: a call that may meet a drive
    // without media could then show the dialog.
    bool active() const { return active_; }

private:
    DWORD previous_ = 0;
    bool active_ = false;
};

}  // namespace ludra
