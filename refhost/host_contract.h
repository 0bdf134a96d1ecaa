// The host's own definition of the binary contract with the plug-in: message
// numbers, service slot numbers, record offsets, type codes and flags, each
// written out as the number the contract fixes.
//
// THIS IS A DELIBERATE SECOND COPY. The library keeps its definition in
// bridge/; the reference host must not use it, nor the library's records,
// constants or descriptor tables. Two parties to a binary interface each
// write their own copy of it; when one side borrows the other's, a wrong
// number (a slot, an offset, a code) appears on both sides at once and every
// test passes. With two copies, a typo on either side makes the two disagree
// and the suite fails. Do not "remove the duplication".
//
// The records exist here only as bytes: the host reads and writes their
// fields with memcpy at the offsets below, never through a struct. The names
// CallInfo, ParamRecord and HostText are declared but never defined on this
// side, so that the host cannot reach a field through the library's layout;
// they only give the pointers the host hands to the library their types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ludra {

// Opaque to both sides; the library's tests pass these between the two.
struct HostValueObject;
struct HostListObject;
struct HostListHandleObject;
using HostValue = HostValueObject*;
using HostListRef = HostListObject*;
using HostListHandle = HostListHandleObject*;

// Byte blocks on this side (see the offsets below).
struct CallInfo;
struct ParamRecord;
struct HostText;

}  // namespace ludra

