// The fake service configurations: EnumServicesStatusExW, OpenServiceW,
// QueryServiceConfigW and QueryServiceConfig2W over the services a test
// describes.
#include <cstring>
#include <memory>

#include "fakewin/fake_machine.h"
#include "fakewin/services/fake_service_config.h"
#include "fakewin/fault_points.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Size of the fixed part of an entry. These parts form an array at the front of the buffer, with
// the texts behind it.
constexpr DWORD kEntrySize = sizeof(ENUM_SERVICE_STATUS_PROCESSW);

ServiceConfigs& configs() {
    return machine().serviceConfigs;
}

// Folds only a to z, so "spooler" equals "SPOOLER", while letters outside ASCII must match
// exactly.
char16_t folded(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// The lengths are compared first, which keeps the index into b within range.
bool sameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (folded(a[i]) != folded(b[i])) return false;
    }
    return true;
}

// Bytes including the terminating zero: "abc" takes (3 + 1) * 2 = 8, and an empty text still takes
// 2.
DWORD textBytes(const std::u16string& text) {
    return static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
}

// One SC_ENUM_PROCESS_INFO entry with both its names.
DWORD exEntryBytes(const FakeService& service) {
    // answerEnumeration is given this function to measure entries, so it must count just what
    // EnumServicesStatusExW writes. A name of 2 units and a display name of 3 add 6 + 8 = 14 bytes
    // to the fixed part.
    return kEntrySize + textBytes(service.name) + textBytes(service.displayName);
}

BOOL failWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Declared ahead because QueryServiceConfig2W calls it and its body stands at the end of the file.
BOOL answerFailureActions(SC_HANDLE handle, LPBYTE buffer, DWORD bufferSize, LPDWORD bytesNeeded);

// Copies `text` with its zero to `at` and returns where it was put.
LPWSTR putText(unsigned char*& at, const std::u16string& text) {
    // c_str() guarantees the zero that textBytes counts. The position is a reference and moves
    // past the text, so successive calls pack texts without gaps; the caller must have checked the
    // room beforehand.
    std::memcpy(at, text.c_str(), textBytes(text));
    const auto placed = reinterpret_cast<LPWSTR>(at);
    at += textBytes(text);
    return placed;
}

// After an "insufficient buffer" answer, a configuration set to grow does.
void growAfterSizing(FakeServiceConfig& config) {
    // With growths 1 and growthUnits 10, a caller told N bytes comes back with N and finds that N
    // + 20 are needed; the attempt after that succeeds. The path and the description both grow, so
    // sizing one lengthens the other as well.
    if (config.growths <= 0) return;
    --config.growths;
    config.binaryPath.append(config.growthUnits, u'g');
    config.description.append(config.growthUnits, u'g');
}

}  // namespace

// Returns the first match, ignoring ASCII case, or null. The pointer leads into the manager's own
// list, so it is for use within one call; service handles keep the name and search again.
FakeService* findService(const std::u16string& name) {
    for (FakeService& service : serviceManager().services) {
        if (sameName(service.name, name)) return &service;
    }
    return nullptr;
}

// The lookup that only reads: a service without a configuration gives null here, whereas
// serviceConfig() would add one.
const FakeServiceConfig* configOf(const FakeService& service) {
    for (const FakeServiceConfig& config : configs().configs) {
        if (sameName(config.name, service.name)) return &config;
    }
    return nullptr;
}

DWORD processIdOf(const FakeService& service) {
    const FakeServiceConfig* config = configOf(service);
    return config != nullptr ? config->processId : 0;
}

const ServiceHandleState* serviceHandle(SC_HANDLE handle) {
    return handlePayload<ServiceHandleState>(handle, HandleKind::Service);
}

// Finds the configuration or adds a default one under this name, so a service described without
// any can still be opened and queried. As names match without regard to ASCII case, a second
// spelling reaches the same configuration.
FakeServiceConfig& serviceConfig(const std::u16string& name) {
    for (FakeServiceConfig& config : configs().configs) {
        if (sameName(config.name, name)) return config;
    }
    FakeServiceConfig& added = configs().configs.emplace_back();
    added.name = name;
    return added;
}

// Must count the same five texts that QueryServiceConfigW places behind the structure. A text
// added there but not here would be written past the size the buffer was checked against.
DWORD configBytes(const FakeServiceConfig& config, const FakeService& service) {
    static const std::u16string kNoGroup;
    // One zero unit here plus the terminator that textBytes adds makes 4 bytes, the two zeros that
    // end a list.
    static const std::u16string kNoDependencies(1, u'\0');  // an empty double-zero list
    return DWORD{sizeof(QUERY_SERVICE_CONFIGW)} + textBytes(config.binaryPath) +
           textBytes(kNoGroup) + textBytes(kNoDependencies) + textBytes(config.account) +
           textBytes(service.displayName);
}

