// The whole boundary between LUDRA.dll and its host: the records both sides
// read and write, the type codes, and the slots of the host's service tables.
//
// Every record is byte-packed and little-endian with 8-byte pointers. Several
// fields sit at unaligned offsets (ParamRecord::next at 22, HostText::length
// at 2, the characters at 6), so code reads them only by member access on the
// packed struct, which the compiler turns into unaligned loads, or through the
// memcpy helpers below; it never takes their address as a typed pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ludra {

// Opaque references the host hands out. Distinct types so that a value can
// never be passed where a list handle is expected.
struct HostValueObject;
struct HostListObject;
struct HostListHandleObject;
using HostValue = HostValueObject*;            // a host value
using HostListRef = HostListObject*;           // a list as a value holds it
using HostListHandle = HostListHandleObject*;  // an open handle on a list

enum TypeCode : std::int32_t {
    kTypeNone = 20,  // only declared by the catalogue, never tested
    kTypeCharacter = 21,
    kTypeBoolean = 22,
    kTypeInteger = 26,
    kTypeList = 29,
};

// GetBool's answer for true; every other answer counts as false.
constexpr std::uint16_t kHostTrue = 2;

#pragma pack(push, 1)

struct ParamRecord {
    std::int32_t id;  // function id in the first record of a call
    std::uint32_t flags;
    HostValue value;
    std::uint32_t extra;
    std::uint8_t number;  // 1.. for parameters, 0 for the result
    std::uint8_t state;   // see kRecordMadeByLibrary, kRecordChanged
    ParamRecord* next;    // unaligned
    std::uint8_t reserved[16];
};

constexpr std::uint8_t kRecordChanged = 0x04;
constexpr std::uint8_t kRecordMadeByLibrary = 0x40;

// The host's call record. Only the five fields below belong to the library's
// view; every other byte is the host's.
struct CallInfo {
    std::uint8_t hostOwned0[24];
    ParamRecord* chainHead;  // 24
    std::uint8_t hostOwned1[8];
    const void* generalServices;  // 40
    std::uint8_t hostOwned2[8];
    const void* defaultProcCell;  // 56: points at an 8-byte procedure cell
    const void* valueServices;    // 64
    const void* listServices;     // 72
};

// The 6-byte head of a counted text; the characters (capacity + 1 units of
// 32 bits, the last reserved for a terminating zero) follow it directly.
// Library code declares texts as HostTextBuffer<N> and passes the head.
struct HostText {
    std::uint8_t capacity;
    std::uint8_t kind;    // always kHostTextKind
    std::int32_t length;  // unaligned
};

constexpr std::uint8_t kHostTextKind = 2;

template <std::uint8_t Capacity>
struct HostTextBuffer {
    HostText text;
    unsigned char characters[4 * (std::size_t{Capacity} + 1)];

    HostText& operator*() { return text; }
    const HostText& operator*() const { return text; }
    HostText* operator->() { return &text; }
    const HostText* operator->() const { return &text; }
};

#pragma pack(pop)

static_assert(sizeof(ParamRecord) == 46);
static_assert(offsetof(ParamRecord, id) == 0);
static_assert(offsetof(ParamRecord, flags) == 4);
static_assert(offsetof(ParamRecord, value) == 8);
static_assert(offsetof(ParamRecord, extra) == 16);
static_assert(offsetof(ParamRecord, number) == 20);
static_assert(offsetof(ParamRecord, state) == 21);
static_assert(offsetof(ParamRecord, next) == 22);
static_assert(offsetof(ParamRecord, reserved) == 30);

static_assert(sizeof(CallInfo) == 80);
static_assert(offsetof(CallInfo, chainHead) == 24);
static_assert(offsetof(CallInfo, generalServices) == 40);
static_assert(offsetof(CallInfo, defaultProcCell) == 56);
static_assert(offsetof(CallInfo, valueServices) == 64);
static_assert(offsetof(CallInfo, listServices) == 72);

static_assert(sizeof(HostText) == 6);
static_assert(offsetof(HostText, length) == 2);
static_assert(sizeof(HostTextBuffer<255>) == 1030);
static_assert(sizeof(HostTextBuffer<80>) == 6 + 4 * 81);
static_assert(sizeof(HostTextBuffer<31>) == 6 + 4 * 32);
static_assert(sizeof(HostTextBuffer<15>) == 70);
static_assert(offsetof(HostTextBuffer<15>, characters) == 6);
static_assert(sizeof(void*) == 8, "the host boundary is defined for 64-bit code");

