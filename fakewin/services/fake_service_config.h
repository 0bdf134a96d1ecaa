// Native tests only: the scriptable service configurations behind the fake
// EnumServicesStatusExW, OpenServiceW, QueryServiceConfigW and
// QueryServiceConfig2W.
//
// The services themselves are those of the fake service manager
// (fake_services.h: names, display names, states, types); this part adds
// what each is set up with, found by name. EnumServicesStatusExW lists them as
// EnumServicesStatusW does (the same pages, resume handles and hook between
// calls), with SC_ENUM_PROCESS_INFO entries. The query calls answer
// ERROR_INSUFFICIENT_BUFFER with the bytes needed when the block is too
// small. Service handles live in the shared registry (handle_registry.h,
// HandleKind::Service) and are closed by CloseServiceHandle. Every call asks
// fakewin::failsWithLastError first (EnumServicesStatusEx, OpenService,
// QueryServiceConfig, QueryServiceConfig2Description,
// QueryServiceConfig2DelayedStart, QueryServiceConfig2FailureActions).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fakewin/services/fake_services.h"
#include "platform/native_windows.h"

namespace fakewin {

struct FakeServiceConfig {
    std::u16string name;  // the FakeService it belongs to (names match without regard to case)
    DWORD processId = 0;  // what the enumeration gives as dwProcessId
    DWORD startType = 3;  // SERVICE_DEMAND_START
    bool delayedStart = false;
    std::u16string binaryPath;
    std::u16string account = u"LocalSystem";
    std::u16string description;
    bool noDescription = false;  // the description's pointer is null, as for a service without one
    // Not 0: the description query first asks for this many bytes, then
    // answers with the description's pointer this far into the caller's
    // block, where it wrote nothing (a description that shrank meanwhile).
    DWORD claimedDescriptionBytes = 0;
    std::size_t unwrittenDescriptionOffset = 0;

    // Not 0: the call fails with this error (ERROR_ACCESS_DENIED for a
    // service the user may not query, ...).
    DWORD openError = 0;
    DWORD configError = 0;
    DWORD descriptionError = 0;
    DWORD delayedStartError = 0;
    // What QueryServiceConfig2W(SERVICE_CONFIG_FAILURE_ACTIONS) gives: what
    // the service manager does when the service fails, in order (an
    // SC_ACTION_REBOOT restarts the machine); failureActionsError, when not
    // 0, fails the query.
    std::vector<SC_ACTION> failureActions = {};
    DWORD failureActionsError = 0;
    // After each of the first `growths` answers "insufficient buffer", the
    // binary path and the description grow by `growthUnits` characters: a
    // configuration changed between the sizing call and the fetch.
    int growths = 0;
    std::size_t growthUnits = 0;
    // Not 0: what an "insufficient buffer" answer of QueryServiceConfigW
    // gives as the bytes needed, instead of the true figure.
    DWORD reportedBytesNeeded = 0;
};

struct ServiceConfigs {
    std::vector<FakeServiceConfig> configs;  // a service without one has the defaults above
    // False: QueryServiceConfig2W answers ERROR_INVALID_LEVEL for the
    // delayed-start level, as a Windows without it (Wine 8) does.
    bool delayedStartLevelKnown = true;
    // OpenServiceW grants an access within these rights and refuses more
    // with ERROR_ACCESS_DENIED (what an ordinary user may do with a service:
    // query its configuration and status, enumerate dependents, interrogate,
    // read its security).
    DWORD grantableServiceAccess = 0x0002008D;

    // What the library passed.
    struct PageCall {
        int infoLevel;
        DWORD serviceType;
        DWORD serviceState;
        DWORD bufferSize;
        DWORD resumeHandle;  // as passed in
        bool group;          // a group name was passed
    };
    std::vector<PageCall> pageCalls;
    std::vector<DWORD> openServiceAccess;
    std::vector<DWORD> queryConfigSizes;  // bufferSize of every QueryServiceConfigW

    // A raw answer, for the fuzz target that hands the configuration reader
    // blocks no description could make: when set, QueryServiceConfigW (as
    // level 0) and QueryServiceConfig2W (with its level) answer through it
    // in place of the described configuration, once the call's fault point
    // and handle were checked; it sets the last error itself when it
    // answers FALSE.
    std::function<BOOL(DWORD level, unsigned char* buffer, DWORD size, DWORD* bytesNeeded)>
        rawAnswer;
};

// The configuration of the service `name`; created with the defaults when
// there is none yet.
FakeServiceConfig& serviceConfig(const std::u16string& name);

// The service of this name (names match without regard to case), or null.
FakeService* findService(const std::u16string& name);

// The service's configuration, or null when it has none (the defaults).
const FakeServiceConfig* configOf(const FakeService& service);
// The process id its configuration gives (whether it runs or not).
DWORD processIdOf(const FakeService& service);

// What the fake keeps of an open service handle: the service it names and
// the rights it was granted.
struct ServiceHandleState {
    std::u16string name;
    DWORD access = 0;
};

// The state of an open service handle; null for any other handle.
const ServiceHandleState* serviceHandle(SC_HANDLE handle);

// The bytes QueryServiceConfigW and QueryServiceConfig2W (description) need
// for the service's configuration as it stands.
DWORD configBytes(const FakeServiceConfig& config, const FakeService& service);
DWORD descriptionBytes(const FakeServiceConfig& config);

}  // namespace fakewin
