// Whole messages through the reference host with its contract checks on:
// arbitrary sequences of messages with arbitrary parameter chains (function
// ids, numbers with gaps and repeats, every value type, null references,
// lists with and without rows), over a small fake machine, with host
// services and Windows calls failing where the input says. Any breach the
// host records, anything of the library's left once the host released the
// records, a handle left open, or a wrong fixed reply aborts.
//
// The input is read front to back, a byte at a time, so that seeds can be
// written by hand (fuzz/corpus/messages/):
//   machine:  process count, each process (id, name, parent, traits,
//             modules), thread count and threads, service count and
//             services, workstation and manager traits;
//   faults:   Windows call failures, host fault modes, changed strings;
//   messages: up to 12, each a control byte, the message, its arguments and
//             the records chained for it.
// Bytes missing at the end read as 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bridge/entry_procedure.h"
#include "bridge/messages.h"
#include "bridge/module_handle.h"
#include "bridge/script_functions.h"
#include "fakewin/fake_machine.h"
#include "fakewin/machine/fake_workstation.h"
#include "fakewin/fake_module.h"
#include "fakewin/services/fake_services.h"
#include "fakewin/fault_points.h"
#include "refhost/reference_host.h"
#include "tests/shared/known_functions.h"

namespace {

using ludra::HostValue;
using ludra::refhost::Cell;
using ludra::refhost::ColumnInfo;
using ludra::refhost::Fault;
using ludra::refhost::FaultWhen;
using ludra::refhost::ListSnapshot;
using ludra::refhost::ReferenceHost;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= std::uint32_t{byte()} << (8 * i);
        return value;
    }
    // One of `count` choices.
    std::uint32_t pick(std::uint32_t count) { return byte() % count; }

    // UTF-16 text: a length byte (250 and up: a long text), then a byte per
    // unit: ASCII as itself, 0x80-0xEF one of the awkward units, above that
    // the two bytes that follow.
    std::u16string units() {
        std::size_t length = byte();
        if (length >= 250) length = 250 + std::size_t(byte()) * 2;
        std::u16string text;
        for (std::size_t i = 0; i < length && !empty(); ++i) text.push_back(unit());
        return text;
    }

    // Host text: the same, with code points the host may hold (beyond U+10FFFF too).
    std::u32string codePoints() {
        static constexpr char32_t kAwkward[] = {0x0,      0xE9,     0x4E2D,     0xD800,    0xDBFF,
                                                0xDC00,   0xDFFF,   0xFEFF,     0xFFFF,    0x1F600,
                                                0x10FFFF, 0x110000, 0x7FFFFFFF, 0xFFFFFFFF};
        std::size_t length = byte();
        if (length >= 250) length = 250 + std::size_t(byte());
        std::u32string text;
        for (std::size_t i = 0; i < length && !empty(); ++i) {
            const std::uint8_t b = byte();
            text.push_back(b < 0x80 ? char32_t{b} : kAwkward[b % std::size(kAwkward)]);
        }
        return text;
    }

private:
    char16_t unit() {
        static constexpr char16_t kAwkward[] = {0x0,    0xE9,   0x4E2D, 0xD800, 0xDBFF, 0xDC00,
                                                0xDFFF, 0xD83D, 0xDE00, 0xFEFF, 0xFFFF};
        const std::uint8_t b = byte();
        if (b < 0x80) return b;
        if (b < 0xF0) return kAwkward[b % std::size(kAwkward)];
        return static_cast<char16_t>(byte() | (byte() << 8));
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "messages_fuzz: %s\n", what.c_str());
    std::abort();
}

// --- The machine -------------------------------------------------------------

constexpr DWORD kCurrentProcess = 4000;

DWORD processId(Input& in) {
    static constexpr DWORD kIds[] = {0, 4, kCurrentProcess, 5000, 6000, 0xFFFFFFFF};
    const std::uint8_t b = in.byte();
    return b < 0xF0 ? kIds[b % std::size(kIds)] : in.word();
}

DWORD windowsError(Input& in) {
    static constexpr DWORD kErrors[] = {5, 6, 8, 18, 24, 87, 122, 299, 998, 0, 0x20001234};
    return kErrors[in.pick(std::size(kErrors))];
}

