// `calls` script calls in a row of a function of the real LUDRA.dll that
// measures over an interval ($getprocessusage, $getnetworkadapters), with
// integer arguments after the list, on one reference host made before the
// run; what the last list got, the host's breaches and the library's
// reports are read back after it. A run of many calls, because a thread's
// CPU time moves in clock ticks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bridge/messages.h"
#include "refhost/reference_host.h"

namespace ludra::bench {

class IntervalCalls {
public:
    IntervalCalls(refhost::EntryProcedure entry, std::int32_t functionId, int calls,
                  std::vector<std::int32_t> arguments)
        : entry_(entry), functionId_(functionId), calls_(calls), arguments_(std::move(arguments)) {}

    void prepare() {
        host_.reset();
        host_ = std::make_unique<refhost::ReferenceHost>(entry_);
        host_->primeLibrary();
    }
    void run() {
        for (int call = 0; call < calls_; ++call) {
            host_->resetChain();
            list_ = host_->makeList();
            std::vector<HostValue> params{list_};
            for (const std::int32_t argument : arguments_) {
                params.push_back(host_->makeInteger(argument));
            }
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
    std::size_t rows = 0;
    std::size_t problems = 0;

private:
    refhost::EntryProcedure entry_;
    std::int32_t functionId_;
    int calls_;
    std::vector<std::int32_t> arguments_;
    std::unique_ptr<refhost::ReferenceHost> host_;
    HostValue list_ = nullptr;
};

}  // namespace ludra::bench
