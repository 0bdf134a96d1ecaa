// One $getprocesslist listing through a fresh lean host, as the scale
// benchmarks and the instruction counts run it.
#pragma once

#include <cstdint>

#include "bridge/entry_procedure.h"
#include "bridge/messages.h"
#include "lean_host.h"

namespace ludra::bench {

constexpr std::int32_t kGetProcessListId = 1002;

// Sets up the host for the call (the library primed, a list and the two
// flags); `listing.run()` is the call and its release, nothing else.
struct LeanListing {
    LeanHost host{&LudraProc};
    HostValue list = nullptr;

    LeanListing(bool modules, bool threads) {
        host.send(MSG_ANSWERED_525);
        list = host.makeList();
        host.setUpCall(kGetProcessListId, {list, host.makeBool(modules), host.makeBool(threads)});
    }
    void run() {
        host.send(MSG_CALL_FUNCTION);
        host.send(MSG_RELEASE_RECORDS);
    }
    std::int32_t rows() const { return host.listOf(list).rows; }
};

}  // namespace ludra::bench
