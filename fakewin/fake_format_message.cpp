// Fake FormatMessageW: system messages from the machine's table. A code
// without a message fails with ERROR_MR_MID_NOT_FOUND; a message that does not
// fit the caller's buffer with its terminator fails with
// ERROR_INSUFFICIENT_BUFFER, after scribbling over the whole buffer without a
// terminator, so that a caller using the buffer after a failure is caught.
#include <algorithm>

#include "fakewin/fake_machine.h"
#include "refhost/code_scope.h"

extern "C" DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                                LPWSTR buffer, DWORD size, va_list* arguments) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    fakewin::logCall(fakewin::machine().formatMessageCalls,
                     {flags, source, messageId, languageId, size, arguments != nullptr});
    std::uint32_t error = 0;
    if (fakewin::shouldFail(fakewin::Call::FormatMessage, error)) {
        SetLastError(error);
        return 0;
    }
    // Only the form the library uses is served: a system message into the
    // caller's own buffer.
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 ||
        (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0 || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto& messages = fakewin::machine().messages;
    const auto found = messages.find(messageId);
    if (found == messages.end()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::u16string& message = found->second;
    if (message.size() + 1 > size) {
        std::fill_n(buffer, size, u'#');
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(message.begin(), message.end(), buffer);
    buffer[message.size()] = 0;
    return static_cast<DWORD>(message.size());
}
