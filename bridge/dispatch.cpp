// MSG_CALL_FUNCTION: finds the function by the id in the chain's first
// record, gathers and counts its parameters, runs it and appends its result
// as a result record (number 0) that the host frees with MSG_RELEASE_RECORDS.
#include <cstdint>

#include "bridge/dispatch.h"
#include "bridge/handlers.h"
#include "glue/host_text.h"
#include "glue/param_chain.h"
#include "glue/value_handle.h"
#include "sysinfo/functions.h"

namespace ludra {
namespace {

using IntegerFunction = std::int32_t (*)(std::uint16_t, ParamArray, CallInfo&);
using TextFunction = std::int32_t (*)(std::uint16_t, ParamArray, CallInfo&, HostText&);

struct StaticFunction {
    std::int32_t id;
    IntegerFunction integerFunction;  // exactly one of the two is set
    TextFunction textFunction;
};

constexpr StaticFunction kFunctions[] = {
    {1000, nullptr, decToHex},       {1001, hexToDec, nullptr},     {1002, getProcessList, nullptr},
    {1003, getServiceList, nullptr}, {1004, nullptr, getOsVersion},
};

constexpr std::int32_t kResultTextLimit = 80;

const StaticFunction* findFunction(std::int32_t id) {
    for (const StaticFunction& function : kFunctions) {
        if (function.id == id) return &function;
    }
    return nullptr;
}

}  // namespace

StaticCallArguments gatherArguments(const CallInfo& callInfo) {
    StaticCallArguments arguments{};
    for (int k = 0; k < kParamSlots; ++k) arguments.params[k] = findParam(callInfo, k + 1);
    arguments.count = countParams(callInfo);
    return arguments;
}

std::int64_t handleCallFunction(CallInfo& callInfo) {
    const std::int32_t id = callInfo.chainHead != nullptr ? callInfo.chainHead->id : 0;
    const StaticFunction* function = findFunction(id);
    if (function == nullptr) return 0;

    const StaticCallArguments arguments = gatherArguments(callInfo);
    const auto& params = arguments.params;
    const std::uint16_t count = arguments.count;

    HostTextBuffer<80> resultText;
    initText(resultText);

    if (function->integerFunction != nullptr) {
        const std::int32_t status = function->integerFunction(count, params, callInfo);
        ValueHandle result;
        result.SetLong(status);
        appendRecord(callInfo, &result, 0, 0, 0, 0);
    } else {
        function->textFunction(count, params, callInfo, *resultText);  // status discarded
        ValueHandle result;
        result.SetText(*resultText, kResultTextLimit);
        appendRecord(callInfo, &result, 0, 0, 0, 0);
    }
    return 1;
}

}  // namespace ludra
