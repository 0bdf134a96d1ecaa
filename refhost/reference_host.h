// The reference host: plays the host application's side of the boundary for
// the tests and for the ludra-host command.
//
// It keeps values, lists and list handles of its own, builds the CallInfo and
// the parameter chain for each message, and serves the library through
// service tables laid out by its own copy of the contract (host_contract.h,
// never the library's headers). On every call it checks that the library
// keeps its side of the contract (frees only what it made, never touches a
// freed value or a released handle, leaves host records alone, hands back
// well-formed texts, ...) and records every breach with the message during
// which it happened. Fault modes make chosen services fail, always or on a
// chosen call only.
//
// The library captures the service table pointers from the first CallInfo it
// ever sees, once per process. The tables and the DefaultProc cell are
// therefore process-wide, and forward every call to the active ReferenceHost:
// the most recently constructed one that is still alive. Only one host may be
// alive at a time.
//
// Typical test:
//
//     ReferenceHost host(&LudraProc);
//     EXPECT_EQ(host.call(1000, {host.makeInteger(255)}).result, Cell{U"ff"});
//     EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
//
// call() is the whole exchange of one function call; tests of single
// messages build the chain with addParam and use send() themselves.
//
// Companions: host_contract.h is the host's own copy of the binary contract;
// the native tests' plugin_calls.h calls the tables as a plug-in would (tests
// of the host). Reading the catalogue, calls from typed words and the
// printing of lists belong to the ludra-host command (tools/ludra-host).
//
// Host-made references are named in the call log as h1, h2, ... (values the
// host made), v1, v2, ... (values the library made with NewValue), c1, c2, ...
// (cell values), L1, L2, ... (lists) and H1, H2, ... (list handles); "null"
// for a null reference and "?" for one the host never made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "refhost/host_contract.h"

namespace ludra::refhost {

// The signature of LudraProc (natively &LudraProc; on Windows the address
// GetProcAddress gives for a loaded LUDRA.dll).
using EntryProcedure = std::int64_t (*)(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                                        std::int64_t lParam, CallInfo* callInfo);

// The message recorded for breaches found outside any message.
constexpr std::uint32_t kNoMessage = 0xFFFFFFFFu;

// A message as breaches name it: "MSG_CALL_FUNCTION (0xc0000)" for every
// message of the contract, "window message 0x9000" below 0x10000,
// "message 0x123456" for any other, "outside any message" for kNoMessage.
std::string messageName(std::uint32_t message);

// Type code of a value that holds nothing yet.
constexpr std::int32_t kTypeEmpty = 0;

// ---------------------------------------------------------------------------
// Snapshots of host data, for reading results back and for building inputs.

struct ListSnapshot;

// A list held by a cell or a value; compares by content.
struct NestedList {
    std::shared_ptr<const ListSnapshot> list;  // null: the value holds no list
    bool operator==(const NestedList& other) const;
};

// The content of a value or cell by its type: empty (0), text (21),
// boolean (22), integer (26), list (29).
using Cell = std::variant<std::monostate, std::u32string, bool, std::int32_t, NestedList>;

struct ColumnInfo {
    std::int32_t type = kTypeEmpty;  // kTypeEmpty for a column added untyped
    std::int32_t length = 0;
    std::u32string name;
    bool operator==(const ColumnInfo&) const = default;
};

struct ListSnapshot {
    std::vector<ColumnInfo> columns;      // column k at index k - 1
    std::vector<std::vector<Cell>> rows;  // row r at index r - 1; each row has one cell per column
    bool operator==(const ListSnapshot&) const = default;
};

// Text conversions for tests and printing (invalid input becomes U+FFFD).
std::u32string fromUtf8(std::string_view text);
std::string toUtf8(std::u32string_view text);

// A printable form: "" for empty, the text as UTF-8, "true"/"false", the
// integer in decimal, "<list R x C>" for a list.
std::string printCell(const Cell& cell);

// A cell from UTF-8 text (convenience for expectations and list specs).
inline Cell textCell(std::string_view utf8) {
    return Cell{fromUtf8(utf8)};
}

// ---------------------------------------------------------------------------
// What the host saw.

struct Breach {
    std::uint32_t message;  // the message during which it happened, or kNoMessage
    std::string description;
};

// One service call as the library made it. `args` and `result` are printable
// forms ("v1", "\"abc\"", "255"); text() joins them as
// "SetText v1 \"ff\" 80" or "NewValue -> v1". Arguments that are always the
// same constant (the zeros, ClearList's 1) are checked, not logged. The forms:
//   NewValue -> v1            FreeValue v1             GetType h1 -> 26
//   GetText h1 80 -> "ff"     SetText v1 "ff" 80       SetChars v1 "Ludra" 5
//   GetLong h1 -> 255         SetLong v1 0             GetBool h2 -> 2
//   GetList h1 -> L1          SetList v1 L2 1          NoteTextRead h1
//   NewList null -> H1        NewList L1 -> H2         FreeList H1
//   ListReference H1 -> L1    ClearList H1 -> 1        AddRow H1 -> 1
//   GetCell H1 1 2 1 -> c1    (row, column, writable; "none" when no cell)
//   ColumnCount H1 -> 6       RowCount H1 -> 0
//   DefineColumn H1 1 21 255 "szExeFile" -> 1      (column, type, length, name)
//   ReportError 5 "OpenProcess/ Access denied.\r\n"
//   AdjustText "Ludra" 255 5 -> 5                   (characters, capacity, count)
//   OfferString 7 "Ludra" 9                         (wParam, text, lParam)
//   DefaultProc 0x9000 1 2 -> 0                     (message, wParam, lParam)
struct ServiceCall {
    std::string service;
    std::vector<std::string> args;
    std::string result;  // empty for a service with no answer
    std::string text() const;
};

struct ErrorReport {
    std::uint32_t code;
    std::u32string text;
};

struct OfferedString {
    std::uint64_t wParam;
    std::u32string text;
    std::int64_t lParam;
};

struct DefaultProcCall {
    void* hwnd;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
    CallInfo* callInfo;
};

// ---------------------------------------------------------------------------
// Fault modes.

enum class Fault {
    NewValueGivesNull,      // NewValue returns no value
    NewListGivesNull,       // NewList returns no handle
    GetCellGivesNone,       // GetCell writes no reference
    GetListGivesNull,       // GetList returns no list
    AdjustTextAnswer,       // AdjustText returns `answer` (characters untouched)
    GetTextLength,          // GetText sets length to `answer` (any number; at most
                            // min(answer, capacity) characters are written)
    ClearListDropsColumns,  // ClearList also drops the column definitions
    ColumnCountAnswer,      // ColumnCount returns `answer`
    GetBoolAnswer,          // GetBool returns `answer` (a host may answer other than 0 or 2)
    AddRowRefused,          // AddRow adds no row and returns -1
    DefineColumnFails,      // DefineColumn defines nothing and returns 0
    SetTextDropped,         // SetText stores nothing
    SetCharsDropped,        // SetChars stores nothing
    SetLongDropped,         // SetLong stores nothing
    RowCountAnswer,         // RowCount returns `answer`
};

// Which calls of the service a fault hits, counted from 1 since setFault.
struct FaultWhen {
    std::int64_t firstCall = 1;
    std::int64_t callCount = -1;  // -1: every call from firstCall on

