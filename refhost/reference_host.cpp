// ReferenceHost: the host's face to tests and tools. The model and the
// services live in ReferenceHost::State (host_state.h).
#include "refhost/reference_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "refhost/code_scope.h"
#include "refhost/host_state.h"

namespace ludra::refhost {
namespace {

// Filled into the host-owned bytes of the CallInfo, so that a library that
// writes there is seen at once.
constexpr unsigned char kHostBytePattern = 0x5A;

// Names the one host that serves the process. The constructor fills it in and the destructor
// empties it, if it still names that host.
struct ActiveHosts {
    ReferenceHost* host = nullptr;
};

// The function-local static is built on first use, so a host constructed during static
// initialisation finds it ready.
ActiveHosts& activeHosts() {
    static ActiveHosts hosts;
    return hosts;
}

// Every message of the contract by name, for breaches and the call log.
const char* nameOfMessage(std::uint32_t message) {
    switch (message) {
        case contract::kLibraryName: return "MSG_LIBRARY_NAME";
        case contract::kConstantPrefix: return "MSG_CONSTANT_PREFIX";
        case contract::kConstants: return "MSG_CONSTANTS";
        case contract::kAnswered525: return "MSG_ANSWERED_525";
        // Two different messages share this name; the number that messageName adds in brackets
        // tells them apart in a report.
        case contract::kAnsweredOneA0000: return "MSG_ANSWERED_1";
        case contract::kCallFunction: return "MSG_CALL_FUNCTION";
        case contract::kReleaseRecords: return "MSG_RELEASE_RECORDS";
        case contract::kAnswered65536: return "MSG_ANSWERED_65536";
        case contract::kAnsweredOne310000: return "MSG_ANSWERED_1";
        case contract::kFunctions: return "MSG_FUNCTIONS";
        case contract::kOfferStrings: return "MSG_OFFER_STRINGS";
        default: return nullptr;
    }
}

}  // namespace

std::string messageName(std::uint32_t message) {
    // Tested first, since the marker is an ordinary 32-bit number and would otherwise be printed
    // as message 0xffffffff.
    if (message == kNoMessage) return "outside any message";
    // The longest number, 0xffffffff, takes ten characters and the terminator.
    char number[16];
    std::snprintf(number, sizeof number, "0x%x", message);
    if (const char* name = nameOfMessage(message)) return std::string(name) + " (" + number + ")";
    if (message < contract::kFirstLibraryMessage) return std::string("window message ") + number;
    return std::string("message ") + number;
}

namespace {

// Writes the four pointers at their contract offsets and leaves the other bytes alone, so the
// chain head survives. It serves the host's own CallInfo and the decoy alike.
void setTables(CallInfo* info, const void* general, const void* defaultProcCell, const void* value,
               const void* list) {
    contract::writeAt(info, contract::call_info::kGeneralServices, general);
    contract::writeAt(info, contract::call_info::kDefaultProcCell, defaultProcCell);
    contract::writeAt(info, contract::call_info::kValueServices, value);
    contract::writeAt(info, contract::call_info::kListServices, list);
}

}  // namespace

ReferenceHost::ReferenceHost(EntryProcedure entry) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.entry = entry;
    // The fill must come before the chain head and the tables are written, or it would overwrite
    // them.
    s.infoBytes.bytes.fill(kHostBytePattern);
    contract::setChainHead(s.info(), nullptr);
    setTables(s.info(), generalTable(false), defaultProcCellOf(false), valueTable(false),
              listTable(false));
    // A second host is only reported on stderr; it still takes over as the active one below.
    if (activeHosts().host != nullptr) {
        std::fprintf(stderr, "reference host: a second host was made while one is alive\n");
    }
    activeHosts().host = this;
    // The host and its state are registered as a pair, so both must be set and cleared together.
    activeHostState() = state_.get();
}

ReferenceHost::~ReferenceHost() {
    // A host that a later one has replaced must not unregister its successor when it goes.
    if (activeHosts().host == this) {
        activeHosts().host = nullptr;
        activeHostState() = nullptr;
    }
}