// Without a description only the structure is counted, since the answer then holds a null pointer
// and no text.
DWORD descriptionBytes(const FakeServiceConfig& config) {
    return DWORD{sizeof(SERVICE_DESCRIPTIONW)} +
           (config.noDescription ? 0 : textBytes(config.description));
}

}  // namespace fakewin

using namespace fakewin;

extern "C" {

BOOL EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType,
                           DWORD serviceState, LPBYTE services, DWORD bufferSize,
                           LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD resumeHandle,
                           LPCWSTR groupName) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    ServiceConfigs& state = configs();
    // Logged before any check, so refused calls count as pages too.
    logCall(state.pageCalls,
            ServiceConfigs::PageCall{static_cast<int>(infoLevel), serviceType, serviceState,
                                     bufferSize, resumeHandle != nullptr ? *resumeHandle : 0,
                                     groupName != nullptr});
    // Services installed or removed between pages, once the call is answered.
    struct AfterCall {
        // A destructor covers every return below, failures included. It runs after the answer has
        // been written and after the later local holding pointers to services is gone, so a change
        // to the service list shows first in the next call.
        ~AfterCall() { afterEnumerationCall(static_cast<int>(configs().pageCalls.size())); }
    } afterCall;

    if (failsWithLastError(Call::EnumServicesStatusEx)) return FALSE;
    if (infoLevel != SC_ENUM_PROCESS_INFO) return failWith(ERROR_INVALID_LEVEL);
    const ServiceAnswer answer =
        answerEnumeration({manager, serviceType, serviceState, services, bufferSize, bytesNeeded,
                           servicesReturned, resumeHandle},
                          exEntryBytes);
    if (answer.error != 0) return failWith(answer.error);
    // The texts start behind the last fixed part: with three entries, at 3 * kEntrySize. Both
    // areas are then filled in step, one entry at a time.
    unsigned char* names = services + answer.entries.size() * kEntrySize;
    for (std::size_t i = 0; i < answer.entries.size(); ++i) {
        const FakeService& service = *answer.entries[i];
        ENUM_SERVICE_STATUS_PROCESSW entry{};
        entry.lpServiceName = putText(names, service.name);
        // The display name is written even when the entry is to report none, because exEntryBytes
        // counted it; only the pointer is left null.
        const LPWSTR display = putText(names, service.displayName);
        entry.lpDisplayName = service.noDisplayName ? nullptr : display;
        entry.ServiceStatusProcess.dwServiceType = service.type;
        entry.ServiceStatusProcess.dwCurrentState = service.state;
        // A stopped service reports process id 0 even if its configuration names one.
        entry.ServiceStatusProcess.dwProcessId =
            service.state == kServiceStopped ? 0 : processIdOf(service);
        std::memcpy(services + i * kEntrySize, &entry, kEntrySize);
    }
    *servicesReturned = static_cast<DWORD>(answer.entries.size());
    *bytesNeeded = answer.bytesNeeded;
    if (resumeHandle != nullptr) *resumeHandle = answer.resumeHandle;
    // A partial page returns FALSE with ERROR_MORE_DATA, yet its entries, count and resume
    // position are already in place. The caller must use them before asking for the next page.
    return answer.complete ? TRUE : failWith(ERROR_MORE_DATA);
}

// The order decides which error a caller sees: manager handle, its connect right, null name,
// unknown service, the service's own openError, and last the access asked for.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    logCall(configs().openServiceAccess, desiredAccess);
    if (failsWithLastError(Call::OpenService)) return nullptr;
    const auto refuse = [](DWORD code) -> SC_HANDLE {
        SetLastError(code);
        return nullptr;
    };
    if (!isOpenHandle(manager, HandleKind::ServiceManager)) return refuse(ERROR_INVALID_HANDLE);
    if ((managerAccess(manager) & SC_MANAGER_CONNECT) == 0) return refuse(ERROR_ACCESS_DENIED);
    if (serviceName == nullptr) return refuse(ERROR_INVALID_ADDRESS);
    // Copying the name, adding a configuration and making the handle state all allocate, so they
    // run inside the guard, which answers null when memory runs out.
    return failingOnNoMemory(static_cast<SC_HANDLE>(nullptr), [&]() -> SC_HANDLE {
        const std::u16string name(serviceName);
        // Checked before serviceConfig(), which would otherwise add a configuration for a service
        // that does not exist.
        if (findService(name) == nullptr) return refuse(ERROR_SERVICE_DOES_NOT_EXIST);
        const FakeServiceConfig& config = serviceConfig(name);
        if (config.openError != 0) return refuse(config.openError);
        // One set of grantable rights applies to all services, and a single bit outside it refuses
        // the open.
        if ((desiredAccess & ~configs().grantableServiceAccess) != 0) {
            return refuse(ERROR_ACCESS_DENIED);
        }
        auto state = std::make_shared<ServiceHandleState>();
        // The handle remembers the name alone. If the service is removed while the handle is open,
        // the queries find no such service and answer ERROR_SERVICE_MARKED_FOR_DELETE.
        state->name = name;
        state->access = desiredAccess;
        return static_cast<SC_HANDLE>(openHandle(HandleKind::Service, state));
    });
}

