#include "bridge/entry_procedure.h"

#include "bridge/handlers.h"
#include "bridge/host_services.h"
#include "bridge/messages.h"
#include "glue/param_chain.h"

namespace ludra {
namespace {

// The messages that do work, and the fixed replies, in the order the host
// expects them to be tested. Returns true when the message was one of them.
bool answerFirstGroup(std::uint32_t message, CallInfo& callInfo, std::int64_t& reply) {
    switch (message) {
        case MSG_LIBRARY_NAME:
            replyLibraryName(callInfo);
            reply = 0;
            return true;
        case MSG_CONSTANT_PREFIX:
            replyConstantPrefix(callInfo);
            reply = 1;
            return true;
        case MSG_CONSTANTS:
            replyConstants(callInfo);
            reply = 1;
            return true;
        case MSG_VERSION_QUERY: reply = kVersionReply; return true;
        case MSG_SHUTDOWN_NOTICE: reply = 1; return true;
        case MSG_CALL_FUNCTION: reply = handleCallFunction(callInfo); return true;
        case MSG_FLAGS_QUERY: reply = kFlagsReply; return true;
        case MSG_FUNCTIONS:
            replyFunctions(callInfo);
            reply = 1;
            return true;
        default: return false;
    }
}

std::int64_t answerSecondGroup(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                               std::int64_t lParam, CallInfo& callInfo) {
    if (message < kFirstLibraryMessage)
        return host::defaultProc(hwnd, message, wParam, lParam, &callInfo);
    switch (message) {
        case MSG_RELEASE_RECORDS: releaseLibraryRecords(callInfo); return 1;
        case MSG_READY_QUERY: return 1;
        case MSG_OFFER_STRINGS: offerStrings(wParam, lParam); return 0;
        default: return 0;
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
        std::int64_t reply = 0;
        if (answerFirstGroup(message, *callInfo, reply)) return reply;
        return answerSecondGroup(hwnd, message, wParam, lParam, *callInfo);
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
