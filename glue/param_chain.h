// The chain of ParamRecords hanging off a CallInfo: the host's parameter
// records and the result records the library appends. Host records (state
// without 0x40) are read and may get bit 0x04, but are never freed, moved or
// unlinked; library records are freed with their values on release.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

namespace ludra {

class ValueHandle;

// The first host record numbered `number`, or null (numbers outside 0..255
// find nothing). Library records are passed over: a result the host has not
// released yet is no parameter, nor a list the host offered to be filled.
ParamRecord* findParam(const CallInfo& callInfo, std::int32_t number);

// The first host record of the chain, or null: the record that carries a
// called function's id, even behind results the host has not released yet.
ParamRecord* firstHostRecord(const CallInfo& callInfo);

// How many of the numbers 1, 2, 3, ... are present without a gap.
std::uint16_t countParams(const CallInfo& callInfo);

// A library record (state 0x40; number, id, flags and extra all 0) that is
// not in the chain yet. Its 46 bytes are taken when it is made, so that a
// message can make sure of its result record before it does its work, and
// linking it in later cannot fail. Freed when it goes unless it was linked.
class UnlinkedRecord {
public:
    UnlinkedRecord() noexcept;  // made() tells whether the memory could be had
    ~UnlinkedRecord();
    UnlinkedRecord(const UnlinkedRecord&) = delete;
    UnlinkedRecord& operator=(const UnlinkedRecord&) = delete;

    bool made() const noexcept { return record_ != nullptr; }
    // Appends the record at the end of the chain carrying the handle's value,
    // which the record then owns (the handle can still write into it). Only
    // once, and only when made(); returns the record.
    ParamRecord* link(CallInfo& callInfo, ValueHandle& value) noexcept;

private:
    ParamRecord* record_;
};

// Makes and links a result record in one step; null when its memory could
// not be had, and the handle then still owns its value.
ParamRecord* appendRecord(CallInfo& callInfo, ValueHandle& value);

// Sets bit 0x04 in the first host record numbered `number`; nothing when there is none.
void markChanged(CallInfo& callInfo, std::int32_t number);

// Unlinks and frees every library record, and the value each carries.
void releaseLibraryRecords(CallInfo& callInfo);

}  // namespace ludra
