#include "sysinfo/services/service_config.h"

#include <cstring>
#include <utility>

#include "sysinfo/services/block_text.h"
#include "sysinfo/system_error.h"
#include "sysinfo/win_handles.h"

namespace ludra {
namespace {

// Room most answers fit in at once: a configuration of a few paths and
// names, a description of a few sentences.
constexpr DWORD kFirstConfigBytes = 2048;
constexpr DWORD kFirstDescriptionBytes = 2048;
// The asking and the fetching; then, for a configuration that keeps growing
// between the two, two more tries.
constexpr int kQueryTries = 4;

// Failures that say only that this one service is beyond reach: the user may
// not query it, or it was removed since it was listed.
bool serviceOutOfReach(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SERVICE_DOES_NOT_EXIST ||
           error == ERROR_SERVICE_MARKED_FOR_DELETE;
}

// Failures of the description query that say only that the service has no
// description to give: the resource file or string its description names is
// gone (common after an uninstall leaves the service behind), or Windows
// found none. The description stays empty, and nothing failed.
bool descriptionMissing(DWORD error) {
    return error == ERROR_MUI_FILE_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
           error == ERROR_RESOURCE_TYPE_NOT_FOUND || error == ERROR_RESOURCE_NAME_NOT_FOUND ||
           error == ERROR_MR_MID_NOT_FOUND || error == ERROR_NOT_FOUND;
}

// More than any answer needs: a configuration is a few strings of at most
// 32,767 characters each, a description one. A size beyond is no size to
// allocate for; the call is then reported as failing.
constexpr std::size_t kMostQueryBytes = 1024 * 1024;

// The next room to ask with after "insufficient buffer": what Windows said it
// needs, or (when that is no more than was given) twice the room; 0 when that
// would be more than kMostQueryBytes.
std::size_t roomAfter(std::size_t given, DWORD bytesNeeded) {
    const std::size_t room = bytesNeeded > given ? bytesNeeded : 2 * given;
    return room <= kMostQueryBytes ? room : 0;
}

// Makes `block` hold at least `size` bytes. A block that grows is zero-filled,
// so that what Windows leaves unwritten reads as zeros, not as stray bytes;
// false (the block held before kept) when the memory cannot be had.
bool makeRoom(HeapArray<unsigned char>& block, std::size_t size) {
    if (block.size() >= size) return true;
    HeapArray<unsigned char> grown(size);
    if (!grown) return false;
    std::memset(grown.get(), 0, size);
    block = std::move(grown);
    return true;
}

}  // namespace

ServiceConfigReader::Query ServiceConfigReader::queryConfig(SC_HANDLE service) {
    if (!makeRoom(config_, kFirstConfigBytes)) return Query::OutOfMemory;
    for (int call = 1;; ++call) {
        DWORD bytesNeeded = 0;
        const DWORD room = static_cast<DWORD>(config_.size());
        if (QueryServiceConfigW(service, reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(config_.get()),
                                room, &bytesNeeded)) {
            return Query::Answered;
        }
        const DWORD error = GetLastError();
        if (serviceOutOfReach(error)) return Query::Unanswered;
        const std::size_t next = roomAfter(room, bytesNeeded);
        if (error != ERROR_INSUFFICIENT_BUFFER || call == kQueryTries || next == 0) {
            reportSystemError(u"QueryServiceConfigW");
            return Query::Unanswered;
        }
        if (!makeRoom(config_, next)) return Query::OutOfMemory;
    }
}

ServiceConfigReader::Query ServiceConfigReader::queryConfig2(SC_HANDLE service, DWORD level,
                                                             HeapArray<unsigned char>& block,
                                                             const char16_t* apiName) {
    if (!makeRoom(block, kFirstDescriptionBytes)) return Query::OutOfMemory;
    for (int call = 1;; ++call) {
        DWORD bytesNeeded = 0;
        const DWORD room = static_cast<DWORD>(block.size());
        if (QueryServiceConfig2W(service, level, block.get(), room, &bytesNeeded)) {
            return Query::Answered;
        }
        const DWORD error = GetLastError();
        if (serviceOutOfReach(error)) return Query::Unanswered;
        if (level == SERVICE_CONFIG_DESCRIPTION && descriptionMissing(error)) {
            return Query::Unanswered;
        }
        // A level this Windows does not know: nothing to read, nothing failed.
        if (error == ERROR_INVALID_LEVEL) {
            if (level == SERVICE_CONFIG_DELAYED_AUTO_START_INFO) delayedLevelUnknown_ = true;
            return Query::Unanswered;
        }
        const std::size_t next = roomAfter(room, bytesNeeded);
        if (error != ERROR_INSUFFICIENT_BUFFER || call == kQueryTries || next == 0) {
            reportSystemError(apiName);
            return Query::Unanswered;
        }
        if (!makeRoom(block, next)) return Query::OutOfMemory;
    }
}

ServiceConfigReader::Read ServiceConfigReader::read(SC_HANDLE manager, const char16_t* serviceName,
                                                    ServiceConfiguration& configuration) {
    configuration = ServiceConfiguration{};
    const ServiceHandle service(
        OpenServiceW(manager, win::wide(serviceName), SERVICE_QUERY_CONFIG));
    if (!service) {
        if (!serviceOutOfReach(GetLastError())) reportSystemError(u"OpenServiceW");
        return Read::Done;
    }

    Query answer = queryConfig(service.get());
    if (answer == Query::OutOfMemory) return Read::OutOfMemory;
    if (answer == Query::Unanswered) return Read::Done;
    QUERY_SERVICE_CONFIGW config;
    std::memcpy(&config, config_.get(), sizeof config);
    configuration.known = true;
    configuration.startType = config.dwStartType;
    configuration.binaryPath = textInBlock(config_.get(), config_.size(), config.lpBinaryPathName);
    configuration.account = textInBlock(config_.get(), config_.size(), config.lpServiceStartName);

    answer = queryConfig2(service.get(), SERVICE_CONFIG_DESCRIPTION, description_,
                          u"QueryServiceConfig2W (description)");
    if (answer == Query::OutOfMemory) return Read::OutOfMemory;
    if (answer == Query::Answered) {
        SERVICE_DESCRIPTIONW description;
        std::memcpy(&description, description_.get(), sizeof description);
        configuration.descriptionKnown = true;
        configuration.description =
            textInBlock(description_.get(), description_.size(), description.lpDescription);
    }

    // Only an automatic start can be delayed, and a Windows that has no
    // delayed start delays none.
    if (config.dwStartType != SERVICE_AUTO_START || delayedLevelUnknown_) {
        configuration.delayedStartKnown = true;
        return Read::Done;
    }
    answer = queryConfig2(service.get(), SERVICE_CONFIG_DELAYED_AUTO_START_INFO, delayed_,
                          u"QueryServiceConfig2W (delayed start)");
    if (answer == Query::OutOfMemory) return Read::OutOfMemory;
    if (answer == Query::Unanswered) {
        configuration.delayedStartKnown = delayedLevelUnknown_;
    } else {
        SERVICE_DELAYED_AUTO_START_INFO delayed;
        std::memcpy(&delayed, delayed_.get(), sizeof delayed);
        configuration.delayedStart = delayed.fDelayedAutostart != FALSE;
        configuration.delayedStartKnown = true;
    }
    return Read::Done;
}

}  // namespace ludra
