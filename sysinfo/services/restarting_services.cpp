#include "sysinfo/services/restarting_services.h"

#include <cstring>

#include "sysinfo/services/service_pages.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

constexpr DWORD kManagerAccess = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE;
// Room for the record and a few actions; a larger answer is asked again.
constexpr std::size_t kFirstActionsRoom = 256;
constexpr int kMostQueries = 3;

SERVICE_FAILURE_ACTIONSW failureActionsIn(const unsigned char* block) {
    SERVICE_FAILURE_ACTIONSW actions;
    std::memcpy(&actions, block, sizeof actions);
    return actions;
}

// Whether the actions Windows wrote in `block` (of `size` bytes) include a
// restart of the machine. Actions that do not lie wholly inside the block
// are not read: a list Windows cut counts as one that restarts, since no
// answer is better than a wrong one here.
bool includesReboot(const unsigned char* block, std::size_t size) {
    const SERVICE_FAILURE_ACTIONSW actions = failureActionsIn(block);
    if (actions.cActions == 0) return false;
    const auto* first = reinterpret_cast<const unsigned char*>(actions.lpsaActions);
    const std::size_t bytes = std::size_t{actions.cActions} * sizeof(SC_ACTION);
    if (first < block || first > block + size ||
        bytes > static_cast<std::size_t>(block + size - first))
        return true;
    for (DWORD i = 0; i < actions.cActions; ++i) {
        SC_ACTION action;
        std::memcpy(&action, first + i * sizeof(SC_ACTION), sizeof action);
        if (action.Type == SC_ACTION_REBOOT) return true;
    }
    return false;
}

bool isRunning(DWORD state) {
    return state != SERVICE_STOPPED;
}

}  // namespace

RestartingServices::Answer RestartingServices::hostedBy(DWORD processId) {
    if (enumerated_ == Enumerated::NotYet) {
        const FillOutcome read = readServicePages(
            manager_, kManagerAccess, pages_, u"EnumServicesStatusExW",
            [](SC_HANDLE opened, unsigned char* buffer, DWORD size, DWORD* bytesNeeded,
               DWORD* servicesReturned, DWORD* resumeHandle) {
                return EnumServicesStatusExW(opened, SC_ENUM_PROCESS_INFO, SERVICE_WIN32,
                                             SERVICE_ACTIVE, buffer, size, bytesNeeded,
                                             servicesReturned, resumeHandle, nullptr);
            });
        if (read == FillOutcome::OutOfMemory) return Answer::OutOfMemory;
        enumerated_ = read == FillOutcome::Filled ? Enumerated::Read : Enumerated::Failed;
    }
    if (enumerated_ == Enumerated::Failed) return Answer::Unknown;
    for (const EnumerationPage* page = pages_.first(); page != nullptr; page = page->next) {
        for (DWORD i = 0; i < page->count; ++i) {
            ENUM_SERVICE_STATUS_PROCESSW entry;
            std::memcpy(&entry, page->entry(i, pages_.entrySize()), sizeof entry);
            const SERVICE_STATUS_PROCESS& status = entry.ServiceStatusProcess;
            if (status.dwProcessId != processId || !isRunning(status.dwCurrentState)) continue;
            const Answer answer = restartsOnFailure(page->name(entry.lpServiceName));
            if (answer != Answer::No) return answer;
        }
    }
    return Answer::No;
}

RestartingServices::Answer RestartingServices::restartsOnFailure(const char16_t* serviceName) {
    const ServiceHandle service(
        OpenServiceW(manager_.get(), win::wide(serviceName), SERVICE_QUERY_CONFIG));
    if (!service) {
        if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return Answer::No;  // removed meanwhile
        reportSystemError(u"OpenServiceW");
        return Answer::Unknown;
    }
    if (!actions_) actions_ = HeapArray<unsigned char>(kFirstActionsRoom);
    for (int query = 0; query < kMostQueries && actions_; ++query) {
        DWORD needed = 0;
        if (QueryServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, actions_.get(),
                                 static_cast<DWORD>(actions_.size()), &needed)) {
            return includesReboot(actions_.get(), actions_.size()) ? Answer::Yes : Answer::No;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_LEVEL) return Answer::No;
        if (error == ERROR_SERVICE_MARKED_FOR_DELETE) return Answer::No;
        if (error != ERROR_INSUFFICIENT_BUFFER || needed <= actions_.size()) {
            reportSystemError(u"QueryServiceConfig2W");
            return Answer::Unknown;
        }
        actions_ = HeapArray<unsigned char>(needed);
    }
    if (!actions_) return Answer::OutOfMemory;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    reportSystemError(u"QueryServiceConfig2W");
    return Answer::Unknown;
}

}  // namespace ludra
