#include "bridge/entry_procedure.h"

#include "bridge/handlers.h"
#include "bridge/host_calls.h"
#include "bridge/messages.h"
#include "glue/param_chain.h"

namespace ludra {
namespace {

// Only the handlers that append records or read parameters look at the
// chain; a fixed reply and a forwarded window message read nothing but the
// message, so a host that still has a stale chain head in its CallInfo for
// such a message (records it freed, or garbage) loses nothing.
std::int64_t answer(void* hwnd, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                    CallInfo& callInfo) {
    if (message < kFirstLibraryMessage)
        return host::defaultProc(hwnd, message, wParam, lParam, &callInfo);
    switch (message) {
        case MSG_LIBRARY_NAME: replyLibraryName(callInfo); return 0;
        case MSG_CONSTANT_PREFIX: return replyConstantPrefix(callInfo);
        case MSG_CONSTANTS: return replyConstants(callInfo);
        case MSG_ANSWERED_525: return 525;
        case MSG_ANSWERED_1_A0000: return 1;
        case MSG_CALL_FUNCTION: return handleCallFunction(callInfo);
        case MSG_RELEASE_RECORDS: releaseLibraryRecords(callInfo); return 1;
        case MSG_ANSWERED_65536: return 0x10000;
        case MSG_ANSWERED_1_310000: return 1;
        case MSG_FUNCTIONS: return replyFunctions(callInfo);
        case MSG_OFFER_STRINGS: offerStrings(wParam, lParam); return 0;
        default: return 0;  // no message is refused
    }
}

}  // namespace
}  // namespace ludra

// Nothing in the library throws: a message that runs out of memory answers 0
// with nothing of its own appended and every handle released, the failure
// travelling as a value from where it happened. The library is built without
// exception support at all, so that this holds by construction, and there is
// no catch-all here either: a handler would only catch exceptions thrown by
// a host callback built with this same compiler, which belong to the host's
// own handlers, and catching one would make the static runtime take
// per-thread data that FreeLibrary never returns. A host service must not
// throw; one that does unwinds to the host as it would without the library.
extern "C" std::int64_t LudraProc(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                                  std::int64_t lParam, ludra::CallInfo* callInfo) {
    using namespace ludra;
    if (callInfo == nullptr) return 0;  // the host always passes one; never trust that blindly
    // Nothing can be answered without the host's tables; a CallInfo that
    // carries none leaves the capture to a later message.
    if (!captureHostServices(*callInfo)) return 0;
    return answer(hwnd, message, wParam, lParam, *callInfo);
}
