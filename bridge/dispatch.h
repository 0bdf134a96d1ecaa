// What a static function call receives, gathered from the chain.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"
#include "sysinfo/functions.h"

namespace ludra {

struct StaticCallArguments {
    std::uint16_t count;               // parameters numbered 1, 2, ... without a gap
    ParamRecord* params[kParamSlots];  // entry k: the first record numbered k + 1, or null
};

StaticCallArguments gatherArguments(const CallInfo& callInfo);

}  // namespace ludra
