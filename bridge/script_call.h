// The calling convention of script functions: what the dispatch hands a
// function (the parameter count, the parameter records, the CallInfo) and
// what it takes back (an integer or a text, as the function's row in
// bridge/script_functions.cpp says), with the status codes the integer
// functions give. It lives beside the dispatch, which owns it; the functions
// in sysinfo/ only use it.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"
#include "bridge/script_statuses.h"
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
//
// A function that cannot go on because memory ran out sets `outOfMemory`
// and returns: the dispatch then answers the message 0 and hands back no
// result, as it does for every message that runs out of memory. Whatever the
// function already did to a list parameter it has marked as changed itself.
struct ScriptResult {
    std::int32_t integer = 0;
    HostTextBuffer<80> text;
    bool outOfMemory = false;

    ScriptResult() { initText(text); }
};

using ScriptFunction = void (*)(const ScriptCall& call, ScriptResult& result);

// Status codes the integer functions return, named as the catalogue's
// constants are (bridge/script_statuses.h); 0 is success.
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kParamError = statusValue("ParamError");
// A listing could not read what it lists (a snapshot, the service manager, a
// list handle): the Windows call that failed was reported.
constexpr std::int32_t kListingFailed = statusValue("ErrorGettingProcList");
// The statuses of the functions that act or take a bounded argument.
constexpr std::int32_t kArgumentOutOfRange = statusValue("ArgumentOutOfRange");
constexpr std::int32_t kNoSuchProcess = statusValue("NoSuchProcess");
constexpr std::int32_t kNoSuchService = statusValue("NoSuchService");
constexpr std::int32_t kAccessDenied = statusValue("AccessDenied");
constexpr std::int32_t kRefusedByLibrary = statusValue("RefusedByLibrary");
constexpr std::int32_t kTimedOut = statusValue("TimedOut");
constexpr std::int32_t kWindowsError = statusValue("WindowsError");

}  // namespace ludra
