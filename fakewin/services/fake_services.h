// Native tests only: the scriptable service control manager behind the fake
// OpenSCManagerW, EnumServicesStatusW and CloseServiceHandle; the services
// described here also answer StartServiceW, ControlService and
// QueryServiceStatusEx (fake_service_control.cpp).
//
// EnumServicesStatusW behaves as Windows does: it lists the services whose
// type and state match, from the resume handle on; it writes as many entries
// as fit at the start of the caller's buffer, but never more than 256 KB of
// them in one answer however large the buffer, with their names stored in
// the same buffer behind the entry array; it reports the bytes the remaining
// entries need, and fails with ERROR_MORE_DATA (services returned counting
// only the entries written, the resume handle moved past them) when not all
// fit. The resume handle names a place in the manager's own order of its
// services, which is the order they were first seen in (a service keeps its
// place while it exists; one installed later comes after all of them), so
// that services installed or removed between two calls move no other.
// Manager handles live in the shared registry of fake_machine.h, so that
// openHandleCount() tells whether one was left open. Every call asks
// fakewin::shouldFail first (OpenSCManager, EnumServicesProbe for a handle's
// first enumeration, EnumServicesFetch for its later ones);
// an injected enumeration failure leaves the caller's counts untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/native_windows.h"

namespace fakewin {

// Rights on the service control manager, as Windows numbers them.
constexpr DWORD kManagerConnect = 0x0001;
constexpr DWORD kManagerCreateService = 0x0002;
constexpr DWORD kManagerEnumerateService = 0x0004;
constexpr DWORD kManagerLock = 0x0008;
constexpr DWORD kManagerQueryLockStatus = 0x0010;
constexpr DWORD kManagerModifyBootConfig = 0x0020;
constexpr DWORD kReadControl = 0x00020000;
constexpr DWORD kManagerAllAccess = 0x000F003F;
constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kGenericExecute = 0x20000000;
constexpr DWORD kGenericAll = 0x10000000;
// What the manager grants an ordinary signed-in user: no more than reading.
constexpr DWORD kStandardUserManagerRights =
    kManagerConnect | kManagerEnumerateService | kManagerQueryLockStatus | kReadControl;

// Service types and states as Windows numbers them.
constexpr DWORD kServiceKernelDriver = 0x01;
constexpr DWORD kServiceWin32OwnProcess = 0x10;
constexpr DWORD kServiceWin32ShareProcess = 0x20;
constexpr DWORD kServiceStopped = 1;
constexpr DWORD kServiceRunning = 4;
constexpr DWORD kServicePaused = 7;

struct FakeService;

// A pending state lasts this long: the service never reaches the state it
// was asked for.
constexpr ULONGLONG kNever = ~ULONGLONG{0};

// How a service answers StartServiceW and ControlService
// (fake_service_control.cpp) over the simulated clock (fake_clock.h): a
// request puts it in the pending state at once, and the state asked for
// comes when the request's time has passed.
struct ServiceBehaviour {
    // The controls it takes while running or paused (while pending, none).
    DWORD controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    // Milliseconds from each request to its state: 0, before the request
    // returns; kNever, it stays pending.
    ULONGLONG startMs = 0;
    ULONGLONG stopMs = 0;
    ULONGLONG pauseMs = 0;
    ULONGLONG continueMs = 0;
    DWORD waitHint = 0;  // dwWaitHint while pending
    // Not 0: StartServiceW fails with it and the state stays (1053: the
    // service's program did not answer in time, 1069: its account's logon
    // failed).
    DWORD startError = 0;
    // Not 0: a started service stops again when it would have run, with this
    // as its dwWin32ExitCode (its program failed to start).
    DWORD failsToStartWith = 0;
    // With failsToStartWith ERROR_SERVICE_SPECIFIC_ERROR: the service's own
    // exit code, dwServiceSpecificExitCode.
    DWORD specificExitCode = 0;
    // Not 0: a pause is given up this long after it was asked, the service
    // back to running from pause pending.
    ULONGLONG pauseGivenUpAfterMs = 0;
    // A stop is refused with ERROR_DEPENDENT_SERVICES_RUNNING.
    bool dependentsRunning = false;
    // Run once, as the next StartServiceW or ControlService begins: another
    // program's request that gets there first.
    std::function<void(FakeService&)> beforeNextRequest;

