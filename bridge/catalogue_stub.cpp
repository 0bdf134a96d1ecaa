// Placeholders until the catalogue lands: the replies of the message table,
// with no work done.
#include "bridge/handlers.h"

namespace ludra {

void replyLibraryName(CallInfo&) {}
void replyConstantPrefix(CallInfo&) {}
void replyConstants(CallInfo&) {}
void replyFunctions(CallInfo&) {}
void offerStrings(std::uint64_t, std::int64_t) {}

}  // namespace ludra
