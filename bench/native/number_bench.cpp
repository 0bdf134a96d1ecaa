// $dectohex and $hextodec through the reference host: one MSG_CALL_FUNCTION
// and its MSG_RELEASE_RECORDS, timed side by side with the host's share of
// that round trip alone: the same service calls, and the same chain for the host's checks at
// the end of each message (a result record carrying the result value during
// the call, gone after the release). Their ratio is the library's own cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bridge/entry_procedure.h"
#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"
#include "side_by_side.h"

namespace {

using ludra::CallInfo;
using ludra::HostText;
using ludra::HostTextBuffer;
using ludra::HostValue;
using ludra::ParamRecord;
using ludra::ValueSlots;
using ludra::refhost::ReferenceHost;

constexpr std::int32_t kDecToHex = 1000;
constexpr std::int32_t kHexToDec = 1001;

// The reference host keeps every value and every call it ever saw, so a
// fresh one is set up now and then, outside the timing.
constexpr std::int64_t kCallsPerHost = 4096;
constexpr std::int32_t kCallsABatch = 32;

struct BenchHost {
    std::unique_ptr<ReferenceHost> host;
    HostValue parameter = nullptr;

    void renew(std::int32_t id) {
        host.reset();
        host = std::make_unique<ReferenceHost>(&LudraProc);
        host->primeLibrary();
        parameter = id == kDecToHex ? host->makeInteger(-123456) : host->makeText("  0x7fA0c3");
        host->setUpCall(id, {parameter});
    }
};

// The result record the library would append to the chain, made by hand.
class ResultRecord {
public:
    void append(CallInfo& callInfo, HostValue value) {
        record_ = {};
        record_.value = value;
        record_.state = ludra::kRecordMadeByLibrary;
        ParamRecord* const self = &record_;
        if (callInfo.chainHead == nullptr) {
            callInfo.chainHead = self;
            return;
        }
        last_ = callInfo.chainHead;
        for (ParamRecord* next = nextOf(*last_); next != nullptr; next = nextOf(*next)) {
            last_ = next;
        }
        std::memcpy(&last_->next, &self, sizeof self);
    }
    void unlink(CallInfo& callInfo) {
        if (last_ == nullptr) {
            callInfo.chainHead = nullptr;
            return;
        }
        ParamRecord* const none = nullptr;
        std::memcpy(&last_->next, &none, sizeof none);
        last_ = nullptr;
    }

private:
    static ParamRecord* nextOf(const ParamRecord& record) {
        ParamRecord* next;
        std::memcpy(&next, &record.next, sizeof next);
        return next;
    }
    ParamRecord record_{};
    ParamRecord* last_ = nullptr;
};

template <typename F>
F valueService(int slot) {
    return ludra::slotOf<F>(ReferenceHost::valueServices(), slot);
}

// The round trip through the library, timed side by side with `hostShare`,
// which makes the same host calls itself, on the same host (one reference
// host at a time), renewed between the batches.
template <typename HostShare>
void roundTripBesideHostShare(benchmark::State& state, std::int32_t id, HostShare&& hostShare) {
    BenchHost bench;
    bench.renew(id);
    std::string breaches;
    std::int64_t calls = 0;
    auto roundTrip = [&] {
        benchmark::DoNotOptimize(bench.host->send(ludra::MSG_CALL_FUNCTION));
        benchmark::DoNotOptimize(bench.host->send(ludra::MSG_RELEASE_RECORDS));
    };
    auto share = [&] { hostShare(bench); };
    ludra::bench::timeSideBySide(state, kCallsABatch, "library", roundTrip, "host", share, [&] {
        calls += 2 * kCallsABatch;
        if (calls < kCallsPerHost) return;
        breaches += bench.host->describeBreaches();
        bench.renew(id);
        calls = 0;
    });
    breaches += bench.host->describeBreaches();
    if (!breaches.empty()) state.SkipWithError(breaches.c_str());
}

// What $dectohex's round trip asks of the host: the parameter read, a result
// value made and written and carried by a result record to the release
// message, which frees it.
void BM_DecToHexRoundTrip(benchmark::State& state) {
    const auto getLong = valueService<ValueSlots::GetLong>(ValueSlots::kGetLong);
    const auto newValue = valueService<ValueSlots::NewValue>(ValueSlots::kNewValue);
    const auto setText = valueService<ValueSlots::SetText>(ValueSlots::kSetText);
    const auto freeValue = valueService<ValueSlots::FreeValue>(ValueSlots::kFreeValue);
    HostTextBuffer<80> digits;
    digits->capacity = 80;
    digits->kind = ludra::kHostTextKind;
    digits->length = 16;
    for (int i = 0; i < 16; ++i) ludra::setCharacterAt(*digits, std::size_t(i), U'f');
    ResultRecord record;
    roundTripBesideHostShare(state, kDecToHex, [&](BenchHost& bench) {
        ReferenceHost& host = *bench.host;
        host.beginMessage(ludra::MSG_CALL_FUNCTION);
        benchmark::DoNotOptimize(getLong(bench.parameter));
        const HostValue result = newValue();
        setText(result, &*digits, 80);
        record.append(host.callInfo(), result);
        host.endMessage();
        host.beginMessage(ludra::MSG_RELEASE_RECORDS);
        freeValue(result);
        record.unlink(host.callInfo());
        host.endMessage();
    });
}
BENCHMARK(BM_DecToHexRoundTrip);

// $hextodec's: the parameter's text read and noted, a result value made,
// written, carried and freed.
void BM_HexToDecRoundTrip(benchmark::State& state) {
    const auto getText = valueService<ValueSlots::GetText>(ValueSlots::kGetText);
    const auto noteTextRead = valueService<ValueSlots::NoteTextRead>(ValueSlots::kNoteTextRead);
    const auto newValue = valueService<ValueSlots::NewValue>(ValueSlots::kNewValue);
    const auto setLong = valueService<ValueSlots::SetLong>(ValueSlots::kSetLong);
    const auto freeValue = valueService<ValueSlots::FreeValue>(ValueSlots::kFreeValue);
    ResultRecord record;
    roundTripBesideHostShare(state, kHexToDec, [&](BenchHost& bench) {
        ReferenceHost& host = *bench.host;
        host.beginMessage(ludra::MSG_CALL_FUNCTION);
        HostTextBuffer<80> text;
        text->capacity = 80;
        text->kind = ludra::kHostTextKind;
        text->length = 0;
        getText(bench.parameter, &*text, 0);
        noteTextRead(bench.parameter);
        const HostValue result = newValue();
        setLong(result, 0x7fA0c3);
        record.append(host.callInfo(), result);
        host.endMessage();
        host.beginMessage(ludra::MSG_RELEASE_RECORDS);
        freeValue(result);
        record.unlink(host.callInfo());
        host.endMessage();
    });
}
BENCHMARK(BM_HexToDecRoundTrip);

}  // namespace
