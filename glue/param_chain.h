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

// Appends a result record at the end of the chain: a zero-filled 46-byte
// library record (state 0x40; number, id, flags and extra all 0) carrying the
// handle's value, which the record then owns.
ParamRecord* appendRecord(CallInfo& callInfo, ValueHandle& value);

// Sets bit 0x04 in the first host record numbered `number`; nothing when there is none.
void markChanged(CallInfo& callInfo, std::int16_t number);

// Unlinks and frees every library record, and the value each carries.
void releaseLibraryRecords(CallInfo& callInfo);

// Where the chain ended when a message began, so that a message that fails
// part way can undo the records it appended and no others.
struct ChainMark {
    ParamRecord* last;  // null for a chain that was empty
};
ChainMark markChainEnd(const CallInfo& callInfo);
void releaseLibraryRecordsAfter(CallInfo& callInfo, ChainMark mark);

}  // namespace ludra
