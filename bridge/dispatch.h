// Gathering a script function's call from the chain.
#pragma once

#include "bridge/host_records.h"
#include "sysinfo/functions.h"

namespace ludra {

ScriptCall gatherArguments(CallInfo& callInfo);

}  // namespace ludra