void describeProcesses(Input& in) {
    fakewin::machine().currentProcessId = kCurrentProcess;
    for (std::uint32_t n = in.pick(5); n > 0; --n) {
        const DWORD id = processId(in);
        fakewin::FakeProcess& process = fakewin::addProcess(id, in.units(), processId(in));
        const std::uint8_t traits = in.byte();
        if (traits & 0x01) process.access.openError = windowsError(in);
        if (traits & 0x02) process.access.grantable = 0;
        if (traits & 0x04) process.answers.priorityClass = 0;
        if (traits & 0x08) process.moduleSnapshot.error = windowsError(in);
        if (traits & 0x10) process.moduleSnapshot.badLengthFailures = static_cast<int>(in.pick(8));
        if (traits & 0x20) process.threadCount = in.byte();
        if (traits & 0x40) process.priClassBase = static_cast<LONG>(in.word());
        for (std::uint32_t m = in.pick(4); m > 0; --m) {
            std::u16string name = in.units();
            process.modules.push_back({std::move(name), in.units()});
        }
    }
    for (std::uint32_t n = in.pick(7); n > 0; --n) {
        const DWORD owner = processId(in);
        fakewin::addThread(owner, in.byte(),
                           static_cast<LONG>(static_cast<std::int8_t>(in.byte())));
    }
}

void describeServices(Input& in) {
    fakewin::ServiceManager& manager = fakewin::serviceManager();
    static constexpr DWORD kTypes[] = {fakewin::kServiceWin32OwnProcess,
                                       fakewin::kServiceWin32ShareProcess,
                                       fakewin::kServiceKernelDriver};
    for (std::uint32_t n = in.pick(5); n > 0; --n) {
        fakewin::FakeService service;
        service.displayName = in.units();
        service.name = in.units();
        const std::uint8_t traits = in.byte();
        service.state = 1 + traits % 7;
        service.type = kTypes[(traits >> 3) % 3];
        service.noDisplayName = (traits & 0x80) != 0;
        ((traits & 0x40) != 0 ? manager.appearAfterProbe : manager.services).push_back(service);
    }
    const std::uint8_t traits = in.byte();
    if (traits & 0x01) manager.openError = 5;
    manager.servicesReturnedOverstatement = (traits >> 1) % 4;
    fakewin::Workstation& station = fakewin::workstation();
    if (traits & 0x08) station.status = 53;
    if (traits & 0x10) station.majorVersion = in.word();
    if (traits & 0x20) station.minorVersion = in.word();
    if (traits & 0x40) fakewin::machine().messages[5] = std::u16string(300, u'm');  // too long
}

void injectFaults(Input& in, ReferenceHost& host) {
    for (std::uint32_t n = in.pick(3); n > 0; --n) {
        const auto call = static_cast<fakewin::Call>(in.pick(fakewin::kCallKinds));
        const DWORD error = windowsError(in);
        fakewin::failCall(call, error, static_cast<int>(in.pick(6)));
    }
    static constexpr std::int64_t kAnswers[] = {0,   -1,  1,    3,         80,       81,
                                                255, 256, 1000, INT32_MIN, INT32_MAX};
    for (std::uint32_t n = in.pick(3); n > 0; --n) {
        const auto fault = static_cast<Fault>(in.pick(8));
        const std::int64_t answer = kAnswers[in.pick(std::size(kAnswers))];
        const std::uint8_t when = in.byte();
        const std::int64_t call = 1 + (when >> 2);
        host.setFault(fault, answer,
                      when % 3 == 0   ? FaultWhen::always()
                      : when % 3 == 1 ? FaultWhen::onlyCall(call)
                                      : FaultWhen::fromCall(call));
    }
    for (std::uint32_t n = in.pick(2); n > 0; --n) {
        static constexpr std::uint16_t kNumbers[] = {1000, 19999, 20002, 8002, 7003, 1};
        const std::uint16_t number = kNumbers[in.pick(std::size(kNumbers))];
        fakewin::overrideString(number, in.units());
    }
}

// --- Values and chains -----------------------------------------------------------

Cell cellOf(Input& in, int depth);

ListSnapshot listOf(Input& in, int depth) {
    static constexpr std::int32_t kTypes[] = {0, 21, 22, 26, 29, 20};
    ListSnapshot list;
    for (std::uint32_t n = in.pick(4); n > 0; --n) {
        list.columns.push_back({kTypes[in.pick(std::size(kTypes))], in.byte(), in.codePoints()});
    }
    for (std::uint32_t n = in.pick(4); n > 0; --n) {
        std::vector<Cell> row;
        for (std::size_t k = 0; k < list.columns.size(); ++k) row.push_back(cellOf(in, depth + 1));
        list.rows.push_back(std::move(row));
    }
    return list;
}

