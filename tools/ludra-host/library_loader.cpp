#include "library_loader.h"

#include <windows.h>

#include <vector>

namespace ludra::tool {
namespace {

std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    std::string out = toUtf8(text);
    if (!out.empty()) out += " ";
    return out + "(error " + std::to_string(code) + ")";
}

std::wstring executableFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return L"";
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            const auto slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring absolutePath(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    return length > 0 && length < needed ? std::wstring(buffer.data(), length) : path;
}

}  // namespace

std::string toUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::variant<LoadedLibrary, std::string> loadLibrary(const std::optional<std::string>& path) {
    // Nothing this process loads later looks in the current directory either.
    SetDllDirectoryW(L"");

    const std::wstring wanted =
        path.has_value() ? absolutePath(toWide(*path)) : executableFolder() + L"LUDRA.dll";
    const std::string shown = toUtf8(wanted);

    // The library by its full path; its own imports from its folder and
    // System32 only. Windows without these flags refuses them with
    // ERROR_INVALID_PARAMETER: the altered search path still loads the
    // library itself by its full path.
    HMODULE module = LoadLibraryExW(
        wanted.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        module = LoadLibraryExW(wanted.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) return "cannot load " + shown + ": " + systemMessage(GetLastError());

    const FARPROC procedure = GetProcAddress(module, "LudraProc");
    if (procedure == nullptr) {
        FreeLibrary(module);
        return shown + " has no LudraProc export";
    }
    LoadedLibrary loaded;
    loaded.module = module;
    loaded.entry =
        reinterpret_cast<refhost::EntryProcedure>(reinterpret_cast<void (*)()>(procedure));
    loaded.path = shown;
    return loaded;
}

}  // namespace ludra::tool
