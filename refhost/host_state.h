// The reference host's model: values, lists, list handles, the parameter
// chain it built, and everything it saw. Internal to refhost/.
//
// Objects are never deleted while the host lives: a freed value or a released
// handle stays in its arena marked as such, so a later use of its reference
// is recognised (and reported) instead of reaching freed memory. References
// handed to the library are the objects' addresses; every service looks a
// reference up in the index before touching it, so an unknown one is
// reported, never dereferenced.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "refhost/reference_host.h"

namespace ludra::refhost {

struct ListObject;

enum class ValueOrigin { Host, Library, ListCell };

enum class Life {
    Live,
    Freed,    // freed by FreeValue
    Dropped,  // a cell whose row was cleared or whose list died
};

struct ValueObject {
    ValueOrigin origin = ValueOrigin::Host;
    int serial = 0;                // the number in its name (h3, v3, c3)
    std::uint32_t madeDuring = 0;  // message during which it was made
    Life life = Life::Live;
    bool leakReported = false;
    bool readOnlyCell = false;  // a cell last bound without the writable flag

    std::int32_t type = kTypeEmpty;
    std::u32string text;
    bool boolean = false;
    std::int32_t integer = 0;
    ListObject* list = nullptr;  // for type 29; counted in list->references
};

struct ListObject {
    int serial = 0;
    int references = 0;  // values and open handles holding it, and host pins
    bool dead = false;
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<ValueObject*>> rows;  // null: a cell never bound
};

struct HandleObject {
    int serial = 0;
    ListObject* list = nullptr;
    std::uint32_t madeDuring = 0;
    bool open = true;
    bool leakReported = false;
};

struct FaultSetting {
    bool on = false;
    std::int64_t answer = 0;
    FaultWhen when;
    std::int64_t calls = 0;  // calls of the service since the fault was set
    std::int64_t hits = 0;
};

constexpr int kFaultCount = static_cast<int>(Fault::RowCountAnswer) + 1;

// Guard for walking a chain the library may have broken.
constexpr int kMostChainRecords = 100000;

// A record or a CallInfo as the host holds it: bytes, read and written at the
// offsets of host_contract.h.
template <std::size_t Size>
struct alignas(8) Bytes {
    std::array<unsigned char, Size> bytes{};
};
using CallInfoBytes = Bytes<contract::call_info::kSize>;
using RecordBytes = Bytes<contract::record::kSize>;

template <std::size_t Size>
CallInfo* asCallInfo(Bytes<Size>& block) {
    return reinterpret_cast<CallInfo*>(block.bytes.data());
}
inline ParamRecord* asRecord(RecordBytes& block) {
    return reinterpret_cast<ParamRecord*>(block.bytes.data());
}
inline const ParamRecord* asRecord(const RecordBytes& block) {
    return reinterpret_cast<const ParamRecord*>(block.bytes.data());
}

struct ReferenceHost::State {
    EntryProcedure entry = nullptr;
    CallInfoBytes infoBytes;
    CallInfoBytes decoyBytes;
    CallInfo* info() { return asCallInfo(infoBytes); }
    CallInfo* messageInfo = nullptr;  // the CallInfo of the message being handled
    std::uint32_t message = kNoMessage;
    bool inMessage = false;

    // Arenas and indexes (the index answers "did the host make this?").
    std::vector<std::unique_ptr<ValueObject>> values;
    std::vector<std::unique_ptr<ListObject>> lists;
    std::vector<std::unique_ptr<HandleObject>> handles;
    std::unordered_map<const void*, ValueObject*> valueIndex;
    std::unordered_map<const void*, ListObject*> listIndex;
    std::unordered_map<const void*, HandleObject*> handleIndex;
    int hostSerial = 0, librarySerial = 0, cellSerial = 0;
    // What the end-of-message checks still have to watch, in the order it
    // was made: library values that are live and not yet reported, handles
    // that are open and not yet reported. Once settled, an object never needs
    // looking at again, so the checks drop it; scanning the whole arenas
    // instead would make every message cost as much as all before it.
    std::vector<ValueObject*> watchedLibraryValues;
    std::vector<HandleObject*> watchedHandles;

    // Host records of the chain, in the order the host linked them, with a
    // copy of each record's bytes taken when the message began.
    std::vector<std::unique_ptr<RecordBytes>> hostRecords;
    std::vector<std::array<unsigned char, contract::record::kSize>> recordSnapshots;
    std::array<unsigned char, contract::call_info::kSize> infoSnapshot{};
    // Values of result records seen at the end of a message: the release
    // message must free them.
    std::set<ValueObject*> awaitingRelease;

    std::vector<Breach> breaches;
    std::vector<ServiceCall> calls;
    std::map<std::string, std::int64_t, std::less<>> callCounts;
    std::vector<ErrorReport> errorReports;
    std::vector<OfferedString> offeredStrings;
    std::vector<DefaultProcCall> defaultProcCalls;

    std::int64_t defaultProcResult = 0;
    std::function<std::int32_t(char32_t*, std::int32_t, std::int32_t)> adjustText;
    std::array<FaultSetting, kFaultCount> faults{};
    bool nullValueGiven = false;  // NewValue has answered null at least once
    int hostFailures = 0;         // services that failed inside the host (out of memory)

