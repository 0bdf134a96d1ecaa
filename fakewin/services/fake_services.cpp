// The fake service control manager: OpenSCManagerW, EnumServicesStatusW and
// CloseServiceHandle over the services a test describes.
#include <algorithm>
#include <cstring>
#include <memory>

#include "fakewin/fake_machine.h"
#include "fakewin/services/fake_services.h"
#include "fakewin/fault_points.h"
#include "fakewin/part_resets.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Answers the service manager calls from one shared ServiceManager, which holds the services, the
// scripted faults and a record of the calls made. Opening maps the asked rights to specific ones
// and keeps them in the handle's registry payload, where each enumeration reads them back. An
// enumeration is worked out first as a ServiceAnswer, without touching the caller's memory; the
// exported function then writes entries and counts. Scripted changes to the service list come
// last, because the answer holds pointers into that list.
constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kEntrySize = sizeof(ENUM_SERVICE_STATUSW);

// What the fake keeps per open manager handle.
struct ManagerHandleState {
    // Specific rights only: generic bits were already mapped away when the handle was opened.
    DWORD access = 0;
    int enumerations = 0;  // the first one is the probe
};

// Bytes, not characters, with the terminating zero: a name of 7 characters takes (7 + 1) * 2 = 16.
DWORD nameBytes(const std::u16string& name) {
    return static_cast<DWORD>((name.size() + 1) * sizeof(char16_t));
}

bool typeMatches(const FakeService& service, DWORD serviceType) {
    return (service.type & serviceType) != 0;
}

// Bit 1 of serviceState asks for active services and bit 2 for stopped ones, so 3 takes both.
// Anything not stopped counts as active, paused and pending states included.
bool stateMatches(const FakeService& service, DWORD serviceState) {
    const bool stopped = service.state == kServiceStopped;
    return stopped ? (serviceState & 2) != 0 : (serviceState & 1) != 0;
}

// Writes the services into the buffer: the entry array at its start, then
// each entry's service name and display name behind it.
void writeEntries(const std::vector<const FakeService*>& listed, unsigned char* buffer) {
    // The names start right behind the whole array, so its length must be final here: with 48-byte
    // entries, two services put the first name at offset 96. The buffer's size is not checked; the
    // caller passes only entries that answerEnumeration found room for.
    unsigned char* names = buffer + listed.size() * kEntrySize;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const FakeService& service = *listed[i];
        ENUM_SERVICE_STATUSW entry{};
        entry.lpServiceName = reinterpret_cast<LPWSTR>(names);
        std::memcpy(names, service.name.c_str(), nameBytes(service.name));
        names += nameBytes(service.name);
        if (!service.noDisplayName) {
            entry.lpDisplayName = reinterpret_cast<LPWSTR>(names);
            std::memcpy(names, service.displayName.c_str(), nameBytes(service.displayName));
        }
        // Moves on even when the display name was left out, so that each service takes exactly the
        // bytes serviceEntryBytes counted for it.
        names += nameBytes(service.displayName);
        entry.ServiceStatus.dwServiceType = service.type;
        entry.ServiceStatus.dwCurrentState = service.state;
        // The entry is built locally and copied in, which asks no alignment of the caller's block.
        std::memcpy(buffer + i * kEntrySize, &entry, kEntrySize);
    }
}

BOOL failWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

SC_HANDLE refuseWith(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// The specific rights a request stands for, generic rights mapped as the
// service control manager maps them.
DWORD specificRights(DWORD desired) {
    // Bits that are not generic pass through unchanged, unknown ones too, and are left for the
    // caller to refuse. Generic read becomes 0x20014, which the default grantable rights 0x20015
    // cover; generic execute becomes 0x20009, whose lock right 0x8 they do not.
    DWORD rights = desired & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
    if (desired & kGenericRead)
        rights |= kReadControl | kManagerEnumerateService | kManagerQueryLockStatus;
    if (desired & kGenericWrite)
        rights |= kReadControl | kManagerCreateService | kManagerModifyBootConfig;
    if (desired & kGenericExecute) rights |= kReadControl | kManagerConnect | kManagerLock;
    if (desired & kGenericAll) rights |= kManagerAllAccess;
    return rights;
}

}  // namespace

