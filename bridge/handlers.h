// The message handlers the entry procedure dispatches to. Each works only on
// its own locals and on host objects reached through the CallInfo; each may
// throw (running out of memory), which the entry procedure catches.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

namespace ludra {

// Script function call: 1 when the id is known and a result was appended, else 0.
std::int64_t handleCallFunction(CallInfo& callInfo);

// Catalogue replies.
void replyLibraryName(CallInfo& callInfo);
void replyConstantPrefix(CallInfo& callInfo);
void replyConstants(CallInfo& callInfo);
void replyFunctions(CallInfo& callInfo);
void offerStrings(std::uint64_t wParam, std::int64_t lParam);

}  // namespace ludra