ReferenceHost* ReferenceHost::active() {
    return activeHosts().host;
}

// --- Messages ---------------------------------------------------------------

std::int64_t ReferenceHost::send(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                                 void* hwnd) {
    return sendWith(*state_->info(), message, wParam, lParam, hwnd);
}

// Runs one message from start to end: it lends the chain to a foreign CallInfo, opens the message,
// calls the entry procedure, runs the closing checks and takes the chain head back. The reply is
// the library's own, or 0 when there is no entry procedure.
std::int64_t ReferenceHost::sendWith(CallInfo& callInfo, std::uint32_t message,
                                     std::uint64_t wParam, std::int64_t lParam, void* hwnd) {
    const OutsideLibraryScope hostCode;
    State& s = *state_;
    const bool own = &callInfo == s.info();
    // A foreign CallInfo may hold an old chain head, for instance a decoy copied before parameters
    // were added, so it gets the current one for each message.
    if (!own) contract::setChainHead(&callInfo, contract::chainHead(s.info()));
    s.beginMessage(message, &callInfo);
    std::int64_t reply = 0;
    if (s.entry == nullptr) {
        s.breach("a message was sent to a host made without an entry procedure");
    } else {
        // The inner block ends this scope as soon as the entry procedure returns, before the
        // host's own checks start.
        const LibraryCodeScope libraryCode;
        reply = s.entry(hwnd, message, wParam, lParam, &callInfo);
    }
    // A failure in the checks must not cost the caller the library's reply, so it is counted in
    // hostFailures instead of being passed on.
    try {
        s.endMessage();
    } catch (...) {
        // The checks could not run to their end (the host ran out of memory).
        ++s.hostFailures;
        // endMessage may have stopped half-way, so the message is closed by hand; otherwise later
        // breaches would be booked under this one and addParam would still take snapshots.
        s.inMessage = false;
        s.message = kNoMessage;
        s.messageInfo = nullptr;
    }
    // The host follows the chain the library saw.
    if (!own) contract::setChainHead(s.info(), contract::chainHead(&callInfo));
    return reply;
}

// Always opens the message on the host's own CallInfo; only sendWith can use another one.
void ReferenceHost::beginMessage(std::uint32_t message) {
    state_->beginMessage(message, state_->info());
}
void ReferenceHost::endMessage() {
    state_->endMessage();
}
std::uint32_t ReferenceHost::currentMessage() const {
    return state_->message;
}

void ReferenceHost::primeLibrary() {
    send(contract::kAnswered525);
}

CallInfo& ReferenceHost::callInfo() {
    return *state_->info();
}

// Copies the whole block, chain head and fill pattern included, and then swaps in the decoy
// tables. Each call rebuilds the same storage, so changes made through an earlier reference are
// lost.
CallInfo& ReferenceHost::decoyCallInfo() {
    State& s = *state_;
    s.decoyBytes = s.infoBytes;
    setTables(asCallInfo(s.decoyBytes), generalTable(true), defaultProcCellOf(true),
              valueTable(true), listTable(true));
    return *asCallInfo(s.decoyBytes);
}

const void* ReferenceHost::generalServices() {
    return generalTable(false);
}
const void* ReferenceHost::valueServices() {
    return valueTable(false);
}
const void* ReferenceHost::listServices() {
    return listTable(false);
}
const void* ReferenceHost::defaultProcCell() {
    return defaultProcCellOf(false);
}

// --- Values and lists the host makes --------------------------------------

HostValue ReferenceHost::makeValue(const Cell& content) {
    ValueObject* made = state_->newValueObject(ValueOrigin::Host);
    state_->setContent(*made, content);
    return reinterpret_cast<HostValue>(made);
}

HostValue ReferenceHost::makeEmpty() {
    return makeValue(Cell{});
}
HostValue ReferenceHost::makeText(std::u32string_view text) {
    return makeValue(Cell{std::u32string(text)});
}
HostValue ReferenceHost::makeText(std::string_view utf8) {
    return makeValue(Cell{fromUtf8(utf8)});
}
HostValue ReferenceHost::makeBool(bool value) {
    return makeValue(Cell{value});
}
HostValue ReferenceHost::makeInteger(std::int32_t value) {
    return makeValue(Cell{value});
}

