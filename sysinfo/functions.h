// The script functions. Every one has the same signature: it reads the
// call (the parameter count, the parameter array and the CallInfo) and writes
// its result, an integer or a text as its row in the function table says
// (bridge/script_functions.cpp); the dispatch hands that result to the host.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"
#include "glue/host_text.h"

namespace ludra {

// The dispatch looks up the records numbered 1 to 6 into a fixed array, so
// that gathering a call allocates nothing. No function takes more than three
// parameters; six leave room for one that takes a few more without the
// dispatch changing. Records numbered beyond the slots are never looked at,
// but they still count.
constexpr int kParamSlots = 6;

// What a script function receives, gathered from the chain.
struct ScriptCall {
    std::uint16_t paramCount;          // parameters numbered 1, 2, ... without a gap
    ParamRecord* params[kParamSlots];  // entry k: the first record numbered k + 1, or null
    CallInfo& callInfo;
};

// What a script function gives back. An integer function sets `integer`; a
// text function appends to `text` (capacity 80, empty on entry) and, when
// called wrongly, leaves it empty. The dispatch reads only the one its row's
// result type names.
struct ScriptResult {
    std::int32_t integer = 0;
    HostTextBuffer<80> text;

    ScriptResult() { initText(text); }
};

using ScriptFunction = void (*)(const ScriptCall& call, ScriptResult& result);

// Status codes the integer functions return, as the catalogue's constants name them.
constexpr std::int32_t kParamError = -1;
constexpr std::int32_t kErrorGettingProcList = -2;

void decToHex(const ScriptCall& call, ScriptResult& result);
void hexToDec(const ScriptCall& call, ScriptResult& result);
void getProcessList(const ScriptCall& call, ScriptResult& result);
void getServiceList(const ScriptCall& call, ScriptResult& result);
void getOsVersion(const ScriptCall& call, ScriptResult& result);
void getProcessDetails(const ScriptCall& call, ScriptResult& result);

}  // namespace ludra