Cell cellOf(Input& in, int depth) {
    switch (in.pick(depth > 1 ? 4 : 5)) {
        case 0: return Cell{};
        case 1: return Cell{in.codePoints()};
        case 2: return Cell{in.byte() % 2 == 1};
        case 3: return Cell{static_cast<std::int32_t>(in.word())};
        default:
            return Cell{
                ludra::refhost::NestedList{std::make_shared<ListSnapshot>(listOf(in, depth))}};
    }
}

HostValue valueOf(Input& in, ReferenceHost& host) {
    switch (in.pick(8)) {
        case 0: return nullptr;
        case 1: return host.makeEmpty();
        case 2: return host.makeInteger(static_cast<std::int32_t>(in.word()));
        case 3: return host.makeBool(in.byte() % 2 == 1);
        case 4: return host.makeBool(true);
        case 5: return host.makeText(std::u32string_view(in.codePoints()));
        case 6: return host.makeList();
        default: return host.makeList(listOf(in, 0));
    }
}

// The ids of the functions the library's MSG_FUNCTIONS reply lists, read
// once as a host reads them at start-up.
std::vector<std::int32_t>& knownIds() {
    static std::vector<std::int32_t> ids;
    return ids;
}

bool isKnown(std::int32_t id) {
    const auto& ids = knownIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A known id, one no function can have, or any.
std::int32_t functionId(Input& in) {
    static const std::vector<std::int32_t> ids = [] {
        std::vector<std::int32_t> all = knownIds();
        all.insert(all.end(), std::begin(ludra::testing::kNeverFunctionIds),
                   std::end(ludra::testing::kNeverFunctionIds));
        return all;
    }();
    const std::uint8_t b = in.byte();
    return b < 0xF0 ? ids[b % ids.size()] : static_cast<std::int32_t>(in.word());
}

std::uint32_t messageNumber(Input& in) {
    using namespace ludra;
    static constexpr std::uint32_t kMessages[] = {MSG_CALL_FUNCTION,
                                                  MSG_CALL_FUNCTION,
                                                  MSG_CALL_FUNCTION,
                                                  MSG_CALL_FUNCTION,
                                                  MSG_LIBRARY_NAME,
                                                  MSG_CONSTANT_PREFIX,
                                                  MSG_CONSTANTS,
                                                  MSG_FUNCTIONS,
                                                  MSG_RELEASE_RECORDS,
                                                  MSG_ANSWERED_525,
                                                  MSG_ANSWERED_1_A0000,
                                                  MSG_ANSWERED_65536,
                                                  MSG_ANSWERED_1_310000,
                                                  0x9000,
                                                  0x123456};
    const std::uint8_t b = in.byte();
    if (b == 0xFF) return MSG_OFFER_STRINGS;  // 32767 string loads: kept rare
    if (b >= 0xF0) return in.word();
    return kMessages[b % std::size(kMessages)];
}

// The records of one message, appended after whatever the chain holds.
void chainRecords(Input& in, ReferenceHost& host) {
    const std::int32_t id = functionId(in);
    for (std::uint32_t n = in.pick(7), k = 0; k < n; ++k) {
        const std::uint8_t b = in.byte();
        const auto number = static_cast<std::uint8_t>(b < 0xC0 ? b % 7 : b);
        host.addParam(number, valueOf(in, host),
                      k == 0 ? id : static_cast<std::int32_t>(in.byte()));
    }
}

// --- Checks ----------------------------------------------------------------------

void expectNoBreach(ReferenceHost& host, const char* when) {
    if (!host.breaches().empty()) fail(std::string(when) + ":\n" + host.describeBreaches());
}

// Whether a function that acts is called, and the host could not make its
// result value (NewValue answered null) among `calls`: the library does
// nothing then, and answers 0, since the script could not be told what was
// done.
bool actingWithoutResult(std::int32_t headId, const std::vector<ludra::refhost::ServiceCall>& calls,
                         std::size_t from) {
    const ludra::FunctionDescriptor* row = ludra::findScriptFunction(headId);
    if (row == nullptr || row->effect != ludra::Effect::Acts) return false;
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].service == "NewValue" && calls[i].result == "null") return true;
    }
    return false;
}

