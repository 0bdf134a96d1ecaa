// The process-wide service tables of the reference host. The library keeps
// the table pointers of the first CallInfo it sees for the rest of the
// process, so these tables outlive every ReferenceHost and forward each call
// to the active one. A second, decoy, set lets a test hand the library other
// tables and see that it never calls them.
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "refhost/host_state.h"

namespace ludra::refhost {

ReferenceHost::State*& activeHostState() {
    static ReferenceHost::State* active = nullptr;
    return active;
}

namespace {

using State = ReferenceHost::State;

template <bool Decoy>
State* enter(const char* service) {
    State* state = activeHostState();
    if (state == nullptr) {
        std::fprintf(stderr, "reference host: %s called while no host is active\n", service);
        return nullptr;
    }
    if (Decoy) {
        state->breach(std::string(service) +
                      " called through the tables of a later CallInfo, not the first one");
    }
    return state;
}

// General services.
template <bool D>
void reportErrorSlot(std::uint32_t code, const HostText* text) {
    if (State* s = enter<D>("ReportError")) s->ReportError(code, text);
}
template <bool D>
std::int32_t adjustTextSlot(char32_t* characters, std::int32_t capacity, std::int32_t count) {
    State* s = enter<D>("AdjustText");
    return s != nullptr ? s->AdjustText(characters, capacity, count) : count;
}
template <bool D>
void offerStringSlot(std::uint64_t wParam, const HostText* text, std::int64_t lParam) {
    if (State* s = enter<D>("OfferString")) s->OfferString(wParam, text, lParam);
}
template <bool D>
std::int64_t defaultProcSlot(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                             std::int64_t lParam, CallInfo* callInfo) {
    State* s = enter<D>("DefaultProc");
    return s != nullptr ? s->DefaultProc(hwnd, message, wParam, lParam, callInfo) : 0;
}

// Value services.
template <bool D>
HostValue newValueSlot() {
    State* s = enter<D>("NewValue");
    return s != nullptr ? s->NewValue() : nullptr;
}
template <bool D>
void freeValueSlot(HostValue value) {
    if (State* s = enter<D>("FreeValue")) s->FreeValue(value);
}
template <bool D>
void getTextSlot(HostValue value, HostText* text, std::int32_t zero) {
    if (State* s = enter<D>("GetText")) s->GetText(value, text, zero);
}
template <bool D>
void setTextSlot(HostValue value, const HostText* text, std::int32_t most) {
    if (State* s = enter<D>("SetText")) s->SetText(value, text, most);
}
template <bool D>
void setCharsSlot(HostValue value, const char32_t* characters, std::int32_t count) {
    if (State* s = enter<D>("SetChars")) s->SetChars(value, characters, count);
}
template <bool D>
std::int32_t getLongSlot(HostValue value) {
    State* s = enter<D>("GetLong");
    return s != nullptr ? s->GetLong(value) : 0;
}
template <bool D>
void setLongSlot(HostValue value, std::int32_t number) {
    if (State* s = enter<D>("SetLong")) s->SetLong(value, number);
}
template <bool D>
std::uint16_t getBoolSlot(HostValue value, std::int32_t zero) {
    State* s = enter<D>("GetBool");
    return s != nullptr ? s->GetBool(value, zero) : 0;
}
template <bool D>
HostListRef getListSlot(HostValue value, std::int32_t a, std::int32_t b, std::int32_t c) {
    State* s = enter<D>("GetList");
    return s != nullptr ? s->GetList(value, a, b, c) : nullptr;
}
template <bool D>
void setListSlot(HostValue value, HostListRef list, std::uint8_t flag, std::int32_t zero) {
    if (State* s = enter<D>("SetList")) s->SetList(value, list, flag, zero);
}
template <bool D>
void getTypeSlot(HostValue value, std::int32_t* type, std::int32_t zero) {
    if (State* s = enter<D>("GetType")) s->GetType(value, type, zero);
}
template <bool D>
void noteTextReadSlot(HostValue value) {
    if (State* s = enter<D>("NoteTextRead")) s->NoteTextRead(value);
}

// List services.
template <bool D>
HostListHandle newListSlot(HostListRef list) {
    State* s = enter<D>("NewList");
    return s != nullptr ? s->NewList(list) : nullptr;
}
template <bool D>
void freeListSlot(HostListHandle handle) {
    if (State* s = enter<D>("FreeList")) s->FreeList(handle);
}
template <bool D>
HostListRef listReferenceSlot(HostListHandle handle) {
    State* s = enter<D>("ListReference");
    return s != nullptr ? s->ListReference(handle) : nullptr;
}
template <bool D>
std::int32_t clearListSlot(HostListHandle handle, std::int32_t one) {
    State* s = enter<D>("ClearList");
    return s != nullptr ? s->ClearList(handle, one) : 0;
}
template <bool D>
void getCellSlot(HostListHandle handle, std::int32_t row, std::int32_t column, HostValue* cell,
                 std::uint8_t writable) {
    if (State* s = enter<D>("GetCell")) s->GetCell(handle, row, column, cell, writable);
}
template <bool D>
std::int32_t addRowSlot(HostListHandle handle, std::int32_t a, std::int32_t b, std::int32_t c) {
    State* s = enter<D>("AddRow");
    return s != nullptr ? s->AddRow(handle, a, b, c) : -1;
}
template <bool D>
std::int32_t columnCountSlot(HostListHandle handle) {
    State* s = enter<D>("ColumnCount");
    return s != nullptr ? s->ColumnCount(handle) : 0;
}
template <bool D>
std::int32_t rowCountSlot(HostListHandle handle) {
    State* s = enter<D>("RowCount");
    return s != nullptr ? s->RowCount(handle) : 0;
}
template <bool D>
std::uint8_t defineColumnSlot(HostListHandle handle, std::int32_t column, std::int32_t type,
                              std::int32_t zero1, std::int32_t length, std::int32_t zero2,
                              const HostText* name) {
    State* s = enter<D>("DefineColumn");
    return s != nullptr ? s->DefineColumn(handle, column, type, zero1, length, zero2, name) : 0;
}

// Slots the library has no business calling: each records which one it was.
constexpr const char* kTableNames[] = {"general", "value", "list"};

template <int Table, int Slot, bool D>
std::int64_t unusedSlot() {
    if (State* s = enter<D>("an unused slot")) {
        s->breach("call into unused slot " + std::to_string(Slot) + " of the " +
                  kTableNames[Table] + " services table");
    }
    return 0;
}

template <int Table, bool D, int... Slots>
std::array<AnyFunction, sizeof...(Slots)> unusedSlots(std::integer_sequence<int, Slots...>) {
    return {reinterpret_cast<AnyFunction>(&unusedSlot<Table, Slots, D>)...};
}

template <typename F>
AnyFunction any(F function) {
    return reinterpret_cast<AnyFunction>(function);
}

template <bool D>
const void* buildGeneral() {
    static std::array<AnyFunction, kGeneralSlotCount> table = [] {
        auto slots = unusedSlots<0, D>(std::make_integer_sequence<int, kGeneralSlotCount>());
        slots[GeneralSlots::kReportError] = any(&reportErrorSlot<D>);
        slots[GeneralSlots::kAdjustText] = any(&adjustTextSlot<D>);
        slots[GeneralSlots::kOfferString] = any(&offerStringSlot<D>);
        return slots;
    }();
    return table.data();
}

template <bool D>
const void* buildValue() {
    static std::array<AnyFunction, kValueSlotCount> table = [] {
        auto slots = unusedSlots<1, D>(std::make_integer_sequence<int, kValueSlotCount>());
        slots[ValueSlots::kNewValue] = any(&newValueSlot<D>);
        slots[ValueSlots::kFreeValue] = any(&freeValueSlot<D>);
        slots[ValueSlots::kGetText] = any(&getTextSlot<D>);
        slots[ValueSlots::kSetText] = any(&setTextSlot<D>);
        slots[ValueSlots::kSetChars] = any(&setCharsSlot<D>);
        slots[ValueSlots::kGetLong] = any(&getLongSlot<D>);
        slots[ValueSlots::kSetLong] = any(&setLongSlot<D>);
        slots[ValueSlots::kGetBool] = any(&getBoolSlot<D>);
        slots[ValueSlots::kGetList] = any(&getListSlot<D>);
        slots[ValueSlots::kSetList] = any(&setListSlot<D>);
        slots[ValueSlots::kGetType] = any(&getTypeSlot<D>);
        slots[ValueSlots::kNoteTextRead] = any(&noteTextReadSlot<D>);
        return slots;
    }();
    return table.data();
}

template <bool D>
const void* buildList() {
    static std::array<AnyFunction, kListSlotCount> table = [] {
        auto slots = unusedSlots<2, D>(std::make_integer_sequence<int, kListSlotCount>());
        slots[ListSlots::kNewList] = any(&newListSlot<D>);
        slots[ListSlots::kFreeList] = any(&freeListSlot<D>);
        slots[ListSlots::kListReference] = any(&listReferenceSlot<D>);
        slots[ListSlots::kClearList] = any(&clearListSlot<D>);
        slots[ListSlots::kGetCell] = any(&getCellSlot<D>);
        slots[ListSlots::kAddRow] = any(&addRowSlot<D>);
        slots[ListSlots::kColumnCount] = any(&columnCountSlot<D>);
        slots[ListSlots::kRowCount] = any(&rowCountSlot<D>);
        slots[ListSlots::kDefineColumn] = any(&defineColumnSlot<D>);
        return slots;
    }();
    return table.data();
}

// The cells the CallInfo points at; the library reads the procedure from the
// cell each time it forwards a message.
DefaultProcedure defaultProcCell = &defaultProcSlot<false>;
DefaultProcedure decoyDefaultProcCell = &defaultProcSlot<true>;

}  // namespace

const void* generalTable(bool decoy) { return decoy ? buildGeneral<true>() : buildGeneral<false>(); }
const void* valueTable(bool decoy) { return decoy ? buildValue<true>() : buildValue<false>(); }
const void* listTable(bool decoy) { return decoy ? buildList<true>() : buildList<false>(); }
const void* defaultProcCellOf(bool decoy) {
    return decoy ? static_cast<const void*>(&decoyDefaultProcCell)
                 : static_cast<const void*>(&defaultProcCell);
}

}  // namespace ludra::refhost
