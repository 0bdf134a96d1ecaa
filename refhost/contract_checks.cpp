// The checks the reference host runs when a message ends: the host's records
// and CallInfo are as it left them (but for the bits the library may set),
// every value the library made is freed or carried by a result record, no
// list handle is left open, and the release message leaves no result behind.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "refhost/host_state.h"

namespace ludra::refhost {
namespace {

namespace fields = contract::record;
constexpr std::size_t kChainHeadOffset = contract::call_info::kChainHead;

// Names a host record by its place and the number the host gave it.
std::string recordName(std::size_t index, std::uint8_t number) {
    return "host record " + std::to_string(index + 1) + " (number " + std::to_string(number) + ")";
}

}  // namespace

bool ReferenceHost::State::isHostRecord(const ParamRecord* record) const {
    return std::any_of(hostRecords.begin(), hostRecords.end(), [record](const auto& own) {
        return static_cast<const void*>(own->bytes.data()) == record;
    });
}

std::vector<const ParamRecord*> ReferenceHost::State::walkChain(bool reportFaults) {
    const CallInfo* from = messageInfo != nullptr ? messageInfo : info();
    std::vector<const ParamRecord*> out;
    std::unordered_set<const ParamRecord*> seen;
    for (const ParamRecord* record = contract::chainHead(from); record != nullptr;
         record = contract::recordNext(record)) {
        if (!seen.insert(record).second) {
            if (reportFaults) breach("the parameter chain runs in a circle");
            break;
        }
        if (out.size() == static_cast<std::size_t>(kMostChainRecords)) {
            if (reportFaults) breach("the parameter chain has no end in sight");
            break;
        }
        out.push_back(record);
    }
    return out;
}

void ReferenceHost::State::beginMessage(std::uint32_t newMessage, CallInfo* callInfo) {
    message = newMessage;
    messageInfo = callInfo;
    inMessage = true;
    recordSnapshots.clear();
    for (const auto& record : hostRecords) recordSnapshots.push_back(record->bytes);
    std::memcpy(infoSnapshot.data(), callInfo, infoSnapshot.size());
}

// The end of a message: each check in turn, then the message is over.
void ReferenceHost::State::endMessage() {
    if (!inMessage) return;
    checkCallInfoUnchanged();
    const std::vector<const ParamRecord*> records = walkChain(true);
    checkHostRecordsLinkedInOrder(records);
    checkHostRecordsUnchanged();
    const LibraryRecords library = checkLibraryRecords(records);
    if (message == contract::kReleaseRecords) checkReleaseFreedEveryResult(library);
    awaitingRelease.insert(library.carried.begin(), library.carried.end());
    checkLibraryValuesFreedOrCarried(library.carried);
    checkListHandlesClosed();

    inMessage = false;
    message = kNoMessage;
    messageInfo = nullptr;
}

std::uint8_t ReferenceHost::State::hostRecordNumber(std::size_t index) const {
    return index < recordSnapshots.size() ? recordSnapshots[index][fields::kNumber]
                                          : hostRecords[index]->bytes[fields::kNumber];
}

// Only the chain head is the library's to write.
void ReferenceHost::State::checkCallInfoUnchanged() {
    std::array<unsigned char, contract::call_info::kSize> infoNow;
    std::memcpy(infoNow.data(), messageInfo, infoNow.size());
    for (std::size_t i = 0; i < infoNow.size(); ++i) {
        if (i >= kChainHeadOffset && i < kChainHeadOffset + 8) continue;
        if (infoNow[i] != infoSnapshot[i]) {
            breach("the CallInfo changed at byte " + std::to_string(i) +
                   ", outside the chain head");
            return;
        }
    }
}

void ReferenceHost::State::checkHostRecordsLinkedInOrder(
    const std::vector<const ParamRecord*>& records) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < hostRecords.size(); ++i) {
        const auto found = std::find(records.begin(), records.end(), asRecord(*hostRecords[i]));
        if (found == records.end()) {
            breach(recordName(i, hostRecordNumber(i)) + " was unlinked from the chain");
        } else {
            positions.push_back(static_cast<std::size_t>(found - records.begin()));
        }
    }
    if (!std::is_sorted(positions.begin(), positions.end())) {
        breach("the host records of the chain were reordered");
    }
}

