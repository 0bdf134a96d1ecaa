// The message handlers the entry procedure dispatches to. Each works only on
// its own locals and on host objects reached through the CallInfo, and none
// throws: a handler that runs out of memory gives the message's failure
// reply, 0, having appended nothing and released every handle.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

namespace ludra {

// Script function call: 1 when the id is known and a result was appended, else 0.
std::int64_t handleCallFunction(CallInfo& callInfo);

// Catalogue replies: the reply of the message (1, or 0 when memory ran out;
// the library name's reply is 0 either way).
void replyLibraryName(CallInfo& callInfo);
std::int64_t replyConstantPrefix(CallInfo& callInfo);
std::int64_t replyConstants(CallInfo& callInfo);
std::int64_t replyFunctions(CallInfo& callInfo);
void offerStrings(std::uint64_t wParam, std::int64_t lParam);

}  // namespace ludra