HostValue ReferenceHost::makeList(const ListSnapshot& content) {
    // The snapshot is copied, so the caller may change or drop its own afterwards.
    return makeValue(Cell{NestedList{std::make_shared<ListSnapshot>(content)}});
}

HostListRef ReferenceHost::newList(const ListSnapshot& content) {
    ListObject* list = state_->newListObject();
    state_->fillList(*list, content);
    state_->holdList(list);  // pinned by the host for its whole life
    return reinterpret_cast<HostListRef>(list);
}

// Unlike makeList, this shares an existing list: two values made from one reference see the same
// rows.
HostValue ReferenceHost::makeListValue(HostListRef list) {
    ValueObject* made = state_->newValueObject(ValueOrigin::Host);
    // The type is set before the lookup, so an unknown or dead list still gives a value of list
    // type, with no list in it.
    made->type = contract::kTypeList;
    ListObject* found = state_->findList(list);
    if (found != nullptr && !found->dead) {
        // The value takes a hold of its own, besides the one newList took for the host.
        state_->holdList(found);
        made->list = found;
    }
    return reinterpret_cast<HostValue>(made);
}

Cell ReferenceHost::readValue(HostValue value) const {
    const ValueObject* found = state_->findValue(value);
    return found != nullptr ? state_->contentOf(*found) : Cell{};
}

// A freed value can still be found, so its life is checked as well; without that it would go on
// reporting its old type.
std::int32_t ReferenceHost::typeOf(HostValue value) const {
    const ValueObject* found = state_->findValue(value);
    return found != nullptr && found->life == Life::Live ? found->type : kTypeEmpty;
}

ListSnapshot ReferenceHost::readList(HostListRef list) const {
    const ListObject* found = state_->findList(list);
    return found != nullptr ? state_->snapshotOf(*found) : ListSnapshot{};
}

ListSnapshot ReferenceHost::readListOf(HostValue value) const {
    return readList(listOf(value));
}

// Null stands for three cases: an unknown reference, a freed value and a live value without a
// list. Use isLive or typeOf to tell them apart.
HostListRef ReferenceHost::listOf(HostValue value) const {
    const ValueObject* found = state_->findValue(value);
    if (found == nullptr || found->life != Life::Live) return nullptr;
    return reinterpret_cast<HostListRef>(found->list);
}

// Not the opposite of isFreed: a reference the host does not know gives false from both.
bool ReferenceHost::isLive(HostValue value) const {
    const ValueObject* found = state_->findValue(value);
    return found != nullptr && found->life == Life::Live;
}

bool ReferenceHost::isFreed(HostValue value) const {
    const ValueObject* found = state_->findValue(value);
    return found != nullptr && found->life == Life::Freed;
}

std::string ReferenceHost::nameOf(HostValue value) const {
    return state_->nameOf(value);
}
std::string ReferenceHost::nameOf(HostListRef list) const {
    return state_->listName(list);
}
std::string ReferenceHost::nameOf(HostListHandle handle) const {
    return state_->handleName(handle);
}

// Freed values stay in the collection, so both origin and life are tested. A library that frees
// what it makes brings this back to 0.
int ReferenceHost::liveLibraryValues() const {
    return static_cast<int>(
        std::count_if(state_->values.begin(), state_->values.end(), [](const auto& value) {
            return value->origin == ValueOrigin::Library && value->life == Life::Live;
        }));
}

int ReferenceHost::openListHandles() const {
    return static_cast<int>(std::count_if(state_->handles.begin(), state_->handles.end(),
                                          [](const auto& handle) { return handle->open; }));
}

// --- The parameter chain ----------------------------------------------------