// Unchanged but for their link and the changed bit, which the library may
// set and never clear.
void ReferenceHost::State::checkHostRecordsUnchanged() {
    constexpr unsigned kChanged = fields::kStateChanged;
    for (std::size_t i = 0; i < hostRecords.size() && i < recordSnapshots.size(); ++i) {
        const auto& now = hostRecords[i]->bytes;
        const auto& before = recordSnapshots[i];
        for (std::size_t b = 0; b < now.size(); ++b) {
            if (b >= fields::kNext && b < fields::kNext + 8) continue;
            const bool changed = b == fields::kState
                                     ? (now[b] & ~kChanged) != (before[b] & ~kChanged) ||
                                           ((before[b] & kChanged) && !(now[b] & kChanged))
                                     : now[b] != before[b];
            if (changed) {
                breach(recordName(i, hostRecordNumber(i)) + " changed at byte " +
                       std::to_string(b));
                break;
            }
        }
    }
}

// Records the host did not make are the library's own, carrying bit 0x40,
// and a value they carry is a live one the library made.
ReferenceHost::State::LibraryRecords ReferenceHost::State::checkLibraryRecords(
    const std::vector<const ParamRecord*>& records) {
    LibraryRecords library;
    for (const ParamRecord* made : records) {
        if (isHostRecord(made)) continue;
        if (!(contract::recordState(made) & fields::kStateMadeByLibrary)) {
            breach("a record the host did not make lacks state bit 0x40");
            continue;
        }
        ++library.count;
        const HostValue carriedValue = contract::recordValue(made);
        if (carriedValue == nullptr) continue;
        ValueObject* value = findValue(carriedValue);
        if (value == nullptr) {
            breach("a result record carries a value reference the host never made");
        } else if (value->origin != ValueOrigin::Library) {
            breach("a result record carries " + describeValue(*value) +
                   ", which the library did not make");
        } else if (value->life != Life::Live) {
            breach("a result record carries " + nameOf(value) + ", which was already freed");
        } else {
            library.carried.insert(value);
        }
    }
    return library;
}

// The release message takes every library record out of the chain and frees
// the value of each result record seen at the end of an earlier message.
void ReferenceHost::State::checkReleaseFreedEveryResult(const LibraryRecords& library) {
    if (library.count > 0) {
        breach(std::to_string(library.count) +
               " record(s) with state bit 0x40 still in the chain after the release");
    }
    for (ValueObject* value : awaitingRelease) {
        if (value->life == Life::Live && !library.carried.count(value)) {
            breach(nameOf(value) + ", a result record's value, was not freed by the release");
            value->leakReported = true;
        }
    }
    awaitingRelease.clear();
}

// A value the library made is freed before the message ends, or carried by a
// result record for the release to free.
void ReferenceHost::State::checkLibraryValuesFreedOrCarried(const std::set<ValueObject*>& carried) {
    for (ValueObject* value : watchedLibraryValues) {
        if (value->life != Life::Live) continue;
        if (carried.count(value) || value->leakReported) continue;
        value->leakReported = true;
        char made[16];
        std::snprintf(made, sizeof made, "0x%x", value->madeDuring);
        breach(nameOf(value) + " (made by NewValue during message " + made +
               ") is neither freed nor carried by a result record");
    }
    std::erase_if(watchedLibraryValues, [](const ValueObject* value) {
        return value->life != Life::Live || value->leakReported;
    });
}

void ReferenceHost::State::checkListHandlesClosed() {
    for (HandleObject* handle : watchedHandles) {
        if (!handle->open || handle->leakReported) continue;
        handle->leakReported = true;
        breach("list handle " + handleName(handle) + " on " + listName(handle->list) +
               " is still open at the end of the message");
    }
    std::erase_if(watchedHandles,
                  [](const HandleObject* handle) { return !handle->open || handle->leakReported; });
}

}  // namespace ludra::refhost
