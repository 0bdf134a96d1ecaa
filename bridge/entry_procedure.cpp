#include "bridge/entry_procedure.h"

#include "bridge/handlers.h"
#include "bridge/host_calls.h"
#include "bridge/messages.h"
#include "glue/param_chain.h"

namespace ludra {
namespace {

std::int64_t answer(void* hwnd, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                    CallInfo& callInfo) {
    if (message < kFirstLibraryMessage)
        return host::defaultProc(hwnd, message, wParam, lParam, &callInfo);
    switch (message) {
        case MSG_LIBRARY_NAME: replyLibraryName(callInfo); return 0;
        case MSG_CONSTANT_PREFIX: replyConstantPrefix(callInfo); return 1;
        case MSG_CONSTANTS: replyConstants(callInfo); return 1;
        case MSG_ANSWERED_525: return 525;
        case MSG_ANSWERED_1_A0000: return 1;
        case MSG_CALL_FUNCTION: return handleCallFunction(callInfo);
        case MSG_RELEASE_RECORDS: releaseLibraryRecords(callInfo); return 1;
        case MSG_ANSWERED_65536: return 0x10000;
        case MSG_ANSWERED_1_310000: return 1;
        case MSG_FUNCTIONS: replyFunctions(callInfo); return 1;
        case MSG_OFFER_STRINGS: offerStrings(wParam, lParam); return 0;
        default: return 0;  // no message is refused
    }
}

}  // namespace
}  // namespace ludra

extern "C" std::int64_t LudraProc(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                                  std::int64_t lParam, ludra::CallInfo* callInfo) {
    using namespace ludra;
    if (callInfo == nullptr) return 0;  // the host always passes one; never trust that blindly
    captureHostServices(*callInfo);

    // Result records appended by this message are undone if it fails part
    // way, so the host never reads half a result. A host list the message
    // already changed keeps what was written.
    const ChainMark mark = markChainEnd(*callInfo);
    try {
        return answer(hwnd, message, wParam, lParam, *callInfo);
    } catch (...) {
        // An exception must never reach the host's frames: that would end the
        // host process. Every handle of the message has been released by now.
        try {
            releaseLibraryRecordsAfter(*callInfo, mark);
        } catch (...) {
        }
        return 0;
    }
}