BOOL QueryServiceConfigW(SC_HANDLE handle, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                         LPDWORD bytesNeeded) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    logCall(configs().queryConfigSizes, bufferSize);
    if (failsWithLastError(Call::QueryServiceConfig)) return FALSE;
    const ServiceHandleState* state = serviceHandle(handle);
    if (state == nullptr) return failWith(ERROR_INVALID_HANDLE);
    if (bytesNeeded == nullptr) return failWith(ERROR_INVALID_ADDRESS);
    // A test's rawAnswer replaces everything after the handle and pointer checks, even the search
    // for the service. Level 0 marks this call; QueryServiceConfig2W passes its own level.
    if (configs().rawAnswer) {
        return configs().rawAnswer(0, reinterpret_cast<unsigned char*>(config), bufferSize,
                                   bytesNeeded);
    }
    const FakeService* service = findService(state->name);
    if (service == nullptr) return failWith(ERROR_SERVICE_MARKED_FOR_DELETE);
    FakeServiceConfig& described = serviceConfig(state->name);
    if (described.configError != 0) return failWith(described.configError);
    const DWORD needed = configBytes(described, *service);
    // The buffer is compared with the true size. A nonzero reportedBytesNeeded changes only what
    // the caller is told, not what is accepted.
    if (config == nullptr || bufferSize < needed) {
        *bytesNeeded = described.reportedBytesNeeded != 0 ? described.reportedBytesNeeded : needed;
        // Growth comes after the size was reported, so a buffer of exactly that size is too small
        // on the next call.
        growAfterSizing(described);
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* block = reinterpret_cast<unsigned char*>(config);
    // The texts start right behind the structure, and after the five putText calls this position
    // stands at block + needed.
    unsigned char* at = block + sizeof(QUERY_SERVICE_CONFIGW);
    QUERY_SERVICE_CONFIGW answer{};
    answer.dwServiceType = service->type;
    answer.dwStartType = described.startType;
    answer.dwErrorControl = 1;
    answer.lpBinaryPathName = putText(at, described.binaryPath);
    answer.lpLoadOrderGroup = putText(at, std::u16string());
    answer.lpDependencies = putText(at, std::u16string(1, u'\0'));
    answer.lpServiceStartName = putText(at, described.account);
    answer.lpDisplayName = putText(at, service->displayName);
    // The structure goes in last, once all its pointers into the caller's buffer are known.
    std::memcpy(block, &answer, sizeof answer);
    return TRUE;
}