    // Kept by the fake: the exit code the last stop left, and the number of
    // requests taken, so that a change scheduled by a request that another
    // one followed is dropped.
    DWORD exitCode = 0;
    DWORD lastSpecificExitCode = 0;
    int requests = 0;
};

struct FakeService {
    std::u16string displayName;
    std::u16string name;
    DWORD state = kServiceRunning;
    DWORD type = kServiceWin32OwnProcess;
    bool noDisplayName = false;  // the entry's lpDisplayName is null
    ServiceBehaviour behaviour = {};
};

// The bytes EnumServicesStatusW needs for one entry: the entry and both
// names with their terminating zeros.
DWORD serviceEntryBytes(const FakeService& service);

// The most entry bytes one EnumServicesStatusW answer holds.
constexpr DWORD kMostAnswerBytes = 256 * 1024;

struct ServiceManager {
    std::vector<FakeService> services;  // in the order enumerations list them
    // Not 0: OpenSCManagerW fails with this error (as for a user without the
    // right to enumerate services).
    DWORD openError = 0;
    // OpenSCManagerW grants an access within these rights (generic rights
    // mapped as Windows maps them for the manager) and refuses anything more
    // with ERROR_ACCESS_DENIED, as it does for a user who is no administrator.
    DWORD grantableAccess = kStandardUserManagerRights;
    // Added to `services` right after the next probe (a handle's first
    // enumeration call) returns: services that appear between the probe and
    // the call that fetches the entries.
    std::vector<FakeService> appearAfterProbe;
    // One of these, in order, is added to `services` right after each
    // enumeration call returns, probe or not, until none is left: a machine
    // where services keep being installed, so that every call asks for more
    // room than the one before was given.
    std::vector<FakeService> appearOneAfterEachCall;
    // Added to every services-returned answer, as a misbehaving Windows
    // might: the entries written stay the true ones.
    DWORD servicesReturnedOverstatement = 0;
    // Not 0: reported as bytes needed by every call that does not deliver
    // every entry, instead of the true figure.
    DWORD reportedBytesNeeded = 0;

    // Run right after each enumeration call returns, with the number of the
    // call (from 1; EnumServicesStatusW's and EnumServicesStatusExW's calls
    // are counted apart): services installed or removed between pages.
    std::function<void(ServiceManager&, int call)> afterEachCall;
    // The place of each service name in the manager's order (see above).
    std::map<std::u16string, DWORD> places;
    DWORD nextPlace = 0;

    // What the library passed, per enumeration call.
    struct EnumCall {
        DWORD serviceType;
        DWORD serviceState;
        DWORD bufferSize;
        DWORD resumeHandle;  // as passed in
        bool probe;          // the handle's first call
    };
    std::vector<EnumCall> enumCalls;
    int openCalls = 0;
};

ServiceManager& serviceManager();

// One answer of an enumeration of the manager's services, as
// EnumServicesStatusW and EnumServicesStatusExW both give it (see the top of
// this file): the manager handle and the arguments checked, then the services
// of the type and state asked for from the place the resume handle names, as
// many as fit in the buffer (at most one answer's worth), each taking
// `entryBytes` with its names.
struct EnumerationCall {
    SC_HANDLE manager;
    DWORD serviceType;
    DWORD serviceState;
    const void* buffer;
    DWORD bufferSize;
    const DWORD* bytesNeeded;
    const DWORD* servicesReturned;
    const DWORD* resumeHandle;
};
struct ServiceAnswer {
    DWORD error = 0;                          // not 0: the call fails with it, answering nothing
    std::vector<const FakeService*> entries;  // those the answer holds, in order
    DWORD bytesNeeded = 0;                    // what the services after them need
    bool complete = false;                    // no service after them
    DWORD resumeHandle = 0;                   // where the next call goes on; 0 when complete
};
ServiceAnswer answerEnumeration(const EnumerationCall& call,
                                DWORD (*entryBytes)(const FakeService&));

// Runs the manager's afterEachCall hook for enumeration call number `call`.
void afterEnumerationCall(int call);

// The rights an open manager handle was granted; 0 for any other handle.
DWORD managerAccess(SC_HANDLE handle);

// The manager is reset with the rest of the fake by resetMachine()
// (fake_machine.h).

}  // namespace fakewin
