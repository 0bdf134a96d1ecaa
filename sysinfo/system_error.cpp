#include "sysinfo/system_error.h"

#include "bridge/host_calls.h"
#include "glue/host_text.h"
#include "platform/win_api.h"

namespace ludra {
namespace {

constexpr DWORD kMessageFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
// Neutral language, default sublanguage: the user's default language.
constexpr DWORD kUserDefaultLanguage = 0x400;
constexpr DWORD kMessageUnits = 256;

}  // namespace

void reportSystemError(const char16_t* apiName) {
    const DWORD code = GetLastError();

    char16_t message[kMessageUnits];
    const DWORD length = FormatMessageW(kMessageFlags, nullptr, code, kUserDefaultLanguage,
                                        win::wide(message), kMessageUnits, nullptr);
    // Only what the call says it wrote is text: after a failure the buffer
    // holds nothing usable, and the terminator is set here, not trusted.
    message[length < kMessageUnits ? length : 0] = 0;

    HostTextBuffer<255> report;
    assignUtf16(report, apiName != nullptr ? apiName : u"");
    HostTextBuffer<255> systemMessage;
    assignUtf16(systemMessage, message);
    HostTextBuffer<15> separator;
    assignUtf16(separator, u"/ ");

    appendText(*report, *separator);
    appendText(*report, *systemMessage);
    host::reportError(code, *report);
}

}  // namespace ludra