BOOL QueryServiceConfig2W(SC_HANDLE handle, DWORD infoLevel, LPBYTE buffer, DWORD bufferSize,
                          LPDWORD bytesNeeded) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    // Failure actions leave before anything else is looked at, as that level has its own fault
    // point and checks the handle's rights itself.
    if (infoLevel == SERVICE_CONFIG_FAILURE_ACTIONS)
        return answerFailureActions(handle, buffer, bufferSize, bytesNeeded);
    const bool delayedLevel = infoLevel == SERVICE_CONFIG_DELAYED_AUTO_START_INFO;
    // The level is not validated yet, so any level other than delayed start, even an unknown one,
    // meets the description's fault point.
    if (failsWithLastError(delayedLevel ? Call::QueryServiceConfig2DelayedStart
                                        : Call::QueryServiceConfig2Description)) {
        return FALSE;
    }
    const ServiceHandleState* state = serviceHandle(handle);
    if (state == nullptr) return failWith(ERROR_INVALID_HANDLE);
    if (bytesNeeded == nullptr) return failWith(ERROR_INVALID_ADDRESS);
    // This comes before the level check, so a rawAnswer can also serve levels that would be
    // refused below.
    if (configs().rawAnswer) return configs().rawAnswer(infoLevel, buffer, bufferSize, bytesNeeded);
    // With delayedStartLevelKnown false, the delayed start level is refused like any unknown
    // level, as on a system that lacks it.
    if (infoLevel != SERVICE_CONFIG_DESCRIPTION &&
        (!delayedLevel || !configs().delayedStartLevelKnown)) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    if (findService(state->name) == nullptr) return failWith(ERROR_SERVICE_MARKED_FOR_DELETE);
    FakeServiceConfig& described = serviceConfig(state->name);
    const DWORD levelError =
        delayedLevel ? described.delayedStartError : described.descriptionError;
    if (levelError != 0) return failWith(levelError);

    // A nonzero claimedDescriptionBytes takes the place of the computed size both in the
    // comparison and in the size reported. This differs from reportedBytesNeeded, which changes
    // the report alone.
    const DWORD needed = delayedLevel ? DWORD{sizeof(SERVICE_DELAYED_AUTO_START_INFO)}
                         : described.claimedDescriptionBytes != 0
                             ? described.claimedDescriptionBytes
                             : descriptionBytes(described);
    if (buffer == nullptr || bufferSize < needed) {
        *bytesNeeded = needed;
        // The delayed start answer has a fixed size, so only the description can grow between two
        // calls.
        if (!delayedLevel) growAfterSizing(described);
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    if (delayedLevel) {
        const SERVICE_DELAYED_AUTO_START_INFO answer{described.delayedStart ? TRUE : FALSE};
        std::memcpy(buffer, &answer, sizeof answer);
        return TRUE;
    }
    unsigned char* at = buffer + sizeof(SERVICE_DESCRIPTIONW);
    SERVICE_DESCRIPTIONW answer{};
    // The pointer is set to this offset and no text is written there, so the caller meets whatever
    // its buffer holds at that place. This case wins over noDescription.
    if (described.unwrittenDescriptionOffset != 0) {
        answer.lpDescription =
            reinterpret_cast<LPWSTR>(buffer + described.unwrittenDescriptionOffset);
    } else if (!described.noDescription) {
        answer.lpDescription = putText(at, described.description);
    }
    // With noDescription the pointer is still null here, and the call succeeds all the same.
    std::memcpy(buffer, &answer, sizeof answer);
    return TRUE;
}

}  // extern "C"

namespace fakewin {
namespace {

// The record, then its actions behind it, which lpsaActions points to.
BOOL answerFailureActions(SC_HANDLE handle, LPBYTE buffer, DWORD bufferSize, LPDWORD bytesNeeded) {
    if (failsWithLastError(Call::QueryServiceConfig2FailureActions)) return FALSE;
    const ServiceHandleState* state = serviceHandle(handle);
    if (state == nullptr) return failWith(ERROR_INVALID_HANDLE);
    // The right must have been asked for in OpenServiceW, which stored it in the handle's state.
    if ((state->access & SERVICE_QUERY_CONFIG) == 0) return failWith(ERROR_ACCESS_DENIED);
    if (bytesNeeded == nullptr) return failWith(ERROR_INVALID_ADDRESS);
    if (configs().rawAnswer) {
        return configs().rawAnswer(SERVICE_CONFIG_FAILURE_ACTIONS, buffer, bufferSize, bytesNeeded);
    }
    if (findService(state->name) == nullptr) return failWith(ERROR_SERVICE_MARKED_FOR_DELETE);
    const FakeServiceConfig& described = serviceConfig(state->name);
    if (described.failureActionsError != 0) return failWith(described.failureActionsError);
    const std::size_t actionBytes = described.failureActions.size() * sizeof(SC_ACTION);
    // Three actions of 8 bytes each need the structure plus 24 bytes; no actions need the
    // structure alone.
    const auto needed = static_cast<DWORD>(sizeof(SERVICE_FAILURE_ACTIONSW) + actionBytes);
    if (buffer == nullptr || bufferSize < needed) {
        *bytesNeeded = needed;
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    // Starts zeroed, so the reset period is 0 and the reboot message and command are null.
    SERVICE_FAILURE_ACTIONSW answer{};
    answer.cActions = static_cast<DWORD>(described.failureActions.size());
    // Without actions the count is 0 and lpsaActions stays null, so it never points just past the
    // structure at bytes that were not written.
    if (actionBytes != 0) {
        answer.lpsaActions = reinterpret_cast<SC_ACTION*>(buffer + sizeof answer);
        std::memcpy(buffer + sizeof answer, described.failureActions.data(), actionBytes);
    }
    std::memcpy(buffer, &answer, sizeof answer);
    return TRUE;
}

}  // namespace
}  // namespace fakewin