DWORD serviceEntryBytes(const FakeService& service) {
    return kEntrySize + nameBytes(service.name) + nameBytes(service.displayName);
}

ServiceManager& serviceManager() {
    static ServiceManager manager;
    return manager;
}

// Assigns over the same object, so references to the manager stay valid while pointers to its
// services do not. Places start again from 0 and the call records are emptied.
void resetServiceManager() {
    serviceManager() = ServiceManager{};
}

// The entries returned point into manager.services and hold only until that vector changes, so
// they must be written out before any hook runs. entryBytes must match the layout the caller
// writes, since it alone decides what fits.
ServiceAnswer answerEnumeration(const EnumerationCall& call,
                                DWORD (*entryBytes)(const FakeService&)) {
    ServiceAnswer answer;
    const DWORD serviceType = call.serviceType;
    const DWORD serviceState = call.serviceState;
    if (!isOpenHandle(call.manager, HandleKind::ServiceManager)) {
        answer.error = kErrorInvalidHandle;
    } else if ((managerAccess(call.manager) & SC_MANAGER_ENUMERATE_SERVICE) == 0) {
        answer.error = ERROR_ACCESS_DENIED;
    } else if (call.bytesNeeded == nullptr || call.servicesReturned == nullptr ||
               serviceType == 0 || (serviceType & ~DWORD{0x3F}) != 0 || serviceState == 0 ||
               serviceState > SERVICE_STATE_ALL ||
               (call.buffer == nullptr && call.bufferSize != 0)) {
        answer.error = ERROR_INVALID_PARAMETER;
    }
    if (answer.error != 0) return answer;
    const DWORD resumeHandle = call.resumeHandle != nullptr ? *call.resumeHandle : 0;
    ServiceManager& manager = serviceManager();
    // Every service has its place from the first time a call sees it.
    for (const FakeService& service : manager.services) {
        // Done before filtering, so that a service this call does not list still gets its place.
        // emplace leaves a known name alone, and nextPlace moves only when a name was new.
        if (manager.places.emplace(service.name, manager.nextPlace).second) ++manager.nextPlace;
    }
    std::vector<const FakeService*> listed;
    for (const FakeService& service : manager.services) {
        if (typeMatches(service, serviceType) && stateMatches(service, serviceState)) {
            listed.push_back(&service);
        }
    }
    // The vector's order may differ from the places once a test inserts a service in the middle.
    // Every name was placed above, so at() finds it.
    std::stable_sort(listed.begin(), listed.end(), [&](const FakeService* a, const FakeService* b) {
        return manager.places.at(a->name) < manager.places.at(b->name);
    });
    // The first service at or after the place the resume handle names.
    std::size_t first = 0;
    while (first < listed.size() && manager.places.at(listed[first]->name) < resumeHandle) ++first;

    const DWORD room = std::min(call.bufferSize, kMostAnswerBytes);
    std::size_t next = first;
    DWORD used = 0;
    // The sum is made in 64 bits so that it cannot wrap. The loop stops at the first entry that
    // does not fit, even if a later one would, because the resume handle can name only one point
    // to go on from. With room for 100 bytes and two entries of 58, one is delivered, bytesNeeded
    // is 58 and the resume handle is the second one's place.
    while (next < listed.size() && std::uint64_t{used} + entryBytes(*listed[next]) <= room) {
        used += entryBytes(*listed[next]);
        answer.entries.push_back(listed[next++]);
    }
    for (std::size_t i = next; i < listed.size(); ++i) answer.bytesNeeded += entryBytes(*listed[i]);
    // Also true when nothing matched or the resume handle lies past the last service: the call
    // then succeeds with no entries.
    answer.complete = next == listed.size();
    answer.resumeHandle = answer.complete ? 0 : manager.places.at(listed[next]->name);
    return answer;
}

void afterEnumerationCall(int call) {
    ServiceManager& m = serviceManager();
    if (m.afterEachCall) m.afterEachCall(m, call);
}

DWORD managerAccess(SC_HANDLE handle) {
    const auto* state = handlePayload<ManagerHandleState>(handle, HandleKind::ServiceManager);
    return state != nullptr ? state->access : 0;
}

}  // namespace fakewin

using namespace fakewin;

