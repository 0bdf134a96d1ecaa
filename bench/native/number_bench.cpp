// $dectohex and $hextodec through the reference host: one MSG_CALL_FUNCTION
// and its MSG_RELEASE_RECORDS, beside the host's share of that round trip
// alone: the same service calls, and the same chain for the host's checks at
// the end of each message (a result record carrying the result value during
// the call, gone after the release). Their ratio is the library's own cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bridge/entry_procedure.h"
#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"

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

template <typename Work>
void runRenewing(benchmark::State& state, BenchHost& bench, std::int32_t id, Work&& work) {
    bench.renew(id);
    std::int64_t calls = 0;
    for (auto _ : state) {
        if (++calls % kCallsPerHost == 0) {
            state.PauseTiming();
            bench.renew(id);
            state.ResumeTiming();
        }
        work();
    }
    if (!bench.host->breaches().empty()) {
        state.SkipWithError(bench.host->describeBreaches().c_str());
    }
}

void roundTrip(benchmark::State& state, std::int32_t id) {
    BenchHost bench;
    runRenewing(state, bench, id, [&] {
        benchmark::DoNotOptimize(bench.host->send(ludra::MSG_CALL_FUNCTION));
        benchmark::DoNotOptimize(bench.host->send(ludra::MSG_RELEASE_RECORDS));
    });
}

void BM_DecToHexRoundTrip(benchmark::State& state) {
    roundTrip(state, kDecToHex);
}
BENCHMARK(BM_DecToHexRoundTrip);

void BM_HexToDecRoundTrip(benchmark::State& state) {
    roundTrip(state, kHexToDec);
}
BENCHMARK(BM_HexToDecRoundTrip);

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

// What $dectohex's round trip asks of the host: the parameter read, a result
// value made and written and carried by a result record to the release
// message, which frees it.
void BM_DecToHexHostServicesAlone(benchmark::State& state) {
    const auto getLong = valueService<ValueSlots::GetLong>(ValueSlots::kGetLong);
    const auto newValue = valueService<ValueSlots::NewValue>(ValueSlots::kNewValue);
    const auto setText = valueService<ValueSlots::SetText>(ValueSlots::kSetText);
    const auto freeValue = valueService<ValueSlots::FreeValue>(ValueSlots::kFreeValue);
    HostTextBuffer<80> digits;
    digits->capacity = 80;
    digits->kind = ludra::kHostTextKind;
    digits->length = 16;
    for (int i = 0; i < 16; ++i) ludra::setCharacterAt(*digits, std::size_t(i), U'f');
    BenchHost bench;
    ResultRecord record;
    runRenewing(state, bench, kDecToHex, [&] {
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
BENCHMARK(BM_DecToHexHostServicesAlone);

void BM_HexToDecHostServicesAlone(benchmark::State& state) {
    const auto getText = valueService<ValueSlots::GetText>(ValueSlots::kGetText);
    const auto noteTextRead = valueService<ValueSlots::NoteTextRead>(ValueSlots::kNoteTextRead);
    const auto newValue = valueService<ValueSlots::NewValue>(ValueSlots::kNewValue);
    const auto setLong = valueService<ValueSlots::SetLong>(ValueSlots::kSetLong);
    const auto freeValue = valueService<ValueSlots::FreeValue>(ValueSlots::kFreeValue);
    BenchHost bench;
    ResultRecord record;
    runRenewing(state, bench, kHexToDec, [&] {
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
BENCHMARK(BM_HexToDecHostServicesAlone);

}  // namespace
