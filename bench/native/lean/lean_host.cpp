/*
 * Serves the library's calls from plain structs, with no log and no checks of the contract. The
 * constructor makes the host the active one and puts three tables of function pointers into the
 * call record; setUpCall then chains the parameters, and send passes that record to the entry
 * procedure, which calls back through the tables. The opaque value and list references are the
 * addresses of LeanValue and LeanList objects, so a service casts and works on the object
 * directly. Values and lists the host makes sit in deques that only grow, which keeps those
 * addresses good until the host is destroyed.
 */
#include "lean_host.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ludra::bench {
namespace {

// Set by the constructor and cleared by the destructor; the services carry no host argument and
// reach the host through it.
LeanHost* activeHost = nullptr;

LeanValue& valueOf(HostValue value) {
    return *reinterpret_cast<LeanValue*>(value);
}
LeanList& listOf(HostListRef list) {
    return *reinterpret_cast<LeanList*>(list);
}
// A handle is the list itself: a real host's handle is a small record, and
// this host needs nothing in it.
LeanList& listOf(HostListHandle handle) {
    return *reinterpret_cast<LeanList*>(handle);
}

// Copies the head out rather than reading it in place, so the text need not be aligned as a
// HostText. The length is held within 0 and the capacity: with a capacity of 80, a length of 100
// counts as 80 and -1 as 0.
std::int32_t lengthOf(const HostText* text) {
    HostText head;
    std::memcpy(&head, text, sizeof head);
    return std::clamp<std::int32_t>(head.length, 0, head.capacity);
}

// The caller must have limited count to what the text holds. Only the type and the text change; an
// integer or list stored earlier stays in its field, and the type tells which one counts.
void storeText(LeanValue& value, const HostText& text, std::int32_t count) {
    value.type = kTypeCharacter;
    value.text.resize(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        value.text[std::size_t(i)] = characterAt(text, std::size_t(i));
    }
}

// --- General services --------------------------------------------------------

void reportError(std::uint32_t, const HostText*) {
    LeanHost::active().noteErrorReport();
}
std::int32_t adjustText(char32_t*, std::int32_t, std::int32_t count) {
    return count;
}
void offerString(std::uint64_t, const HostText*, std::int64_t) {}
std::int64_t defaultProcedure(void*, std::uint32_t, std::uint64_t, std::int64_t, CallInfo*) {
    return 0;
}

// --- Value services ----------------------------------------------------------

HostValue newValue() {
    // Made on the heap and not in the host's deque: the caller owns it until freeValue. Values
    // from makeBool, makeInteger and makeList belong to the host and must not be passed there.
    return reinterpret_cast<HostValue>(new LeanValue);
}
void freeValue(HostValue value) {
    delete reinterpret_cast<LeanValue*>(value);
}
void getText(HostValue value, HostText* text, std::int32_t) {
    HostText head;
    std::memcpy(&head, text, sizeof head);
    const std::u32string& content = valueOf(value).text;
    // A text longer than the caller's buffer is cut to its capacity, and the length written back
    // is that of the cut text.
    const auto count = std::min<std::size_t>(content.size(), head.capacity);
    for (std::size_t i = 0; i < count; ++i) setCharacterAt(*text, i, content[i]);
    head.length = std::int32_t(count);
    std::memcpy(text, &head, sizeof head);
}
void setText(HostValue value, const HostText* text, std::int32_t mostCharacters) {
    storeText(valueOf(value), *text, std::min(lengthOf(text), std::max(mostCharacters, 0)));
}
void setChars(HostValue value, const char32_t* characters, std::int32_t count) {
    LeanValue& target = valueOf(value);
    target.type = kTypeCharacter;
    target.text.resize(std::size_t(std::max(count, 0)));
    std::memcpy(target.text.data(), characters, target.text.size() * sizeof(char32_t));
}
std::int32_t getLong(HostValue value) {
    return valueOf(value).integer;
}
void setLong(HostValue value, std::int32_t number) {
    valueOf(value).type = kTypeInteger;
    valueOf(value).integer = number;
}
std::uint16_t getBool(HostValue value, std::int32_t) {
    const LeanValue& found = valueOf(value);
    return found.type == kTypeBoolean && found.boolean ? kHostTrue : 0;
}
HostListRef getList(HostValue value, std::int32_t, std::int32_t, std::int32_t) {
    const LeanValue& found = valueOf(value);
    return found.type == kTypeList ? reinterpret_cast<HostListRef>(found.list) : nullptr;
}
void setList(HostValue value, HostListRef list, std::uint8_t, std::int32_t) {
    valueOf(value).type = kTypeList;
    valueOf(value).list = &listOf(list);
}
void getType(HostValue value, std::int32_t* type, std::int32_t) {
    std::memcpy(type, &valueOf(value).type, sizeof *type);
}
void noteTextRead(HostValue) {}

// --- List services -----------------------------------------------------------

HostListHandle newListHandle(HostListRef list) {
    // A null reference asks for a new list, which the host owns; otherwise the handle leads to the
    // same list as the reference, not to a copy.
    LeanList& target = list != nullptr ? listOf(list) : LeanHost::active().newList();
    return reinterpret_cast<HostListHandle>(&target);
}
// Nothing to release: the handle is the list's own address, and the list may still be held by a
// value.
void freeList(HostListHandle) {}
HostListRef listReference(HostListHandle handle) {
    return reinterpret_cast<HostListRef>(&listOf(handle));
}
std::int32_t clearList(HostListHandle handle, std::int32_t) {
    // The columns stay defined, so rows can be added again at once.
    LeanList& list = listOf(handle);
    list.cells.clear();
    list.rows = 0;
    return 1;
}
void getCell(HostListHandle handle, std::int32_t row, std::int32_t column, HostValue* cell,
             std::uint8_t) {
    LeanList& list = listOf(handle);
    // Rows and columns count from 1. Outside the list the caller's cell pointer is left as it was.
    if (row < 1 || row > list.rows || column < 1 || column > list.columns) return;
    // Cells lie row after row: with 3 columns, row 2, column 1 is at index 1 * 3 + 0 = 3.
    LeanValue& found =
        list.cells[std::size_t(row - 1) * std::size_t(list.columns) + std::size_t(column - 1)];
    const HostValue reference = reinterpret_cast<HostValue>(&found);
    std::memcpy(cell, &reference, sizeof reference);
}
std::int32_t addRow(HostListHandle handle, std::int32_t, std::int32_t, std::int32_t) {
    LeanList& list = listOf(handle);
    // Adds one row of empty values at the end and returns its number, counted from 1.
    list.cells.resize(list.cells.size() + std::size_t(list.columns));
    return ++list.rows;
}
std::int32_t columnCount(HostListHandle handle) {
    return listOf(handle).columns;
}
std::int32_t rowCount(HostListHandle handle) {
    return listOf(handle).rows;
}
std::uint8_t defineColumn(HostListHandle handle, std::int32_t column, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, const HostText*) {
    LeanList& list = listOf(handle);
    // The column count is the stride of the cell index, so it may grow only while there are no
    // rows; after that a column already defined is accepted and a new one refused with 0.
    if (column < 1 || (list.rows > 0 && column > list.columns)) return 0;
    list.columns = std::max(list.columns, column);
    return 1;
}

// A slot this host does not serve: the benchmark would be measuring
// something other than it means to, so it stops.
void unservedSlot() {
    std::fputs("lean host: the library called a service this host does not serve\n", stderr);
    std::abort();
}

template <std::size_t N>
struct Table {
    // Each slot starts at unservedSlot, so a service not put in the table stops the program when
    // called. The cast in put drops the signature: a function must have exactly the type the
    // library calls that slot with.
    std::array<AnyFunction, N> slots;
    Table() { slots.fill(&unservedSlot); }
    template <typename F>
    void put(int slot, F function) {
        slots[std::size_t(slot)] = reinterpret_cast<AnyFunction>(function);
    }
};

const void* generalTable() {
    // Static, so the table outlives each host and later hosts hand out the same address; the value
    // and list tables are built the same way.
    static const auto table = [] {
        Table<kGeneralSlotCount> t;
        t.put(GeneralSlots::kReportError, &reportError);
        t.put(GeneralSlots::kAdjustText, &adjustText);
        t.put(GeneralSlots::kOfferString, &offerString);
        return t;
    }();
    return table.slots.data();
}

const void* valueTable() {
    static const auto table = [] {
        Table<kValueSlotCount> t;
        t.put(ValueSlots::kNewValue, &newValue);
        t.put(ValueSlots::kFreeValue, &freeValue);
        t.put(ValueSlots::kGetText, &getText);
        t.put(ValueSlots::kSetText, &setText);
        t.put(ValueSlots::kSetChars, &setChars);
        t.put(ValueSlots::kGetLong, &getLong);
        t.put(ValueSlots::kSetLong, &setLong);
        t.put(ValueSlots::kGetBool, &getBool);
        t.put(ValueSlots::kGetList, &getList);
        t.put(ValueSlots::kSetList, &setList);
        t.put(ValueSlots::kGetType, &getType);
        t.put(ValueSlots::kNoteTextRead, &noteTextRead);
        return t;
    }();
    return table.slots.data();
}

const void* listTable() {
    static const auto table = [] {
        Table<kListSlotCount> t;
        t.put(ListSlots::kNewList, &newListHandle);
        t.put(ListSlots::kFreeList, &freeList);
        t.put(ListSlots::kListReference, &listReference);
        t.put(ListSlots::kClearList, &clearList);
        t.put(ListSlots::kGetCell, &getCell);
        t.put(ListSlots::kAddRow, &addRow);
        t.put(ListSlots::kColumnCount, &columnCount);
        t.put(ListSlots::kRowCount, &rowCount);
        t.put(ListSlots::kDefineColumn, &defineColumn);
        return t;
    }();
    return table.slots.data();
}

// The call record takes the address of this pointer, not the function itself, so it needs a
// lifetime beyond any one host.
const DefaultProcedure defaultProcedureCell = &defaultProcedure;

}  // namespace