ParamRecord& ReferenceHost::addParam(std::uint8_t number, HostValue value, std::int32_t id) {
    State& s = *state_;
    // Each record has its own heap block, so its address, which the chain stores, stays the same
    // when hostRecords grows and when the block is moved into it.
    auto block = std::make_unique<RecordBytes>();
    ParamRecord* added = asRecord(*block);
    contract::writeAt(added, contract::record::kId, id);
    contract::writeAt(added, contract::record::kValue, value);
    contract::writeAt(added, contract::record::kNumber, number);
    CallInfo* saved = s.messageInfo;
    // The walk starts from the current message's CallInfo, which may be missing or foreign here.
    // The host's own is put in its place for the walk and restored right after.
    s.messageInfo = s.info();
    const auto existing = s.walkChain(false);
    s.messageInfo = saved;
    if (existing.empty()) {
        contract::setChainHead(s.info(), added);
    } else {
        // The last record may belong to the library, and then its next pointer is the one written.
        // The cast is needed because the walk hands out read-only pointers.
        contract::setRecordNext(const_cast<ParamRecord*>(existing.back()), added);
    }
    s.hostRecords.push_back(std::move(block));
    if (s.inMessage) {
        // Snapshots match hostRecords by position. With two records already there and a third just
        // added, the list is sized to 2 and the new snapshot lands at index 2. It is taken last,
        // when the fields are filled in.
        s.recordSnapshots.resize(s.hostRecords.size() - 1);
        s.recordSnapshots.push_back(s.hostRecords.back()->bytes);
    }
    return *added;
}

// Starts from an empty chain, so records of an earlier call are gone. For function 1000 with two
// values, record 1 carries id 1000 and record 2 carries id 0.
void ReferenceHost::setUpCall(std::int32_t functionId, const std::vector<HostValue>& params) {
    resetChain();
    if (params.empty()) {
        addParam(0, nullptr, functionId);
        return;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        // Numbers start at 1 because 0 marks the result record or the placeholder above. They are
        // one byte wide, so 255 is the highest.
        addParam(static_cast<std::uint8_t>(i + 1), params[i], i == 0 ? functionId : 0);
    }
}

// The head is cleared before the blocks are destroyed, so the chain never points at released
// memory. Library records are only unlinked here, not freed, and references from addParam are
// invalid afterwards.
void ReferenceHost::resetChain() {
    contract::setChainHead(state_->info(), nullptr);
    state_->hostRecords.clear();
    state_->recordSnapshots.clear();
}

// Lends the host's own CallInfo to the walk in the same way as addParam, so it can be used inside
// and outside a message. The pointers are good only as long as the records they name.
std::vector<const ParamRecord*> ReferenceHost::chain() const {
    CallInfo* saved = state_->messageInfo;
    state_->messageInfo = state_->info();
    auto records = state_->walkChain(false);
    state_->messageInfo = saved;
    return records;
}

// Searches the host's own blocks in the order they were added, not the chain. A library record
// with the same number is never returned, and a host record is found even if the chain has lost
// it.
const ParamRecord* ReferenceHost::hostParam(std::uint8_t number) const {
    for (const auto& block : state_->hostRecords) {
        const ParamRecord* record = asRecord(*block);
        if (contract::recordNumber(record) == number) return record;
    }
    return nullptr;
}

const ParamRecord* ReferenceHost::resultRecord() const {
    for (const ParamRecord* record : chain()) {
        // Needed because a call without parameters puts a host record numbered 0 in the chain,
        // which must not pass for the result.
        if (state_->isHostRecord(record)) continue;
        if (contract::recordNumber(record) == 0 &&
            (contract::recordState(record) & contract::record::kStateMadeByLibrary)) {
            return record;
        }
    }
    return nullptr;
}

// Reads through the record's value each time, so it must be called before the library releases its
// records. Without a result record it gives an empty cell, just as for a result that is empty.
Cell ReferenceHost::resultValue() const {
    const ParamRecord* record = resultRecord();
    return record != nullptr ? readValue(contract::recordValue(record)) : Cell{};
}

std::int32_t ReferenceHost::resultType() const {
    const ParamRecord* record = resultRecord();
    return record != nullptr ? typeOf(contract::recordValue(record)) : kTypeEmpty;
}

