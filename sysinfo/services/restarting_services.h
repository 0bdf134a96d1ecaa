// Which processes host a running service whose failure restarts the
// machine: the service manager's failure actions for such a service (those
// of the RPC and DCOM services, say) include SC_ACTION_REBOOT, so ending or
// stopping its process restarts Windows although no process of it is marked
// critical.
//
// The running Win32 services and their processes are enumerated once, at
// the first question, and only the services of a process asked about are
// asked for their failure actions, each at most once.
#pragma once

#include <cstdint>

#include "glue/heap_block.h"
#include "platform/win_api.h"
#include "sysinfo/services/enumeration_pages.h"
#include "sysinfo/win_handles.h"

namespace ludra {

class RestartingServices {
public:
    enum class Answer {
        No,
        Yes,
        Unknown,  // the service manager would not tell (reported)
        OutOfMemory,
    };

    RestartingServices() noexcept : pages_(sizeof(ENUM_SERVICE_STATUS_PROCESSW)) {}

    // Whether process `processId` hosts a running service whose failure
    // actions restart the machine. A service removed or stopped meanwhile
    // does not count; a Windows that does not know the failure actions'
    // level has none.
    Answer hostedBy(DWORD processId);

private:
    enum class Enumerated { NotYet, Read, Failed };
    Answer restartsOnFailure(const char16_t* serviceName);

    Enumerated enumerated_ = Enumerated::NotYet;
    ServiceManagerHandle manager_;
    EnumerationPages pages_;
    HeapArray<unsigned char> actions_;  // the failure actions' block, reused
};

}  // namespace ludra