LeanHost::LeanHost(Entry entry) : entry_(entry) {
    if (activeHost != nullptr) {
        std::fputs("lean host: a second host was made while one is alive\n", stderr);
        std::abort();
    }
    activeHost = this;
    // Must come before the assignments below, which it would overwrite. Fields not assigned keep
    // this byte pattern instead of zeros.
    std::memset(&info_, 0xA5, sizeof info_);
    info_.chainHead = nullptr;
    info_.generalServices = generalTable();
    info_.defaultProcCell = &defaultProcedureCell;
    info_.valueServices = valueTable();
    info_.listServices = listTable();
}

LeanHost::~LeanHost() {
    activeHost = nullptr;
}

// Needs a live host; there is no check for null.
LeanHost& LeanHost::active() {
    return *activeHost;
}

LeanList& LeanHost::newList() {
    return lists_.emplace_back();
}

HostValue LeanHost::makeBool(bool value) {
    LeanValue& made = values_.emplace_back();
    made.type = kTypeBoolean;
    made.boolean = value;
    return reinterpret_cast<HostValue>(&made);
}

HostValue LeanHost::makeInteger(std::int32_t value) {
    LeanValue& made = values_.emplace_back();
    made.type = kTypeInteger;
    made.integer = value;
    return reinterpret_cast<HostValue>(&made);
}