extern "C" {

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    ServiceManager& manager = serviceManager();
    // Counted before any check, so refused opens are included.
    ++manager.openCalls;
    std::uint32_t error = 0;
    if (shouldFail(Call::OpenSCManager, error)) return refuseWith(error);
    if (manager.openError != 0) return refuseWith(manager.openError);
    // Only the local machine's active database is described.
    if ((machineName != nullptr && *machineName != 0) ||
        (databaseName != nullptr && *databaseName != 0)) {
        return refuseWith(ERROR_INVALID_PARAMETER);
    }
    const DWORD rights = specificRights(desiredAccess);
    // All or nothing: a single right beyond the grantable ones refuses the open, and no handle is
    // made.
    if ((rights & ~manager.grantableAccess) != 0) return refuseWith(ERROR_ACCESS_DENIED);
    auto state = std::make_shared<ManagerHandleState>();
    state->access = rights;
    return static_cast<SC_HANDLE>(openHandle(HandleKind::ServiceManager, state));
}

BOOL EnumServicesStatusW(SC_HANDLE handle, DWORD serviceType, DWORD serviceState,
                         LPENUM_SERVICE_STATUSW services, DWORD bufferSize, LPDWORD bytesNeeded,
                         LPDWORD servicesReturned, LPDWORD resumeHandle) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    ServiceManager& manager = serviceManager();
    auto* state = handlePayload<ManagerHandleState>(handle, HandleKind::ServiceManager);
    // Read before the count goes up. A handle that is not an open manager has no state, so it is
    // never a probe and meets the EnumServicesFetch fault point.
    const bool probe = state != nullptr && state->enumerations == 0;
    if (state != nullptr) ++state->enumerations;
    manager.enumCalls.push_back({serviceType, serviceState, bufferSize,
                                 resumeHandle != nullptr ? *resumeHandle : 0, probe});

    // Services that appear once the call is answered, whatever its answer.
    struct AfterCall {
        bool probe;
        // A destructor, so that it runs on every return path, after the entries were written and
        // the result was set. The hook comes first and therefore does not yet see the services
        // added below it.
        ~AfterCall() {
            ServiceManager& m = serviceManager();
            // This call is already in enumCalls, so the first one gets number 1.
            afterEnumerationCall(static_cast<int>(m.enumCalls.size()));
            if (!m.appearOneAfterEachCall.empty()) {
                m.services.push_back(m.appearOneAfterEachCall.front());
                m.appearOneAfterEachCall.erase(m.appearOneAfterEachCall.begin());
            }
            if (!probe) return;
            m.services.insert(m.services.end(), m.appearAfterProbe.begin(),
                              m.appearAfterProbe.end());
            // Emptied so that a later handle's probe does not add them again.
            m.appearAfterProbe.clear();
        }
    } afterCall{probe};

    std::uint32_t error = 0;
    if (shouldFail(probe ? Call::EnumServicesProbe : Call::EnumServicesFetch, error)) {
        return failWith(error);
    }
    const ServiceAnswer answer =
        answerEnumeration({handle, serviceType, serviceState, services, bufferSize, bytesNeeded,
                           servicesReturned, resumeHandle},
                          serviceEntryBytes);
    if (answer.error != 0) return failWith(answer.error);
    writeEntries(answer.entries, reinterpret_cast<unsigned char*>(services));
    *servicesReturned =
        static_cast<DWORD>(answer.entries.size()) + manager.servicesReturnedOverstatement;
    *bytesNeeded = !answer.complete && manager.reportedBytesNeeded != 0
                       ? manager.reportedBytesNeeded
                       : answer.bytesNeeded;
    if (resumeHandle != nullptr) *resumeHandle = answer.resumeHandle;
    // ERROR_MORE_DATA still comes with valid entries, counts and resume handle, so a caller can
    // use this page before asking for the next.
    return answer.complete ? TRUE : failWith(ERROR_MORE_DATA);
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    // Service and manager handles share this call, but closeHandle needs the kind. Whatever is not
    // an open service handle is tried as a manager, and fails there if it is neither.
    const HandleKind kind = isOpenHandle(handle, HandleKind::Service) ? HandleKind::Service
                                                                      : HandleKind::ServiceManager;
    if (!closeHandle(handle, kind)) return failWith(kErrorInvalidHandle);
    return TRUE;
}

}  // extern "C"
