// A host for benchmarks that keeps only what a real host keeps: the values
// it hands out and the lists with their cells. It logs no call, keeps no
// history and checks nothing, so a figure measured through it is the
// library's cost plus the least a host must do, and does not grow with what
// the reference host remembers. Correctness is the reference host's job (the
// tests); this one serves the services the listings and calls use.
//
// One lean host at a time: the service functions find it through a global.
// The library keeps the service tables of the first host that calls it (a
// real host has one set), so the lean host and the reference host cannot
// share a program: the benchmarks through it are ludra_native_lean_bench.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bridge/host_records.h"

namespace ludra::bench {

struct LeanList;

struct LeanValue {
    std::int32_t type = 0;  // 0: empty
    std::int32_t integer = 0;
    bool boolean = false;
    std::u32string text;
    LeanList* list = nullptr;
};

struct LeanList {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::deque<LeanValue> cells;  // row by row; a deque keeps cells in place as rows are added
};

class LeanHost {
public:
    using Entry = std::int64_t (*)(void*, std::uint32_t, std::uint64_t, std::int64_t, CallInfo*);

    explicit LeanHost(Entry entry);
    ~LeanHost();
    LeanHost(const LeanHost&) = delete;
    LeanHost& operator=(const LeanHost&) = delete;

    // Values the host owns for its whole life.
    HostValue makeBool(bool value);
    HostValue makeInteger(std::int32_t value);
    HostValue makeList();  // a value holding a new, empty list

    // Sets up the chain of a call of function `id` with these parameters.
    void setUpCall(std::int32_t id, const std::vector<HostValue>& params);
    std::int64_t send(std::uint32_t message);

    const LeanList& listOf(HostValue value) const;
    std::int64_t errorReports() const { return errorReports_; }

    // For the service functions.
    static LeanHost& active();
    LeanList& newList();
    void noteErrorReport() { ++errorReports_; }

private:
    Entry entry_;
    CallInfo info_{};
    std::deque<LeanValue> values_;
    std::deque<LeanList> lists_;
    std::vector<std::unique_ptr<ParamRecord>> records_;
    std::int64_t errorReports_ = 0;
};

}  // namespace ludra::bench
