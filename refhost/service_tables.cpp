// The process-wide service tables of the reference host, laid out by the
// host's own slot numbers (host_contract.h). The library keeps
// the table pointers of the first CallInfo it sees for the rest of the
// process, so these tables outlive every ReferenceHost and forward each call
// to the active one. A second, decoy, set lets a test hand the library other
// tables and see that it never calls them.
#include <array>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

#include "refhost/code_scope.h"
#include "refhost/host_state.h"

namespace ludra::refhost {

// Builds function tables whose entries forward a plug-in's calls to whichever host state is
// active. The active pointer is a function-local static handed out by reference, so this one
// function serves both to read and to set it; null means no host. A call enters through a slot
// function, which hands a lambda to serve; serve fetches the state, runs the lambda on it and
// turns a missing host or an exception into a fallback. The template flag gives each slot function
// a decoy twin with its own address, which records a breach before doing the same work. No lock
// guards the pointer.
ReferenceHost::State*& activeHostState() {
    static ReferenceHost::State* active = nullptr;
    return active;
}

namespace {

using State = ReferenceHost::State;

// Prints instead of recording, because without an active state there is nowhere to record a
// breach. The void result lets the first serve return this call directly.
void noHost(const char* service) {
    std::fprintf(stderr, "reference host: %s called while no host is active\n", service);
}

void decoyBreach(State& state, const char* service) {
    state.breach(std::string(service) +
                 " called through the tables of a later CallInfo, not the first one");
}

// Runs one service for the active host. A host never throws into its
// plug-in: should the host itself fail (it runs out of memory while the tests
// make allocations fail), the service gives its fallback answer and the host
// counts the failure.
template <bool Decoy, typename Work>
void serve(const char* service, Work&& work) {
    // Constructed first and so destroyed last: the scope also covers the missing-host path, the
    // handler below and the destruction of the exception.
    const OutsideLibraryScope hostCode;
    State* state = activeHostState();
    if (state == nullptr) return noHost(service);
    try {
        // Inside the try because building the message allocates and may throw. After the breach is
        // recorded the work still runs, so a decoy call gets a normal answer and the test fails
        // through the breach, not through a strange result.
        if (Decoy) decoyBreach(*state, service);
        work(*state);
    } catch (...) {
        // A decoy breach that throws lands here too; the work has then not run at all.
        ++state->hostFailures;
    }
}

// R comes from what the work returns, and type_identity_t keeps the fallback out of deduction.
// That is why a slot can pass a bare 0 or nullptr: it converts to R, for instance to a null
// HostValue, instead of deducing a type of its own.
template <bool Decoy, typename Work, typename R = std::invoke_result_t<Work&, State&>>
R serve(const char* service, std::type_identity_t<R> fallback, Work&& work) {
    const OutsideLibraryScope hostCode;
    State* state = activeHostState();
    if (state == nullptr) {
        noHost(service);
        return fallback;
    }
    try {
        if (Decoy) decoyBreach(*state, service);
        return work(*state);
    } catch (...) {
        ++state->hostFailures;
        return fallback;
    }
}

// General services.
template <bool D>
void reportErrorSlot(std::uint32_t code, const HostText* text) {
    // Capturing by reference is sound in these slots because serve runs the lambda before it
    // returns and does not keep it.
    serve<D>("ReportError", [&](State& s) { s.ReportError(code, text); });
}
template <bool D>
std::int32_t adjustTextSlot(char32_t* characters, std::int32_t capacity, std::int32_t count) {
    // The fallback is the caller's own count, not 0, so a failed adjustment reports the length
    // that was passed in instead of an emptied text.
    return serve<D>("AdjustText", count,
                    [&](State& s) { return s.AdjustText(characters, capacity, count); });
}
template <bool D>
void offerStringSlot(std::uint64_t wParam, const HostText* text, std::int64_t lParam) {
    serve<D>("OfferString", [&](State& s) { s.OfferString(wParam, text, lParam); });
}
template <bool D>
std::int64_t defaultProcSlot(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                             std::int64_t lParam, CallInfo* callInfo) {
    // This one has no place in the three tables: it is reached through the procedure cells near
    // the end of the namespace. The fallback answer is 0.
    return serve<D>("DefaultProc", 0, [&](State& s) {
        return s.DefaultProc(hwnd, message, wParam, lParam, callInfo);
    });
}

// Value services.
template <bool D>
HostValue newValueSlot() {
    // A caller sees null both when no host is active and when the host throws while making the
    // value; only the second is counted in hostFailures.
    return serve<D>("NewValue", nullptr, [&](State& s) { return s.NewValue(); });
}
template <bool D>
void freeValueSlot(HostValue value) {
    serve<D>("FreeValue", [&](State& s) { s.FreeValue(value); });
}
template <bool D>
void getTextSlot(HostValue value, HostText* text, std::int32_t zero) {
    serve<D>("GetText", [&](State& s) { s.GetText(value, text, zero); });
}
template <bool D>
void setTextSlot(HostValue value, const HostText* text, std::int32_t most) {
    serve<D>("SetText", [&](State& s) { s.SetText(value, text, most); });
}
template <bool D>
void setCharsSlot(HostValue value, const char32_t* characters, std::int32_t count) {
    serve<D>("SetChars", [&](State& s) { s.SetChars(value, characters, count); });
}
template <bool D>
std::int32_t getLongSlot(HostValue value) {
    return serve<D>("GetLong", 0, [&](State& s) { return s.GetLong(value); });
}
template <bool D>
void setLongSlot(HostValue value, std::int32_t number) {
    serve<D>("SetLong", [&](State& s) { s.SetLong(value, number); });
}
template <bool D>
std::uint16_t getBoolSlot(HostValue value, std::int32_t zero) {
    return serve<D>("GetBool", 0, [&](State& s) { return s.GetBool(value, zero); });
}
template <bool D>
HostListRef getListSlot(HostValue value, std::int32_t a, std::int32_t b, std::int32_t c) {
    return serve<D>("GetList", nullptr, [&](State& s) { return s.GetList(value, a, b, c); });
}
template <bool D>
void setListSlot(HostValue value, HostListRef list, std::uint8_t flag, std::int32_t zero) {
    serve<D>("SetList", [&](State& s) { s.SetList(value, list, flag, zero); });
}
template <bool D>
void getTypeSlot(HostValue value, std::int32_t* type, std::int32_t zero) {
    // A service that answers through a pointer has no fallback to give: with no active host, the
    // caller's *type stays as it was. The same holds for GetText and GetCell.
    serve<D>("GetType", [&](State& s) { s.GetType(value, type, zero); });
}
template <bool D>
void noteTextReadSlot(HostValue value) {
    serve<D>("NoteTextRead", [&](State& s) { s.NoteTextRead(value); });
}

// List services.
template <bool D>
HostListHandle newListSlot(HostListRef list) {
    return serve<D>("NewList", nullptr, [&](State& s) { return s.NewList(list); });
}
template <bool D>
void freeListSlot(HostListHandle handle) {
    serve<D>("FreeList", [&](State& s) { s.FreeList(handle); });
}
template <bool D>
HostListRef listReferenceSlot(HostListHandle handle) {
    return serve<D>("ListReference", nullptr, [&](State& s) { return s.ListReference(handle); });
}
template <bool D>
std::int32_t clearListSlot(HostListHandle handle, std::int32_t one) {
    return serve<D>("ClearList", 0, [&](State& s) { return s.ClearList(handle, one); });
}
template <bool D>
void getCellSlot(HostListHandle handle, std::int32_t row, std::int32_t column, HostValue* cell,
                 std::uint8_t writable) {
    serve<D>("GetCell", [&](State& s) { s.GetCell(handle, row, column, cell, writable); });
}
template <bool D>
std::int32_t addRowSlot(HostListHandle handle, std::int32_t a, std::int32_t b, std::int32_t c) {
    // The fallback is -1 here, while ColumnCount and RowCount fall back to 0, so a failed AddRow
    // cannot be taken for row 0.
    return serve<D>("AddRow", -1, [&](State& s) { return s.AddRow(handle, a, b, c); });
}
template <bool D>
std::int32_t columnCountSlot(HostListHandle handle) {
    return serve<D>("ColumnCount", 0, [&](State& s) { return s.ColumnCount(handle); });
}
template <bool D>
std::int32_t rowCountSlot(HostListHandle handle) {
    return serve<D>("RowCount", 0, [&](State& s) { return s.RowCount(handle); });
}
template <bool D>
std::uint8_t defineColumnSlot(HostListHandle handle, std::int32_t column, std::int32_t type,
                              std::int32_t zero1, std::int32_t length, std::int32_t zero2,
                              const HostText* name) {
    return serve<D>("DefineColumn", 0, [&](State& s) {
        return s.DefineColumn(handle, column, type, zero1, length, zero2, name);
    });
}

// Slots the library has no business calling: each records which one it was.
constexpr const char* kTableNames[] = {"general", "value", "list"};

// Slot and Table are template parameters so that the function knows its own position without any
// argument; the lambda needs no captures for the same reason. Table indexes kTableNames, so
// unusedSlot<1, 5, false> reports slot 5 of the value services table. Through a decoy table two
// breaches are recorded, the one from serve first.
template <int Table, int Slot, bool D>
std::int64_t unusedSlot() {
    return serve<D>("an unused slot", std::int64_t{0}, [](State& s) {
        s.breach("call into unused slot " + std::to_string(Slot) + " of the " + kTableNames[Table] +
                 " services table");
        return std::int64_t{0};
    });
}

// Expands to one function address per number in the sequence, in order, so element i reports
// itself as slot i. The sequence must therefore start at 0 and run to the table's size, as
// make_integer_sequence gives it.
template <int Table, bool D, int... Slots>
std::array<contract::AnySlot, sizeof...(Slots)> unusedSlots(std::integer_sequence<int, Slots...>) {
    return {reinterpret_cast<contract::AnySlot>(&unusedSlot<Table, Slots, D>)...};
}

// Erases the signature so that functions of different types fit one array. From here on the
// compiler no longer checks a function against its slot: a changed parameter list in a slot
// function must be matched by hand with the contract the caller uses.
template <typename F>
contract::AnySlot any(F function) {
    return reinterpret_cast<contract::AnySlot>(function);
}

// The static local is built on the first call and once for each value of D, so the real and decoy
// tables are separate arrays. Its address stays the same for the rest of the process, which a
// library that keeps the pointer depends on.
template <bool D>
const void* buildGeneral() {
    static std::array<contract::AnySlot, contract::general_slot::kCount> table = [] {
        // Every slot starts out as an unused one and the served slots are then overwritten. The
        // order matters, and a slot left out below still holds a callable function that reports
        // the call, not a null pointer.
        auto slots =
            unusedSlots<0, D>(std::make_integer_sequence<int, contract::general_slot::kCount>());
        slots[contract::general_slot::kReportError] = any(&reportErrorSlot<D>);
        slots[contract::general_slot::kAdjustText] = any(&adjustTextSlot<D>);
        slots[contract::general_slot::kOfferString] = any(&offerStringSlot<D>);
        return slots;
    }();
    return table.data();
}

// Same scheme as buildGeneral; the table number 1 must agree with the position of "value" in
// kTableNames, or breaches would name the wrong table.
template <bool D>
const void* buildValue() {
    static std::array<contract::AnySlot, contract::value_slot::kCount> table = [] {
        auto slots =
            unusedSlots<1, D>(std::make_integer_sequence<int, contract::value_slot::kCount>());
        slots[contract::value_slot::kNewValue] = any(&newValueSlot<D>);
        slots[contract::value_slot::kFreeValue] = any(&freeValueSlot<D>);
        slots[contract::value_slot::kGetText] = any(&getTextSlot<D>);
        slots[contract::value_slot::kSetText] = any(&setTextSlot<D>);
        slots[contract::value_slot::kSetChars] = any(&setCharsSlot<D>);
        slots[contract::value_slot::kGetLong] = any(&getLongSlot<D>);
        slots[contract::value_slot::kSetLong] = any(&setLongSlot<D>);
        slots[contract::value_slot::kGetBool] = any(&getBoolSlot<D>);
        slots[contract::value_slot::kGetList] = any(&getListSlot<D>);
        slots[contract::value_slot::kSetList] = any(&setListSlot<D>);
        slots[contract::value_slot::kGetType] = any(&getTypeSlot<D>);
        slots[contract::value_slot::kNoteTextRead] = any(&noteTextReadSlot<D>);
        return slots;
    }();
    return table.data();
}

// Table number 2 selects "list" in kTableNames. A new list service needs its slot function and an
// assignment here; without the assignment, calls to it are recorded as breaches.
template <bool D>
const void* buildList() {
    static std::array<contract::AnySlot, contract::list_slot::kCount> table = [] {
        auto slots =
            unusedSlots<2, D>(std::make_integer_sequence<int, contract::list_slot::kCount>());
        slots[contract::list_slot::kNewList] = any(&newListSlot<D>);
        slots[contract::list_slot::kFreeList] = any(&freeListSlot<D>);
        slots[contract::list_slot::kListReference] = any(&listReferenceSlot<D>);
        slots[contract::list_slot::kClearList] = any(&clearListSlot<D>);
        slots[contract::list_slot::kGetCell] = any(&getCellSlot<D>);
        slots[contract::list_slot::kAddRow] = any(&addRowSlot<D>);
        slots[contract::list_slot::kColumnCount] = any(&columnCountSlot<D>);
        slots[contract::list_slot::kRowCount] = any(&rowCountSlot<D>);
        slots[contract::list_slot::kDefineColumn] = any(&defineColumnSlot<D>);
        return slots;
    }();
    return table.data();
}

// The cells the CallInfo points at; the library reads the procedure from the
// cell each time it forwards a message.
contract::DefaultProc defaultProcCell = &defaultProcSlot<false>;
// A cell of its own gives the decoy a different address. Unlike the table entries, the cells are
// typed, so the compiler does check the procedure's signature.
contract::DefaultProc decoyDefaultProcCell = &defaultProcSlot<true>;

}  // namespace

// Turns the run-time flag into the compile-time one. Only the table asked for is built, on its
// first request.
const void* generalTable(bool decoy) {
    return decoy ? buildGeneral<true>() : buildGeneral<false>();
}
const void* valueTable(bool decoy) {
    return decoy ? buildValue<true>() : buildValue<false>();
}
const void* listTable(bool decoy) {
    return decoy ? buildList<true>() : buildList<false>();
}
// Returns the address of the cell, not the procedure itself, so the caller has to dereference once
// before calling.
const void* defaultProcCellOf(bool decoy) {
    return decoy ? static_cast<const void*>(&decoyDefaultProcCell)
                 : static_cast<const void*>(&defaultProcCell);
}

}  // namespace ludra::refhost
