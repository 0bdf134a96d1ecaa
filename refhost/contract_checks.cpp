// The checks the reference host runs when a message ends: the host's records
// and CallInfo are as it left them (but for the bits the library may set),
// every value the library made is freed or carried by a result record, no
// list handle is left open, and the release message leaves no result behind.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "bridge/messages.h"
#include "refhost/host_state.h"

namespace ludra::refhost {
namespace {

constexpr std::size_t kNextOffset = offsetof(ParamRecord, next);
constexpr std::size_t kStateOffset = offsetof(ParamRecord, state);
constexpr std::size_t kChainHeadOffset = offsetof(CallInfo, chainHead);

std::array<unsigned char, sizeof(ParamRecord)> bytesOf(const ParamRecord& record) {
    std::array<unsigned char, sizeof(ParamRecord)> bytes;
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// Names a host record by its place and the number the host gave it.
std::string recordName(std::size_t index, std::uint8_t number) {
    return "host record " + std::to_string(index + 1) + " (number " + std::to_string(number) + ")";
}

}  // namespace

bool ReferenceHost::State::isHostRecord(const ParamRecord* record) const {
    return std::any_of(hostRecords.begin(), hostRecords.end(),
                       [record](const auto& own) { return own.get() == record; });
}

std::vector<const ParamRecord*> ReferenceHost::State::walkChain(bool reportFaults) {
    const CallInfo& from = messageInfo != nullptr ? *messageInfo : info;
    std::vector<const ParamRecord*> out;
    std::unordered_set<const ParamRecord*> seen;
    for (const ParamRecord* record = from.chainHead; record != nullptr; record = record->next) {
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
    for (const auto& record : hostRecords) recordSnapshots.push_back(bytesOf(*record));
    std::memcpy(infoSnapshot.data(), callInfo, sizeof(CallInfo));
}

void ReferenceHost::State::endMessage() {
    if (!inMessage) return;

    // The CallInfo: only the chain head is the library's to write.
    std::array<unsigned char, sizeof(CallInfo)> infoNow;
    std::memcpy(infoNow.data(), messageInfo, sizeof(CallInfo));
    for (std::size_t i = 0; i < infoNow.size(); ++i) {
        if (i >= kChainHeadOffset && i < kChainHeadOffset + 8) continue;
        if (infoNow[i] != infoSnapshot[i]) {
            breach("the CallInfo changed at byte " + std::to_string(i) +
                   ", outside the chain head");
            break;
        }
    }

    const std::vector<const ParamRecord*> records = walkChain(true);

    auto numberOf = [this](std::size_t i) {
        return i < recordSnapshots.size() ? recordSnapshots[i][offsetof(ParamRecord, number)]
                                          : hostRecords[i]->number;
    };

    // Host records: all still linked, in the host's order, unchanged but for bit 0x04.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < hostRecords.size(); ++i) {
        const auto found = std::find(records.begin(), records.end(), hostRecords[i].get());
        if (found == records.end()) {
            breach(recordName(i, numberOf(i)) + " was unlinked from the chain");
        } else {
            positions.push_back(static_cast<std::size_t>(found - records.begin()));
        }
    }
    if (!std::is_sorted(positions.begin(), positions.end())) {
        breach("the host records of the chain were reordered");
    }
    for (std::size_t i = 0; i < hostRecords.size() && i < recordSnapshots.size(); ++i) {
        const auto now = bytesOf(*hostRecords[i]);
        const auto& before = recordSnapshots[i];
        for (std::size_t b = 0; b < now.size(); ++b) {
            if (b >= kNextOffset && b < kNextOffset + 8) continue;
            const bool changed =
                b == kStateOffset ? (now[b] & ~kRecordChanged) != (before[b] & ~kRecordChanged) ||
                                        ((before[b] & kRecordChanged) && !(now[b] & kRecordChanged))
                                  : now[b] != before[b];
            if (changed) {
                breach(recordName(i, numberOf(i)) + " changed at byte " + std::to_string(b));
                break;
            }
        }
    }

    // Records the host did not make: the library's own, carrying bit 0x40.
    std::set<const ValueObject*> carried;
    std::size_t libraryRecords = 0;
    for (const ParamRecord* record : records) {
        if (isHostRecord(record)) continue;
        if (!(record->state & kRecordMadeByLibrary)) {
            breach("a record the host did not make lacks state bit 0x40");
            continue;
        }
        ++libraryRecords;
        if (record->value == nullptr) continue;
        const ValueObject* value = findValue(record->value);
        if (value == nullptr) {
            breach("a result record carries a value reference the host never made");
        } else if (value->origin != ValueOrigin::Library) {
            breach("a result record carries " + describeValue(*value) +
                   ", which the library did not make");
        } else if (value->life != Life::Live) {
            breach("a result record carries " + nameOf(value) + ", which was already freed");
        } else {
            carried.insert(value);
        }
    }

    if (message == MSG_RELEASE_RECORDS) {
        if (libraryRecords > 0) {
            breach(std::to_string(libraryRecords) +
                   " record(s) with state bit 0x40 still in the chain after the release");
        }
        for (const ValueObject* value : awaitingRelease) {
            if (value->life == Life::Live && !carried.count(value)) {
                breach(nameOf(value) + ", a result record's value, was not freed by the release");
                const_cast<ValueObject*>(value)->leakReported = true;
            }
        }
        awaitingRelease.clear();
    }
    for (const ValueObject* value : carried) awaitingRelease.insert(value);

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

    for (HandleObject* handle : watchedHandles) {
        if (!handle->open || handle->leakReported) continue;
        handle->leakReported = true;
        breach("list handle " + handleName(handle) + " on " + listName(handle->list) +
               " is still open at the end of the message");
    }
    std::erase_if(watchedHandles,
                  [](const HandleObject* handle) { return !handle->open || handle->leakReported; });

    inMessage = false;
    message = kNoMessage;
    messageInfo = nullptr;
}

}  // namespace ludra::refhost
