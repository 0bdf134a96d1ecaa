// MSG_CALL_FUNCTION: finds the function by the id in the chain's first host
// record (results not yet released are passed over), gathers and counts its
// parameters, runs it and appends its result as a result record (number 0)
// that the host frees with MSG_RELEASE_RECORDS.
#include <cstdint>

#include "bridge/dispatch.h"
#include "bridge/acting_call.h"
#include "bridge/handlers.h"
#include "bridge/script_functions.h"
#include "glue/param_chain.h"
#include "glue/value_handle.h"

namespace ludra {
namespace {

constexpr std::int32_t kResultTextLimit = 80;

}  // namespace

ScriptCall gatherArguments(CallInfo& callInfo) {
    ScriptCall call{countParams(callInfo), {}, callInfo};
    for (int k = 0; k < kParamSlots; ++k) call.params[k] = findParam(callInfo, k + 1);
    return call;
}

std::int64_t handleCallFunction(CallInfo& callInfo) {
    const ParamRecord* first = firstHostRecord(callInfo);
    const std::int32_t id = first != nullptr ? first->id : 0;
    const FunctionDescriptor* function = findScriptFunction(id);
    if (function == nullptr) return 0;

    // The result record and its value are made before the function runs: a
    // function that ran to its end then always hands its result back, and
    // one that cannot be given a record is not run at all.
    UnlinkedRecord record;
    if (!record.made()) return 0;
    ValueHandle value;
    const bool acts = function->effect == Effect::Acts;
    // The script could not learn what an act did (bridge/acting_call.h).
    if (acts && value.value() == nullptr) return 0;

    const ScriptCall call = gatherArguments(callInfo);
    ScriptResult result;
    if (acts && !argumentsHoldValues(*function, call)) {
        result.integer = kArgumentOutOfRange;
    } else {
        function->run(call, result);
    }
    if (result.outOfMemory) return 0;

    if (function->resultType == kTypeInteger) {
        value.SetLong(result.integer);
    } else {
        value.SetText(*result.text, kResultTextLimit);
    }
    record.link(callInfo, value);
    return 1;
}

}  // namespace ludra
