// One script call of a list-filling function of the real LUDRA.dll through
// the reference host, split for timing: a fresh host and the call's
// parameters are made before the run (a host keeps every value and call it
// saw, so reusing one would grow it from run to run), and what the list got
// is read back after it, all outside the timing. Only one reference host may
// be alive at a time, so the host is ended once it has been read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bridge/messages.h"
#include "refhost/reference_host.h"
#include "tests/windows/ludra_dll.h"

namespace ludra::bench {

// LudraProc of the LUDRA.dll beside the benchmark; null, after saying so on
// standard error, when it cannot be loaded.
inline refhost::EntryProcedure ludraEntryOrSay() {
    const refhost::EntryProcedure entry = testing::ludraProc();
    if (entry == nullptr) std::fprintf(stderr, "LUDRA.dll not found beside the executable\n");
    return entry;
}

class HostListing {
public:
    // `flags`: the boolean parameters after the list ($getprocesslist's
    // bListModules and bListThreads), none for $getservicelist.
    HostListing(refhost::EntryProcedure entry, std::int32_t functionId, std::vector<bool> flags)
        : entry_(entry), functionId_(functionId), flags_(std::move(flags)) {}

    void prepare() {
        host_.reset();  // before the next is made
        host_ = std::make_unique<refhost::ReferenceHost>(entry_);
        host_->primeLibrary();
        list_ = host_->makeList();
        std::vector<HostValue> params{list_};
        for (const bool flag : flags_) params.push_back(host_->makeBool(flag));
        host_->setUpCall(functionId_, params);
    }

    // The call as the host makes it: the function, then the release of its
    // result records.
    void run() {
        host_->send(MSG_CALL_FUNCTION);
        host_->send(MSG_RELEASE_RECORDS);
    }

    void check() {
        rows_ = host_->readListOf(list_).rows.size();
        breaches_ += host_->breaches().size();
        reports_ = host_->errorReports().size();
        host_.reset();
    }

    std::size_t rows() const { return rows_; }
    std::size_t breaches() const { return breaches_; }  // over every run
    std::size_t reports() const { return reports_; }    // of the last run

private:
    refhost::EntryProcedure entry_;
    std::int32_t functionId_;
    std::vector<bool> flags_;
    std::unique_ptr<refhost::ReferenceHost> host_;
    HostValue list_ = nullptr;
    std::size_t rows_ = 0;
    std::size_t breaches_ = 0;
    std::size_t reports_ = 0;
};

// `calls` calls in a row of a listing with a new list and `integers` after
// it (a function that measures over an interval: $getprocessusage,
// $getprocessorusage, $getnetworkadapters), on one host made before the
// run; what the last list got, the host's breaches and the library's
// reports are read back after it. A run of many calls, because a thread's
// CPU time moves in clock ticks.
class RepeatedListing {
public:
    RepeatedListing(refhost::EntryProcedure entry, std::int32_t functionId, int calls,
                    std::vector<std::int32_t> integers)
        : entry_(entry), functionId_(functionId), calls_(calls), integers_(std::move(integers)) {}

    void prepare() {
        host_.reset();  // before the next is made
        host_ = std::make_unique<refhost::ReferenceHost>(entry_);
        host_->primeLibrary();
    }
    void run() {
        for (int call = 0; call < calls_; ++call) {
            host_->resetChain();
            list_ = host_->makeList();
            std::vector<HostValue> params{list_};
            for (const std::int32_t integer : integers_)
                params.push_back(host_->makeInteger(integer));
            host_->setUpCall(functionId_, params);
            host_->send(MSG_CALL_FUNCTION);
            host_->send(MSG_RELEASE_RECORDS);
        }
    }
    void check() {
        rows = host_->readListOf(list_).rows.size();
        problems += host_->breaches().size() + host_->errorReports().size();
        for (const auto& report : host_->errorReports()) {
            std::fprintf(stderr, "%d %s\n", int(report.code), refhost::toUtf8(report.text).c_str());
        }
        host_.reset();
    }

    std::size_t rows = 0;      // of the last call
    std::size_t problems = 0;  // breaches and reports, over every run

private:
    refhost::EntryProcedure entry_;
    std::int32_t functionId_;
    int calls_;
    std::vector<std::int32_t> integers_;
    std::unique_ptr<refhost::ReferenceHost> host_;
    HostValue list_ = nullptr;
};

constexpr std::int32_t kGetProcessList = 1002;
constexpr std::int32_t kGetServiceList = 1003;

}  // namespace ludra::bench