    // --- bookkeeping (host_model.cpp) -----------------------------------
    ValueObject* newValueObject(ValueOrigin origin);
    ListObject* newListObject();
    HandleObject* newHandleObject(ListObject* list);
    void holdList(ListObject* list);
    void releaseList(ListObject* list);
    void dropCell(ValueObject* cell);
    void setContent(ValueObject& value, const Cell& content);
    void fillList(ListObject& list, const ListSnapshot& content);
    Cell contentOf(const ValueObject& value) const;
    ListSnapshot snapshotOf(const ListObject& list) const;
    ValueObject* findValue(const void* reference) const;
    ListObject* findList(const void* reference) const;
    HandleObject* findHandle(const void* reference) const;
    void ensureColumns(ListObject& list, std::size_t count);
    ValueObject* cellAt(ListObject& list, std::size_t row, std::size_t column);

    std::string nameOf(const void* value) const;
    std::string listName(const void* list) const;
    std::string handleName(const void* handle) const;
    std::string describeValue(const ValueObject& value) const;

    void breach(std::string description) noexcept;
    void log(const char* service, std::vector<std::string> args, std::string result = {}) noexcept;
    bool faultHits(Fault fault);  // counts the call; true when the fault hits now

    // --- service checks (host_services.cpp) ------------------------------
    ValueObject* useValue(HostValue value, const char* service);
    ListObject* useListRef(HostListRef list, const char* service);
    HandleObject* useHandle(HostListHandle handle, const char* service);
    // Checks a text given to the host; returns the characters it may read
    // (0..capacity), or -1 when there is no text to read at all.
    std::int32_t checkText(const HostText* text, const char* service);
    void checkConstant(std::int64_t got, std::int64_t expected, const char* service,
                       const char* what);
    void writeCheck(ValueObject& value, const char* service);

    // --- the services themselves (host_services.cpp) ----------------------
    void ReportError(std::uint32_t code, const HostText* text);
    std::int32_t AdjustText(char32_t* characters, std::int32_t capacity, std::int32_t count);
    void OfferString(std::uint64_t wParam, const HostText* text, std::int64_t lParam);
    std::int64_t DefaultProc(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                             std::int64_t lParam, CallInfo* callInfo);

    HostValue NewValue();
    void FreeValue(HostValue value);
    void GetText(HostValue value, HostText* text, std::int32_t zero);
    void SetText(HostValue value, const HostText* text, std::int32_t mostCharacters);
    void SetChars(HostValue value, const char32_t* characters, std::int32_t count);
    std::int32_t GetLong(HostValue value);
    void SetLong(HostValue value, std::int32_t number);
    std::uint16_t GetBool(HostValue value, std::int32_t zero);
    HostListRef GetList(HostValue value, std::int32_t a, std::int32_t b, std::int32_t c);
    void SetList(HostValue value, HostListRef list, std::uint8_t flag, std::int32_t zero);
    void GetType(HostValue value, std::int32_t* type, std::int32_t zero);
    void NoteTextRead(HostValue value);

    HostListHandle NewList(HostListRef list);
    void FreeList(HostListHandle handle);
    HostListRef ListReference(HostListHandle handle);
    std::int32_t ClearList(HostListHandle handle, std::int32_t one);
    void GetCell(HostListHandle handle, std::int32_t row, std::int32_t column, HostValue* cell,
                 std::uint8_t writable);
    std::int32_t AddRow(HostListHandle handle, std::int32_t a, std::int32_t b, std::int32_t c);
    std::int32_t ColumnCount(HostListHandle handle);
    std::int32_t RowCount(HostListHandle handle);
    std::uint8_t DefineColumn(HostListHandle handle, std::int32_t column, std::int32_t type,
                              std::int32_t zero1, std::int32_t length, std::int32_t zero2,
                              const HostText* name);

    // --- messages and their checks (contract_checks.cpp) -----------------
    void beginMessage(std::uint32_t message, CallInfo* callInfo);
    // Runs the checks below, each a breach when it fails, and ends the message.
    void endMessage();

    // The library's records found in the chain at the end of a message.
    struct LibraryRecords {
        std::size_t count = 0;
        std::set<ValueObject*> carried;  // the live values they carry
    };
    void checkCallInfoUnchanged();
    void checkHostRecordsLinkedInOrder(const std::vector<const ParamRecord*>& records);
    void checkHostRecordsUnchanged();
    LibraryRecords checkLibraryRecords(const std::vector<const ParamRecord*>& records);
    void checkReleaseFreedEveryResult(const LibraryRecords& library);
    void checkLibraryValuesFreedOrCarried(const std::set<ValueObject*>& carried);
    void checkListHandlesClosed();
    std::uint8_t hostRecordNumber(std::size_t index) const;  // the number it had at the start
    // The chain as it stands, cut at a cycle or at kMostChainRecords.
    std::vector<const ParamRecord*> walkChain(bool reportFaults);
    bool isHostRecord(const ParamRecord* record) const;
};

// Text helpers shared by the services and the printers (host_text_util.cpp).
std::u32string readHostText(const HostText& text, std::int32_t count);
std::string quoted(std::u32string_view text);

}  // namespace ludra::refhost

namespace ludra::refhost {

// The state of the active host, or null; the service tables forward to it.
ReferenceHost::State*& activeHostState();

// The process-wide service tables and DefaultProc cell (service_tables.cpp).
// The decoy set forwards the same way but records every call as a breach.
const void* generalTable(bool decoy);
const void* valueTable(bool decoy);
const void* listTable(bool decoy);
const void* defaultProcCellOf(bool decoy);

}  // namespace ludra::refhost
