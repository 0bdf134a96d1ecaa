#include "console_output.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace ludra::tool {
namespace {

HANDLE standardHandle(bool error) {
    return GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// A console write of a few thousand characters at a time: older consoles
// refuse one that does not fit their shared buffer.
constexpr int kConsoleChunk = 8192;

bool writeConsole(HANDLE handle, const wchar_t* text, std::size_t length, unsigned long& code) {
    std::size_t done = 0;
    while (done < length) {
        DWORD count = static_cast<DWORD>(std::min<std::size_t>(length - done, kConsoleChunk));
        // A surrogate pair stays in one piece.
        if (done + count < length && text[done + count - 1] >= 0xD800 &&
            text[done + count - 1] <= 0xDBFF)
            --count;
        DWORD written = 0;
        if (!WriteConsoleW(handle, text + done, count, &written, nullptr) || written == 0) {
            code = GetLastError();
            return false;
        }
        done += written;
    }
    return true;
}

bool writeBytes(HANDLE handle, const char* bytes, std::size_t length, unsigned long& code) {
    std::size_t done = 0;
    while (done < length) {
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(handle, bytes + done, count, &written, nullptr) || written == 0) {
            code = GetLastError();
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

bool writeStandard(bool error, const std::string& utf8, unsigned long& code) {
    code = 0;
    if (utf8.empty()) return true;
    const HANDLE handle = standardHandle(error);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        code = ERROR_INVALID_HANDLE;
        return false;
    }
    if (!isConsole(handle)) return writeBytes(handle, utf8.data(), utf8.size(), code);
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(length > 0 ? length : 0));
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            length);
    }
    return writeConsole(handle, wide.data(), wide.size(), code);
}

bool isClosedPipe(unsigned long code) {
    // Windows says 232 or 109; Wine says 233 for a pipe whose reader closed.
    return code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED;
}

bool standardOutputIsConsole() {
    return isConsole(standardHandle(false));
}

std::size_t consoleColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(standardHandle(false), &info)) return 0;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

void writeErrorNow(const char* utf8, std::size_t length) {
    const HANDLE handle = standardHandle(true);
    unsigned long code = 0;
    if (!isConsole(handle)) {
        writeBytes(handle, utf8, length, code);
        return;
    }
    wchar_t wide[1024];
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), wide,
                                          static_cast<int>(sizeof wide / sizeof wide[0]));
    if (count > 0) writeConsole(handle, wide, static_cast<std::size_t>(count), code);
}

}  // namespace ludra::tool