// The replies that do not depend on the host at all, but for the result value
// of a function that acts.
void expectReply(std::uint32_t message, std::int64_t reply, std::int32_t headId,
                 bool withoutResult) {
    using namespace ludra;
    std::int64_t expected = -1;
    switch (message) {
        case MSG_LIBRARY_NAME: expected = 0; break;
        case MSG_CONSTANT_PREFIX:
        case MSG_CONSTANTS:
        case MSG_FUNCTIONS:
        case MSG_ANSWERED_1_A0000:
        case MSG_RELEASE_RECORDS:
        case MSG_ANSWERED_1_310000: expected = 1; break;
        case MSG_ANSWERED_525: expected = 525; break;
        case MSG_ANSWERED_65536: expected = 0x10000; break;
        case MSG_OFFER_STRINGS: expected = 0; break;
        case MSG_CALL_FUNCTION: expected = isKnown(headId) && !withoutResult ? 1 : 0; break;
        default: expected = message >= kFirstLibraryMessage ? 0 : -1; break;
    }
    if (expected != -1 && reply != expected) {
        fail("message " + std::to_string(message) + " replied " + std::to_string(reply) +
             " instead of " + std::to_string(expected));
    }
}

void release(ReferenceHost& host) {
    host.send(ludra::MSG_RELEASE_RECORDS);
    expectNoBreach(host, "release");
    for (const ludra::ParamRecord* record : host.chain()) {
        if ((record->state & ludra::kRecordMadeByLibrary) != 0)
            fail("a library record survived the release");
    }
    if (host.liveLibraryValues() != 0) fail("a value of the library's was never freed");
    if (host.openListHandles() != 0) fail("a list handle was left open");
    if (fakewin::openHandleCount() != 0) fail("a Windows handle was left open");
    if (fakewin::invalidCloseCount() != 0) fail("a Windows handle was closed that was not open");
    if (fakewin::unfreedNetBuffers() != 0) fail("a NetWkstaGetInfo buffer was never freed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ludra::recordModuleHandle(fakewin::kLibraryModule);
    fakewin::resetMachine();
    ReferenceHost host(&LudraProc);
    for (const auto& function : ludra::testing::readKnownFunctions(host)) {
        knownIds().push_back(function.id);
    }
    if (knownIds().empty()) fail("the MSG_FUNCTIONS reply lists no function");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    fakewin::resetMachine();
    describeProcesses(in);
    describeServices(in);

    ReferenceHost host(&LudraProc);
    host.primeLibrary();
    injectFaults(in, host);
    // MESSAGES_FUZZ_TRACE=1 prints each message and the services it called,
    // for reading what a finding did.
    static const bool trace = std::getenv("MESSAGES_FUZZ_TRACE") != nullptr;
    host.clearCalls();

    for (int step = 0; step < 12 && !in.empty(); ++step) {
        const std::uint8_t control = in.byte();
        if (control & 0x01) {
            release(host);
            host.resetChain();
        }
        const std::uint32_t message = messageNumber(in);
        const std::uint64_t wParam = in.byte();
        const std::int64_t lParam = static_cast<std::int8_t>(in.byte());
        chainRecords(in, host);
        const auto chain = host.chain();
        // The called function's id is in the first host record, behind any
        // results not released yet.
        std::int32_t headId = 0;
        for (const ludra::ParamRecord* record : chain) {
            if ((record->state & ludra::kRecordMadeByLibrary) == 0) {
                headId = record->id;
                break;
            }
        }
        std::int64_t reply = 0;
        const std::size_t callsBefore = host.calls().size();
        // The library must keep using the tables of the first CallInfo. A
        // decoy shares only the chain head, so it may carry no message that
        // sets or unlinks the head.
        if ((control & 0x02) != 0 && !chain.empty() && message != ludra::MSG_RELEASE_RECORDS &&
            (chain.front()->state & ludra::kRecordMadeByLibrary) == 0) {
            ludra::CallInfo decoy = host.decoyCallInfo();
            reply = host.sendWith(decoy, message, wParam, lParam);
        } else {
            reply = host.send(message, wParam, lParam);
        }
        const bool withoutResult = actingWithoutResult(headId, host.calls(), callsBefore);
        if (trace) {
            std::fprintf(stderr, "message 0x%x -> %lld: %s\n", message,
                         static_cast<long long>(reply), host.callSequence().c_str());
            host.clearCalls();
        }
        expectNoBreach(host, ("message " + std::to_string(message)).c_str());
        expectReply(message, reply, headId, withoutResult);
    }
    release(host);
    fakewin::restoreStrings();
    return 0;
}
