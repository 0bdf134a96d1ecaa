#include "glue/param_chain.h"

#include <cstring>
#include <new>

#include "bridge/host_calls.h"
#include "glue/value_handle.h"

namespace ludra {
namespace {

bool madeByLibrary(const ParamRecord& record) {
    return (record.state & kRecordMadeByLibrary) != 0;
}

void freeLibraryRecord(ParamRecord* record) {
    if (record->value != nullptr) host::freeValue(record->value);
    ::operator delete(record);
}

// Frees the library records from `first` on. `lastKept` is the record before
// `first` (null when `first` is the head, whose link is `*headLink`).
void releaseFrom(ParamRecord* first, ParamRecord** headLink, ParamRecord* lastKept) {
    ParamRecord* record = first;
    while (record != nullptr) {
        ParamRecord* const following = record->next;
        if (!madeByLibrary(*record)) {
            lastKept = record;
        } else {
            if (lastKept != nullptr) {
                lastKept->next = following;
            } else {
                *headLink = following;
            }
            freeLibraryRecord(record);
        }
        record = following;
    }
}

}  // namespace

ParamRecord* findParam(const CallInfo& callInfo, std::int32_t number) {
    if (number < 0 || number > 255) return nullptr;
    for (ParamRecord* record = callInfo.chainHead; record != nullptr; record = record->next) {
        if (record->number == number && !madeByLibrary(*record)) return record;
    }
    return nullptr;
}

ParamRecord* firstHostRecord(const CallInfo& callInfo) {
    for (ParamRecord* record = callInfo.chainHead; record != nullptr; record = record->next) {
        if (!madeByLibrary(*record)) return record;
    }
    return nullptr;
}

std::uint16_t countParams(const CallInfo& callInfo) {
    std::uint16_t count = 0;
    while (count < 255 && findParam(callInfo, count + 1) != nullptr) ++count;
    return count;
}

ParamRecord* appendRecord(CallInfo& callInfo, ValueHandle& value) {
    auto* record = static_cast<ParamRecord*>(::operator new(sizeof(ParamRecord)));
    std::memset(static_cast<void*>(record), 0, sizeof(ParamRecord));
    record->next = nullptr;
    record->state = kRecordMadeByLibrary;
    record->value = value.value();
    value.handOver();

    if (callInfo.chainHead == nullptr) {
        callInfo.chainHead = record;
    } else {
        ParamRecord* last = callInfo.chainHead;
        while (last->next != nullptr) last = last->next;
        last->next = record;
    }
    return record;
}

void markChanged(CallInfo& callInfo, std::int16_t number) {
    if (ParamRecord* record = findParam(callInfo, number)) record->state |= kRecordChanged;
}

void releaseLibraryRecords(CallInfo& callInfo) {
    ParamRecord* head = callInfo.chainHead;
    releaseFrom(head, &head, nullptr);
    callInfo.chainHead = head;
}

ChainMark markChainEnd(const CallInfo& callInfo) {
    ParamRecord* last = callInfo.chainHead;
    if (last != nullptr) {
        while (last->next != nullptr) last = last->next;
    }
    return ChainMark{last};
}

void releaseLibraryRecordsAfter(CallInfo& callInfo, ChainMark mark) {
    if (mark.last == nullptr) {
        releaseLibraryRecords(callInfo);  // the chain was empty: all of it is this message's
        return;
    }
    ParamRecord* unused = nullptr;
    releaseFrom(mark.last->next, &unused, mark.last);
}

}  // namespace ludra