namespace ludra::refhost::contract {

// --- Messages ----------------------------------------------------------------
// The messages whose work is known are named for it; the others only for the
// reply the library owes them, which is all that is certain about them.
constexpr std::uint32_t kLibraryName = 0x10000;
constexpr std::uint32_t kConstantPrefix = 0x30000;
constexpr std::uint32_t kConstants = 0x60000;
constexpr std::uint32_t kAnswered525 = 0x90000;
constexpr std::uint32_t kAnsweredOneA0000 = 0xA0000;
constexpr std::uint32_t kCallFunction = 0xC0000;
constexpr std::uint32_t kReleaseRecords = 0xD0000;
constexpr std::uint32_t kAnswered65536 = 0x2E0000;
constexpr std::uint32_t kAnsweredOne310000 = 0x310000;
constexpr std::uint32_t kFunctions = 0x360000;
constexpr std::uint32_t kOfferStrings = 0x540000;
// Below this, window messages for the host's default procedure.
constexpr std::uint32_t kFirstLibraryMessage = 0x10000;

// --- CallInfo: 80 bytes, the host's; the library uses five fields -------------
namespace call_info {
constexpr std::size_t kSize = 80;
constexpr std::size_t kChainHead = 24;
constexpr std::size_t kGeneralServices = 40;
constexpr std::size_t kDefaultProcCell = 56;
constexpr std::size_t kValueServices = 64;
constexpr std::size_t kListServices = 72;
}  // namespace call_info

// --- ParamRecord: 46 bytes, packed ---------------------------------------------
namespace record {
constexpr std::size_t kSize = 46;
constexpr std::size_t kId = 0;       // 4, signed
constexpr std::size_t kFlags = 4;    // 4
constexpr std::size_t kValue = 8;    // 8
constexpr std::size_t kExtra = 16;   // 4
constexpr std::size_t kNumber = 20;  // 1
constexpr std::size_t kState = 21;   // 1
constexpr std::size_t kNext = 22;    // 8, unaligned
constexpr std::size_t kReserved = 30;
constexpr std::size_t kReservedSize = 16;
constexpr std::uint8_t kStateChanged = 0x04;
constexpr std::uint8_t kStateMadeByLibrary = 0x40;
}  // namespace record

// --- HostText: a 6-byte head, then capacity + 1 characters of 4 bytes ------------
namespace text {
constexpr std::size_t kCapacity = 0;  // 1, unsigned
constexpr std::size_t kKind = 1;      // 1
constexpr std::size_t kLength = 2;    // 4, signed, unaligned
constexpr std::size_t kCharacters = 6;
constexpr std::uint8_t kKindValue = 2;
}  // namespace text

// --- Type codes and answers ------------------------------------------------------
constexpr std::int32_t kTypeNone = 20;  // declared by the catalogue only
constexpr std::int32_t kTypeCharacter = 21;
constexpr std::int32_t kTypeBoolean = 22;
constexpr std::int32_t kTypeInteger = 26;
constexpr std::int32_t kTypeList = 29;
constexpr std::uint16_t kBoolTrue = 2;  // GetBool's answer for true
// Parameter descriptor flag of a list the function fills.
constexpr std::uint32_t kParamFilledByFunction = 0x200000;

// --- Service slots: slot n at byte 8 * n of its table ------------------------------
namespace general_slot {
constexpr int kReportError = 5;
constexpr int kAdjustText = 42;
constexpr int kOfferString = 43;
constexpr int kCount = 44;
}  // namespace general_slot

namespace value_slot {
constexpr int kNewValue = 0;
constexpr int kFreeValue = 1;
constexpr int kGetText = 5;
constexpr int kSetText = 7;
constexpr int kSetChars = 8;
constexpr int kGetLong = 12;
constexpr int kSetLong = 13;
constexpr int kGetBool = 16;
constexpr int kGetList = 18;
constexpr int kSetList = 19;
constexpr int kGetType = 38;
constexpr int kNoteTextRead = 60;
constexpr int kCount = 61;
}  // namespace value_slot

namespace list_slot {
constexpr int kNewList = 0;
constexpr int kFreeList = 1;
constexpr int kListReference = 2;
constexpr int kClearList = 3;
constexpr int kGetCell = 9;
constexpr int kAddRow = 13;
constexpr int kColumnCount = 24;
constexpr int kRowCount = 25;
constexpr int kDefineColumn = 35;
constexpr int kCount = 36;
}  // namespace list_slot

// The services' signatures: the widths of arguments and answers.
using ReportError = void (*)(std::uint32_t code, const HostText* text);
using AdjustText = std::int32_t (*)(char32_t* characters, std::int32_t capacity,
                                    std::int32_t count);
using OfferString = void (*)(std::uint64_t wParam, const HostText* text, std::int64_t lParam);
using DefaultProc = std::int64_t (*)(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                                     std::int64_t lParam, CallInfo* callInfo);

using NewValue = HostValue (*)();
using FreeValue = void (*)(HostValue value);
using GetText = void (*)(HostValue value, HostText* text, std::int32_t zero);
using SetText = void (*)(HostValue value, const HostText* text, std::int32_t mostCharacters);
using SetChars = void (*)(HostValue value, const char32_t* characters, std::int32_t count);
using GetLong = std::int32_t (*)(HostValue value);
using SetLong = void (*)(HostValue value, std::int32_t number);
using GetBool = std::uint16_t (*)(HostValue value, std::int32_t zero);
using GetList = HostListRef (*)(HostValue value, std::int32_t, std::int32_t, std::int32_t);
using SetList = void (*)(HostValue value, HostListRef list, std::uint8_t flag, std::int32_t zero);
using GetType = void (*)(HostValue value, std::int32_t* type, std::int32_t zero);
using NoteTextRead = void (*)(HostValue value);

using NewList = HostListHandle (*)(HostListRef list);
using FreeList = void (*)(HostListHandle handle);
using ListReference = HostListRef (*)(HostListHandle handle);
using ClearList = std::int32_t (*)(HostListHandle handle, std::int32_t one);
using GetCell = void (*)(HostListHandle handle, std::int32_t row, std::int32_t column,
                         HostValue* cell, std::uint8_t writable);
using AddRow = std::int32_t (*)(HostListHandle handle, std::int32_t, std::int32_t, std::int32_t);
using ColumnCount = std::int32_t (*)(HostListHandle handle);
using RowCount = std::int32_t (*)(HostListHandle handle);
using DefineColumn = std::uint8_t (*)(HostListHandle handle, std::int32_t column, std::int32_t type,
                                      std::int32_t zero1, std::int32_t length, std::int32_t zero2,
                                      const HostText* name);

// A slot's width: every table entry is an 8-byte function pointer.
using AnySlot = void (*)();
static_assert(sizeof(AnySlot) == 8, "the contract is defined for 64-bit code");

// --- Reading and writing fields -------------------------------------------------------
// Fields sit at unaligned offsets in memory the other side may have made:
// always through memcpy.

template <typename T>
T readAt(const void* base, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
    return value;
}

template <typename T>
void writeAt(void* base, std::size_t offset, const T& value) {
    std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

inline ParamRecord* chainHead(const CallInfo* info) {
    return readAt<ParamRecord*>(info, call_info::kChainHead);
}
inline void setChainHead(CallInfo* info, ParamRecord* head) {
    writeAt(info, call_info::kChainHead, head);
}

inline std::int32_t recordId(const ParamRecord* r) {
    return readAt<std::int32_t>(r, record::kId);
}
inline HostValue recordValue(const ParamRecord* r) {
    return readAt<HostValue>(r, record::kValue);
}
inline std::uint8_t recordNumber(const ParamRecord* r) {
    return readAt<std::uint8_t>(r, record::kNumber);
}
inline std::uint8_t recordState(const ParamRecord* r) {
    return readAt<std::uint8_t>(r, record::kState);
}
inline ParamRecord* recordNext(const ParamRecord* r) {
    return readAt<ParamRecord*>(r, record::kNext);
}
inline void setRecordNext(ParamRecord* r, ParamRecord* next) {
    writeAt(r, record::kNext, next);
}

inline std::uint8_t textCapacity(const HostText* t) {
    return readAt<std::uint8_t>(t, text::kCapacity);
}
inline std::uint8_t textKind(const HostText* t) {
    return readAt<std::uint8_t>(t, text::kKind);
}
inline std::int32_t textLength(const HostText* t) {
    return readAt<std::int32_t>(t, text::kLength);
}
inline char32_t textCharacter(const HostText* t, std::size_t index) {
    return readAt<char32_t>(t, text::kCharacters + 4 * index);
}

}  // namespace ludra::refhost::contract
