/*
 * Copies the host's service pointers once and turns each wrapper call into an indirect call
 * through them. captureHostServices fills the shared captured record and publishes it through
 * captureState; a wrapper then reads one slot of the table it needs and calls it. Capture is
 * therefore a precondition: before it the pointers are null and no wrapper checks them, so a
 * caller first needs true from captureHostServices or hostServicesCaptured.
 */
#include "bridge/host_calls.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace ludra {
namespace {

// Plain data, constant-initialised: nothing runs at load time, under the
// loader lock.
struct CapturedServices {
    const void* general;
    const void* defaultProcCell;
    const void* value;
    const void* list;
};

// Moves only forward, from kNotCaptured through kCapturing to kCaptured; the middle state gives
// one thread the sole right to write captured.
enum CaptureState : int { kNotCaptured = 0, kCapturing = 1, kCaptured = 2 };

CapturedServices captured{};
std::atomic<int> captureState{kNotCaptured};

// slotOf scales the slot number by 8, so kOfferString, slot 43, is read at byte 344 of the general
// table. F must be the signature declared for that slot, because nothing checks the cast.
template <typename F>
F general(int slot) {
    return slotOf<F>(captured.general, slot);
}
template <typename F>
F valueService(int slot) {
    return slotOf<F>(captured.value, slot);
}
template <typename F>
F listService(int slot) {
    return slotOf<F>(captured.list, slot);
}

}  // namespace

bool captureHostServices(const CallInfo& callInfo) {
    // The acquire pairs with the release store below, so a thread that sees kCaptured also sees
    // all four pointers.
    if (captureState.load(std::memory_order_acquire) == kCaptured) return true;
    const bool complete = callInfo.generalServices != nullptr &&
                          callInfo.defaultProcCell != nullptr &&
                          callInfo.valueServices != nullptr && callInfo.listServices != nullptr;
    if (complete) {
        int expected = kNotCaptured;
        // One thread wins this exchange and may write captured without a lock. A loser's CallInfo
        // is complete too, but it is ignored and the thread goes on to the wait loop.
        if (captureState.compare_exchange_strong(expected, kCapturing, std::memory_order_acq_rel)) {
            captured.general = callInfo.generalServices;
            captured.defaultProcCell = callInfo.defaultProcCell;
            captured.value = callInfo.valueServices;
            captured.list = callInfo.listServices;
            // Must follow the four plain writes: stored earlier, it would let another thread call
            // through a pointer that is still null.
            captureState.store(kCaptured, std::memory_order_release);
            return true;
        }
    } else if (captureState.load(std::memory_order_acquire) == kNotCaptured) {
        // An incomplete CallInfo gives false only while no capture has begun; during one it falls
        // through and waits, since the pointers being copied serve this caller as well.
        return false;
    }
    // Another thread is copying four pointers: wait the moment it takes.
    while (captureState.load(std::memory_order_acquire) != kCaptured) std::this_thread::yield();
    return true;
}

bool hostServicesCaptured() {
    return captureState.load(std::memory_order_acquire) == kCaptured;
}

namespace host {

void reportError(std::uint32_t code, const HostText& text) {
    general<GeneralSlots::ReportError>(GeneralSlots::kReportError)(code, &text);
}

std::int32_t adjustText(char32_t* characters, std::int32_t capacity, std::int32_t count) {
    return general<GeneralSlots::AdjustText>(GeneralSlots::kAdjustText)(characters, capacity,
                                                                        count);
}

void offerString(std::uint64_t wParam, const HostText& text, std::int64_t lParam) {
    general<GeneralSlots::OfferString>(GeneralSlots::kOfferString)(wParam, &text, lParam);
}

std::int64_t defaultProc(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                         std::int64_t lParam, CallInfo* callInfo) {
    // The cell holds a single pointer, so it is read like slot 0 of a table. Reading it at each
    // call lets a procedure stored after the capture take effect.
    const auto procedure = slotOf<DefaultProcedure>(captured.defaultProcCell, 0);
    if (procedure == nullptr) return 0;  // a cell the host has not filled (yet)
    return procedure(hwnd, message, wParam, lParam, callInfo);
}

HostValue newValue() {
    return valueService<ValueSlots::NewValue>(ValueSlots::kNewValue)();
}

void freeValue(HostValue value) {
    valueService<ValueSlots::FreeValue>(ValueSlots::kFreeValue)(value);
}

void getText(HostValue value, HostText& text) {
    valueService<ValueSlots::GetText>(ValueSlots::kGetText)(value, &text, 0);
}

void setText(HostValue value, const HostText& text, std::int32_t mostCharacters) {
    valueService<ValueSlots::SetText>(ValueSlots::kSetText)(value, &text, mostCharacters);
}

void setChars(HostValue value, const char32_t* characters, std::int32_t count) {
    valueService<ValueSlots::SetChars>(ValueSlots::kSetChars)(value, characters, count);
}

std::int32_t getLong(HostValue value) {
    return valueService<ValueSlots::GetLong>(ValueSlots::kGetLong)(value);
}

void setLong(HostValue value, std::int32_t number) {
    valueService<ValueSlots::SetLong>(ValueSlots::kSetLong)(value, number);
}

std::uint16_t getBool(HostValue value) {
    return valueService<ValueSlots::GetBool>(ValueSlots::kGetBool)(value, 0);
}

HostListRef getList(HostValue value) {
    return valueService<ValueSlots::GetList>(ValueSlots::kGetList)(value, 0, 0, 0);
}

void setList(HostValue value, HostListRef list, std::uint8_t flag) {
    valueService<ValueSlots::SetList>(ValueSlots::kSetList)(value, list, flag, 0);
}

void getType(HostValue value, std::int32_t& type) {
    valueService<ValueSlots::GetType>(ValueSlots::kGetType)(value, &type, 0);
}

void noteTextRead(HostValue value) {
    valueService<ValueSlots::NoteTextRead>(ValueSlots::kNoteTextRead)(value);
}

HostListHandle newList(HostListRef list) {
    return listService<ListSlots::NewList>(ListSlots::kNewList)(list);
}

void freeList(HostListHandle handle) {
    listService<ListSlots::FreeList>(ListSlots::kFreeList)(handle);
}

HostListRef listReference(HostListHandle handle) {
    return listService<ListSlots::ListReference>(ListSlots::kListReference)(handle);
}

std::int32_t clearList(HostListHandle handle) {
    return listService<ListSlots::ClearList>(ListSlots::kClearList)(handle, 1);
}

// The service receives the address of cell, so the caller's variable is what it can fill in;
// writable travels as the byte 1 or 0.
void getCell(HostListHandle handle, std::int32_t row, std::int32_t column, HostValue& cell,
             bool writable) {
    listService<ListSlots::GetCell>(ListSlots::kGetCell)(handle, row, column, &cell,
                                                         writable ? 1 : 0);
}

std::int32_t addRow(HostListHandle handle) {
    return listService<ListSlots::AddRow>(ListSlots::kAddRow)(handle, 0, 0, 0);
}

std::int32_t rowCount(HostListHandle handle) {
    return listService<ListSlots::RowCount>(ListSlots::kRowCount)(handle);
}

std::uint8_t defineColumn(HostListHandle handle, std::int32_t column, std::int32_t type,
                          std::int32_t length, const HostText& name) {
    // The literal zeros sit on either side of length, and all three are 32-bit integers, so a
    // swapped order would still compile.
    return listService<ListSlots::DefineColumn>(ListSlots::kDefineColumn)(handle, column, type, 0,
                                                                          length, 0, &name);
}

}  // namespace host
}  // namespace ludra