HostValue LeanHost::makeList() {
    LeanValue& made = values_.emplace_back();
    made.type = kTypeList;
    made.list = &newList();
    return reinterpret_cast<HostValue>(&made);
}

void LeanHost::setUpCall(std::int32_t id, const std::vector<HostValue>& params) {
    // The old records are freed here, so the chain head is cleared along with them.
    records_.clear();
    info_.chainHead = nullptr;
    // A call without parameters still needs one record to carry the function's id; its value is
    // null and its number 0.
    const std::size_t count = std::max<std::size_t>(params.size(), 1);
    for (std::size_t i = 0; i < count; ++i) {
        auto record = std::make_unique<ParamRecord>();
        std::memset(record.get(), 0, sizeof(ParamRecord));
        // Only the first record names the function. For id 1002 with three parameters the ids are
        // 1002, 0, 0 and the numbers 1, 2, 3.
        record->id = i == 0 ? id : 0;
        record->value = i < params.size() ? params[i] : nullptr;
        record->number = params.empty() ? 0 : static_cast<std::uint8_t>(i + 1);
        // Linked by raw pointer: each record has its own allocation, so the links hold when the
        // vector grows.
        if (!records_.empty()) records_.back()->next = record.get();
        records_.push_back(std::move(record));
    }
    info_.chainHead = records_.front().get();
}

std::int64_t LeanHost::send(std::uint32_t message) {
    return entry_(nullptr, message, 0, 0, &info_);
}

// The value must hold a list, as one from makeList does; neither its type nor the pointer is
// checked.
const LeanList& LeanHost::listOf(HostValue value) const {
    return *reinterpret_cast<const LeanValue*>(value)->list;
}

}  // namespace ludra::bench
