/*
 * Walks and edits the singly linked parameter chain, in which a state bit tells library records
 * from the host's. Lookups skip library records; a result is made unlinked, takes over a value
 * when linked at the tail, and stays until releaseLibraryRecords frees it.
 */
#include "glue/param_chain.h"

#include <cstring>
#include <utility>

#include "bridge/host_calls.h"
#include "glue/heap_block.h"
#include "glue/value_handle.h"

namespace ludra {
namespace {

bool madeByLibrary(const ParamRecord& record) {
    return (record.state & kRecordMadeByLibrary) != 0;
}

// The value goes first, because its pointer lives in the block.
void freeLibraryRecord(ParamRecord* record) {
    if (record->value != nullptr) host::freeValue(record->value);
    freeBlock(record);
}

// Frees the library records from `first` on. `lastKept` is the record before
// `first` (null when `first` is the head, whose link is `*headLink`).
void releaseFrom(ParamRecord* first, ParamRecord** headLink, ParamRecord* lastKept) {
    ParamRecord* record = first;
    while (record != nullptr) {
        // Read before the record can be freed.
        ParamRecord* const following = record->next;
        if (!madeByLibrary(*record)) {
            // Advances over host records only. For host A, library B, library C, host D, A is
            // linked to C, then to D, and D becomes lastKept.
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
    // Each number is searched from the head, so chain order does not matter: records 3, 1, 2, 5
    // count as 3. Number 0 is not counted.
    std::uint16_t count = 0;
    while (count < 255 && findParam(callInfo, count + 1) != nullptr) ++count;
    return count;
}

UnlinkedRecord::UnlinkedRecord() noexcept : record_(allocateArray<ParamRecord>(1)) {
    if (record_ == nullptr) return;
    std::memset(static_cast<void*>(record_), 0, sizeof(ParamRecord));
    record_->next = nullptr;
    // Without this bit, lookups would take the record for a host parameter and release would leave
    // it in the chain.
    record_->state = kRecordMadeByLibrary;
}

UnlinkedRecord::~UnlinkedRecord() {
    freeBlock(record_);
}

ParamRecord* UnlinkedRecord::link(CallInfo& callInfo, ValueHandle& value) noexcept {
    // Clearing record_ keeps the destructor from freeing a record that the chain now holds.
    ParamRecord* const record = std::exchange(record_, nullptr);
    record->value = value.value();
    // From here the record owns the value, and freeLibraryRecord frees it.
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

ParamRecord* appendRecord(CallInfo& callInfo, ValueHandle& value) {
    UnlinkedRecord record;
    return record.made() ? record.link(callInfo, value) : nullptr;
}

void markChanged(CallInfo& callInfo, std::int32_t number) {
    // Adds the bit and keeps the others in state.
    if (ParamRecord* record = findParam(callInfo, number)) record->state |= kRecordChanged;
}

void releaseLibraryRecords(CallInfo& callInfo) {
    // Works on a local head, written back at the end: it becomes the first host record, or null
    // when the chain held library records only.
    ParamRecord* head = callInfo.chainHead;
    releaseFrom(head, &head, nullptr);
    callInfo.chainHead = head;
}

}  // namespace ludra
