/*
 * Swaps a file's content by way of a temporary file in the same folder. replaceFile turns the
 * UTF-8 path into UTF-16, has writeAll write the bytes, closes the handle and only then moves the
 * temporary file over the target. A failed write or move deletes the temporary file, and nothing
 * but the move touches the target.
 */
#include "atomic_file.h"

#include <windows.h>

#include <algorithm>

#include "library_loader.h"

namespace ludra::tool {
namespace {

std::wstring wideOf(const std::string& utf8) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            length);
    }
    return wide;
}

bool writeAll(HANDLE file, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // WriteFile takes a 32-bit count, so a piece is at most 1 MiB: 2.5 MiB go out in three
        // calls when each is written in full.
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, data.data() + done, count, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

bool replaceFile(const std::string& path, const std::string& data, std::string& error) {
    const std::wstring target = wideOf(path);
    const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot write " + path + ": " + systemErrorText(GetLastError());
        return false;
    }
    const bool written = writeAll(file, data);
    // Read before CloseHandle, which can change the last error.
    const DWORD writeError = written ? 0 : GetLastError();
    // The handle shares nothing, so the move would fail while it is open.
    CloseHandle(file);
    if (written && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    error = "cannot write " + path + ": " + systemErrorText(written ? GetLastError() : writeError);
    DeleteFileW(temporary.c_str());
    return false;
}

}  // namespace ludra::tool