    static FaultWhen always() { return {}; }
    static FaultWhen onlyCall(std::int64_t n) { return {n, 1}; }
    static FaultWhen fromCall(std::int64_t n) { return {n, -1}; }
};

// What one function call gave, as call() reads it before the release.
struct CallResult {
    std::int64_t reply = 0;     // 1 when the library knew the function
    Cell result;                // the result record's value; empty when none
    bool paramChanged = false;  // parameter 1 marked as changed
    bool operator==(const CallResult&) const = default;
};

// "reply 1, result ff, parameter 1 changed", for failure messages.
std::string describe(const CallResult& call);

// ---------------------------------------------------------------------------

class ReferenceHost {
public:
    // Makes this host the active one. `entry` may be null for tests that
    // drive the services directly and never send a message.
    explicit ReferenceHost(EntryProcedure entry = nullptr);
    ~ReferenceHost();
    ReferenceHost(const ReferenceHost&) = delete;
    ReferenceHost& operator=(const ReferenceHost&) = delete;

    // The host currently serving the tables, or null.
    static ReferenceHost* active();

    // --- Messages ---------------------------------------------------------

    // beginMessage, the entry procedure with the host's CallInfo, endMessage.
    std::int64_t send(std::uint32_t message, std::uint64_t wParam = 0, std::int64_t lParam = 0,
                      void* hwnd = nullptr);
    // The same with another CallInfo, e.g. one of decoyCallInfo(); the
    // end-of-message checks still watch the host's own chain.
    std::int64_t sendWith(CallInfo& callInfo, std::uint32_t message, std::uint64_t wParam = 0,
                          std::int64_t lParam = 0, void* hwnd = nullptr);

    // For tests that call library code (or the services) directly: set the
    // current message and snapshot the host records; endMessage runs the
    // end-of-message checks. send() does both around the entry procedure.
    void beginMessage(std::uint32_t message);
    void endMessage();
    std::uint32_t currentMessage() const;

    // Sends one message that touches nothing (0x90000) so that the library
    // captures the tables; glue tests call it before calling library code.
    void primeLibrary();

    // The host's CallInfo: chain head and the process-wide tables.
    CallInfo& callInfo();
    // A CallInfo with the same chain head but different (decoy) tables and
    // cell. A call through them forwards as usual but records a breach: the
    // library must keep using the tables of the first CallInfo. The host
    // keeps it (one per host); copy it to change it.
    CallInfo& decoyCallInfo();

    // The process-wide tables (what callInfo() points at), for tests that
    // drive the services themselves through slotOf<>.
    static const void* generalServices();
    static const void* valueServices();
    static const void* listServices();
    static const void* defaultProcCell();

