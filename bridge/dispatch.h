// Gathering a script function's call from the chain.
#pragma once

#include "bridge/host_records.h"
#include "bridge/script_call.h"

namespace ludra {

ScriptCall gatherArguments(CallInfo& callInfo);

}  // namespace ludra