// Characters of a text, at unaligned addresses: read and written by memcpy.
inline unsigned char* characterBytes(HostText& text) {
    return reinterpret_cast<unsigned char*>(&text) + sizeof(HostText);
}
inline const unsigned char* characterBytes(const HostText& text) {
    return reinterpret_cast<const unsigned char*>(&text) + sizeof(HostText);
}
inline char32_t characterAt(const HostText& text, std::size_t index) {
    char32_t c;
    std::memcpy(&c, characterBytes(text) + 4 * index, 4);
    return c;
}
inline void setCharacterAt(HostText& text, std::size_t index, char32_t c) {
    std::memcpy(characterBytes(text) + 4 * index, &c, 4);
}

// ---------------------------------------------------------------------------
// Service tables: arrays of 8-byte function pointers, slot n at byte n * 8.
// The signatures fix the argument and answer widths both sides rely on.

struct GeneralSlots {
    static constexpr int kReportError = 5;
    static constexpr int kAdjustText = 42;
    static constexpr int kOfferString = 43;
    using ReportError = void (*)(std::uint32_t code, const HostText* text);
    using AdjustText = std::int32_t (*)(char32_t* characters, std::int32_t capacity,
                                        std::int32_t count);
    using OfferString = void (*)(std::uint64_t wParam, const HostText* text, std::int64_t lParam);
};

struct ValueSlots {
    static constexpr int kNewValue = 0;
    static constexpr int kFreeValue = 1;
    static constexpr int kGetText = 5;
    static constexpr int kSetText = 7;
    static constexpr int kSetChars = 8;
    static constexpr int kGetLong = 12;
    static constexpr int kSetLong = 13;
    static constexpr int kGetBool = 16;
    static constexpr int kGetList = 18;
    static constexpr int kSetList = 19;
    static constexpr int kGetType = 38;
    static constexpr int kNoteTextRead = 60;
    using NewValue = HostValue (*)();
    using FreeValue = void (*)(HostValue value);
    using GetText = void (*)(HostValue value, HostText* text, std::int32_t zero);
    using SetText = void (*)(HostValue value, const HostText* text, std::int32_t mostCharacters);
    using SetChars = void (*)(HostValue value, const char32_t* characters, std::int32_t count);
    using GetLong = std::int32_t (*)(HostValue value);
    using SetLong = void (*)(HostValue value, std::int32_t number);
    using GetBool = std::uint16_t (*)(HostValue value, std::int32_t zero);
    using GetList = HostListRef (*)(HostValue value, std::int32_t, std::int32_t, std::int32_t);
    using SetList = void (*)(HostValue value, HostListRef list, std::uint8_t flag,
                             std::int32_t zero);
    using GetType = void (*)(HostValue value, std::int32_t* type, std::int32_t zero);
    using NoteTextRead = void (*)(HostValue value);
};

struct ListSlots {
    static constexpr int kNewList = 0;
    static constexpr int kFreeList = 1;
    static constexpr int kListReference = 2;
    static constexpr int kClearList = 3;
    static constexpr int kGetCell = 9;
    static constexpr int kAddRow = 13;
    static constexpr int kColumnCount = 24;
    static constexpr int kRowCount = 25;
    static constexpr int kDefineColumn = 35;
    using NewList = HostListHandle (*)(HostListRef list);
    using FreeList = void (*)(HostListHandle handle);
    using ListReference = HostListRef (*)(HostListHandle handle);
    using ClearList = std::int32_t (*)(HostListHandle handle, std::int32_t one);
    using GetCell = void (*)(HostListHandle handle, std::int32_t row, std::int32_t column,
                             HostValue* cell, std::uint8_t writable);
    using AddRow = std::int32_t (*)(HostListHandle handle, std::int32_t, std::int32_t,
                                    std::int32_t);
    using ColumnCount = std::int32_t (*)(HostListHandle handle);
    using RowCount = std::int32_t (*)(HostListHandle handle);
    using DefineColumn = std::uint8_t (*)(HostListHandle handle, std::int32_t column,
                                          std::int32_t type, std::int32_t zero1,
                                          std::int32_t length, std::int32_t zero2,
                                          const HostText* name);
};

// The host's default message procedure: the five arguments of LudraProc.
using DefaultProcedure = std::int64_t (*)(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                                          std::int64_t lParam, CallInfo* callInfo);

// Highest slot each table must provide (a host builds tables at least this long).
constexpr int kGeneralSlotCount = GeneralSlots::kOfferString + 1;
constexpr int kValueSlotCount = ValueSlots::kNoteTextRead + 1;
constexpr int kListSlotCount = ListSlots::kDefineColumn + 1;

// A generic function pointer of the width every slot has.
using AnyFunction = void (*)();
static_assert(sizeof(AnyFunction) == 8);

// Reads slot `slot` of a table as the function type F. The table is the
// host's memory: read it by memcpy, never as a typed array.
template <typename F>
F slotOf(const void* table, int slot) {
    AnyFunction raw;
    std::memcpy(&raw, static_cast<const unsigned char*>(table) + 8 * slot, sizeof raw);
    return reinterpret_cast<F>(raw);
}

}  // namespace ludra