    // --- Values and lists the host makes ----------------------------------

    HostValue makeEmpty();
    HostValue makeText(std::u32string_view text);
    HostValue makeText(std::string_view utf8);
    HostValue makeText(const char* utf8) { return makeText(std::string_view(utf8)); }
    HostValue makeBool(bool value);
    HostValue makeInteger(std::int32_t value);
    HostValue makeValue(const Cell& content);
    // A value holding a new list with these columns and rows (cells by type).
    HostValue makeList(const ListSnapshot& content = {});
    // A new list, held by no value yet (it lives as long as the host).
    HostListRef newList(const ListSnapshot& content = {});
    HostValue makeListValue(HostListRef list);

    // Reading back (no service call is logged, nothing is checked).
    // Unknown or freed references read as empty.
    Cell readValue(HostValue value) const;
    std::int32_t typeOf(HostValue value) const;
    ListSnapshot readList(HostListRef list) const;
    ListSnapshot readListOf(HostValue value) const;  // the list the value holds
    HostListRef listOf(HostValue value) const;
    bool isLive(HostValue value) const;  // made by the host, not freed
    bool isFreed(HostValue value) const;
    std::string nameOf(HostValue value) const;        // "v1", "h2", "c3", "null", "?"
    std::string nameOf(HostListRef list) const;       // "L1"
    std::string nameOf(HostListHandle handle) const;  // "H1"

    // Counts of what the library still holds.
    int liveLibraryValues() const;  // made by NewValue, not freed
    int openListHandles() const;

    // --- The parameter chain ----------------------------------------------

    // Appends a host record at the end of the chain (after any library
    // records). `value` may be null; numbers may repeat or leave gaps.
    ParamRecord& addParam(std::uint8_t number, HostValue value, std::int32_t id = 0);
    // Sets up a call of `functionId` with parameters numbered 1.. in order.
    // With no parameters the id travels in a host record numbered 0 with a
    // null value, which counts as no parameter.
    void setUpCall(std::int32_t functionId, const std::vector<HostValue>& params);
    // Forgets the host records and empties the chain (between calls, after
    // MSG_RELEASE_RECORDS).
    void resetChain();
    // One call of a function as a host makes it: setUpCall on an empty
    // chain, MSG_CALL_FUNCTION, the result and parameter 1's mark read, then
    // MSG_RELEASE_RECORDS. The host records stay in the chain, so lists
    // passed in can be read back and paramChanged() still answers.
    CallResult call(std::int32_t functionId, const std::vector<HostValue>& params);

    // The chain in order, host and library records alike.
    std::vector<const ParamRecord*> chain() const;
    // The first host record with this number, or null.
    const ParamRecord* hostParam(std::uint8_t number) const;
    // The first library-made record (state bit 0x40) with number 0, or null.
    const ParamRecord* resultRecord() const;
    // The result's value (empty when there is none) and its type.
    Cell resultValue() const;
    std::int32_t resultType() const;
    // True when the host record with this number has state bit 0x04.
    bool paramChanged(std::uint8_t number) const;

    // --- What the host saw ------------------------------------------------

    const std::vector<Breach>& breaches() const;
    std::string describeBreaches() const;  // one breach a line, with its message
    void clearBreaches();

    const std::vector<ServiceCall>& calls() const;
    std::vector<std::string> callTexts() const;  // ServiceCall::text() each
    std::string callSequence(std::string_view separator = ", ") const;
    std::vector<ServiceCall> callsTo(std::string_view service) const;
    std::int64_t callCount(std::string_view service) const;  // since construction
    void clearCalls();

    const std::vector<ErrorReport>& errorReports() const;
    const std::vector<OfferedString>& offeredStrings() const;
    const std::vector<DefaultProcCall>& defaultProcCalls() const;
    void clearReports();  // error reports, offered strings, DefaultProc calls

    // --- Behaviour --------------------------------------------------------

    void setDefaultProcResult(std::int64_t result);
    // Replaces AdjustText's behaviour (the characters may be changed in
    // place); the fault mode AdjustTextAnswer still wins when it hits.
    void setAdjustText(
        std::function<std::int32_t(char32_t* characters, std::int32_t capacity, std::int32_t count)>
            adjust);

    void setFault(Fault fault, std::int64_t answer = 0, FaultWhen when = FaultWhen::always());
    void clearFault(Fault fault);
    void clearFaults();
    // How many times the fault has hit since it was set.
    std::int64_t faultHits(Fault fault) const;

    // Services (and end-of-message checks) that failed inside the host itself,
    // which happens only when the host runs out of memory: a failing service
    // gives its fallback answer (NewValue null, GetCell none, ...) and never
    // throws into the library.
    int hostFailures() const;

    // Records a breach during the current message (used by the checks; open
    // to callers that check more).
    void recordBreach(std::string description);

    struct State;  // the host's model, defined in the implementation

private:
    std::unique_ptr<State> state_;
};

}  // namespace ludra::refhost