// A number without a host record counts as unchanged.
bool ReferenceHost::paramChanged(std::uint8_t number) const {
    const ParamRecord* record = hostParam(number);
    return record != nullptr &&
           (contract::recordState(record) & contract::record::kStateChanged) != 0;
}

// --- What the host saw ------------------------------------------------------

const std::vector<Breach>& ReferenceHost::breaches() const {
    return state_->breaches;
}

std::string ReferenceHost::describeBreaches() const {
    std::string out;
    for (const Breach& breach : state_->breaches) {
        out += messageName(breach.message) + ": " + breach.description + "\n";
    }
    return out;
}

void ReferenceHost::clearBreaches() {
    state_->breaches.clear();
}

const std::vector<ServiceCall>& ReferenceHost::calls() const {
    return state_->calls;
}

std::vector<std::string> ReferenceHost::callTexts() const {
    std::vector<std::string> out;
    for (const ServiceCall& call : state_->calls) out.push_back(call.text());
    return out;
}

// Joins the calls in the order they were made, for example "NewValue -> v1, FreeValue v1". No
// separator is written before the first call or after the last.
std::string ReferenceHost::callSequence(std::string_view separator) const {
    std::string out;
    for (const ServiceCall& call : state_->calls) {
        if (!out.empty()) out += separator;
        out += call.text();
    }
    return out;
}

// Returns copies, which stay usable after clearCalls. The name must match exactly.
std::vector<ServiceCall> ReferenceHost::callsTo(std::string_view service) const {
    std::vector<ServiceCall> out;
    for (const ServiceCall& call : state_->calls) {
        if (call.service == service) out.push_back(call);
    }
    return out;
}

// Comes from separate counters, not from the log, so clearCalls does not reset it. To count one
// stretch of work, take the difference of two readings.
std::int64_t ReferenceHost::callCount(std::string_view service) const {
    const auto found = state_->callCounts.find(service);
    return found == state_->callCounts.end() ? 0 : found->second;
}

void ReferenceHost::clearCalls() {
    state_->calls.clear();
}

const std::vector<ErrorReport>& ReferenceHost::errorReports() const {
    return state_->errorReports;
}
const std::vector<OfferedString>& ReferenceHost::offeredStrings() const {
    return state_->offeredStrings;
}
const std::vector<DefaultProcCall>& ReferenceHost::defaultProcCalls() const {
    return state_->defaultProcCalls;
}

// Leaves the breaches and the call log alone; those have their own clear functions.
void ReferenceHost::clearReports() {
    state_->errorReports.clear();
    state_->offeredStrings.clear();
    state_->defaultProcCalls.clear();
}

// --- Behaviour --------------------------------------------------------------

void ReferenceHost::setDefaultProcResult(std::int64_t result) {
    state_->defaultProcResult = result;
}

void ReferenceHost::setAdjustText(
    std::function<std::int32_t(char32_t*, std::int32_t, std::int32_t)> adjust) {
    state_->adjustText = std::move(adjust);
}

void ReferenceHost::setFault(Fault fault, std::int64_t answer, FaultWhen when) {
    // The enum value is the index into the settings. The whole setting is replaced, so its counts
    // start again at zero: after FaultWhen::onlyCall(3), the third call from now is hit, however
    // many came before.
    state_->faults[static_cast<std::size_t>(fault)] = FaultSetting{true, answer, when, 0, 0};
}

void ReferenceHost::clearFault(Fault fault) {
    // Only the switch is turned off, so faultHits can still tell how often the fault struck.
    state_->faults[static_cast<std::size_t>(fault)].on = false;
}

void ReferenceHost::clearFaults() {
    for (auto& setting : state_->faults) setting.on = false;
}

std::int64_t ReferenceHost::faultHits(Fault fault) const {
    return state_->faults[static_cast<std::size_t>(fault)].hits;
}

int ReferenceHost::hostFailures() const {
    return state_->hostFailures;
}

// Takes the same path as the host's own findings, so the breach is listed under the current
// message, or under kNoMessage between messages.
void ReferenceHost::recordBreach(std::string description) {
    state_->breach(std::move(description));
}

}  // namespace ludra::refhost
