// The exchange every function call of a host goes through, in one place.
#include <string>

#include "refhost/reference_host.h"

namespace ludra::refhost {

CallResult ReferenceHost::call(std::int32_t functionId, const std::vector<HostValue>& params) {
    setUpCall(functionId, params);
    CallResult outcome;
    outcome.reply = send(contract::kCallFunction);
    outcome.result = resultValue();
    outcome.paramChanged = paramChanged(1);
    send(contract::kReleaseRecords);
    return outcome;
}

std::string describe(const CallResult& call) {
    return "reply " + std::to_string(call.reply) + ", result " + printCell(call.result) +
           (call.paramChanged ? ", parameter 1 changed" : "");
}

}  // namespace ludra::refhost
