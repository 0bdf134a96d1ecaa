// Calls into the reference host's service tables exactly as a plug-in makes
// them, for tests that check the host itself: the host's contract checks are
// exercised with deliberately wrong call sequences made here, without the
// library. The constant arguments default to the values the contract fixes;
// pass others to see the host object.
//
// These calls play the plug-in's side, so they use the plug-in's definition
// of the contract (bridge/host_records.h), while the host serves by its own
// (refhost/host_contract.h): the host's tests thereby also check that the
// two copies agree.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "bridge/host_records.h"
#include "refhost/reference_host.h"

namespace ludra::refhost::services {

template <typename F>
F general(int slot) {
    return slotOf<F>(ReferenceHost::generalServices(), slot);
}
template <typename F>
F value(int slot) {
    return slotOf<F>(ReferenceHost::valueServices(), slot);
}
template <typename F>
F list(int slot) {
    return slotOf<F>(ReferenceHost::listServices(), slot);
}

inline void ReportError(std::uint32_t code, const HostText* text) {
    general<GeneralSlots::ReportError>(GeneralSlots::kReportError)(code, text);
}
inline std::int32_t AdjustText(char32_t* characters, std::int32_t capacity, std::int32_t count) {
    return general<GeneralSlots::AdjustText>(GeneralSlots::kAdjustText)(characters, capacity,
                                                                        count);
}
inline void OfferString(std::uint64_t wParam, const HostText* text, std::int64_t lParam) {
    general<GeneralSlots::OfferString>(GeneralSlots::kOfferString)(wParam, text, lParam);
}
inline std::int64_t DefaultProc(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                                std::int64_t lParam, CallInfo* callInfo) {
    DefaultProcedure procedure;
    std::memcpy(&procedure, ReferenceHost::defaultProcCell(), sizeof procedure);
    return procedure(hwnd, message, wParam, lParam, callInfo);
}

inline HostValue NewValue() {
    return value<ValueSlots::NewValue>(ValueSlots::kNewValue)();
}
inline void FreeValue(HostValue v) {
    value<ValueSlots::FreeValue>(ValueSlots::kFreeValue)(v);
}
inline void GetText(HostValue v, HostText* text, std::int32_t zero = 0) {
    value<ValueSlots::GetText>(ValueSlots::kGetText)(v, text, zero);
}
inline void SetText(HostValue v, const HostText* text, std::int32_t most) {
    value<ValueSlots::SetText>(ValueSlots::kSetText)(v, text, most);
}
inline void SetChars(HostValue v, const char32_t* characters, std::int32_t count) {
    value<ValueSlots::SetChars>(ValueSlots::kSetChars)(v, characters, count);
}
inline std::int32_t GetLong(HostValue v) {
    return value<ValueSlots::GetLong>(ValueSlots::kGetLong)(v);
}
inline void SetLong(HostValue v, std::int32_t n) {
    value<ValueSlots::SetLong>(ValueSlots::kSetLong)(v, n);
}
inline std::uint16_t GetBool(HostValue v, std::int32_t zero = 0) {
    return value<ValueSlots::GetBool>(ValueSlots::kGetBool)(v, zero);
}
inline HostListRef GetList(HostValue v) {
    return value<ValueSlots::GetList>(ValueSlots::kGetList)(v, 0, 0, 0);
}
inline void SetList(HostValue v, HostListRef l, std::uint8_t flag = 1, std::int32_t zero = 0) {
    value<ValueSlots::SetList>(ValueSlots::kSetList)(v, l, flag, zero);
}
inline std::int32_t GetType(HostValue v, std::int32_t zero = 0) {
    std::int32_t type = -1;
    value<ValueSlots::GetType>(ValueSlots::kGetType)(v, &type, zero);
    return type;
}
inline void NoteTextRead(HostValue v) {
    value<ValueSlots::NoteTextRead>(ValueSlots::kNoteTextRead)(v);
}

inline HostListHandle NewList(HostListRef l) {
    return list<ListSlots::NewList>(ListSlots::kNewList)(l);
}
inline void FreeList(HostListHandle h) {
    list<ListSlots::FreeList>(ListSlots::kFreeList)(h);
}
inline HostListRef ListReference(HostListHandle h) {
    return list<ListSlots::ListReference>(ListSlots::kListReference)(h);
}
inline std::int32_t ClearList(HostListHandle h, std::int32_t one = 1) {
    return list<ListSlots::ClearList>(ListSlots::kClearList)(h, one);
}
// The cell's reference, or null when the host gives none.
inline HostValue GetCell(HostListHandle h, std::int32_t row, std::int32_t column,
                         bool writable = true) {
    HostValue cell = nullptr;
    list<ListSlots::GetCell>(ListSlots::kGetCell)(h, row, column, &cell, writable ? 1 : 0);
    return cell;
}
inline std::int32_t AddRow(HostListHandle h) {
    return list<ListSlots::AddRow>(ListSlots::kAddRow)(h, 0, 0, 0);
}
inline std::int32_t ColumnCount(HostListHandle h) {
    return list<ListSlots::ColumnCount>(ListSlots::kColumnCount)(h);
}
inline std::int32_t RowCount(HostListHandle h) {
    return list<ListSlots::RowCount>(ListSlots::kRowCount)(h);
}
inline std::uint8_t DefineColumn(HostListHandle h, std::int32_t column, std::int32_t type,
                                 std::int32_t length, const HostText* name) {
    return list<ListSlots::DefineColumn>(ListSlots::kDefineColumn)(h, column, type, 0, length, 0,
                                                                   name);
}

// A well-formed text of capacity N holding `text` (cut at N).
template <std::uint8_t N>
HostTextBuffer<N> textOf(std::u32string_view text) {
    HostTextBuffer<N> buffer{};
    buffer.text.capacity = N;
    buffer.text.kind = kHostTextKind;
    const std::size_t count = text.size() < N ? text.size() : N;
    for (std::size_t i = 0; i < count; ++i) setCharacterAt(buffer.text, i, text[i]);
    buffer.text.length = static_cast<std::int32_t>(count);
    return buffer;
}

// A library-made result record (46 zero bytes, number 0, state 0x40) carrying
// `carried`, linked at the end of the host's chain. Tests that play the
// library's part free it with unlinkAndFree.
ParamRecord* appendLibraryRecord(ReferenceHost& host, HostValue carried);
void unlinkAndFree(ReferenceHost& host, ParamRecord* record);

}  // namespace ludra::refhost::services
