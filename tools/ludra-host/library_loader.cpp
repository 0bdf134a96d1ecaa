/*
 * Turns an optional path into a loaded module with its entry procedure, or into one line saying
 * what went wrong. loadLibrary goes from cheap checks to the real load: it settles the full path,
 * asks for the file's attributes, reads its headers through imageProblem, and only then calls
 * LoadLibraryExW and looks up the export. The order matters, because each later step words its
 * errors on the strength of the earlier ones. The remaining functions convert text between UTF-8
 * and UTF-16, word Windows error codes and read a version resource.
 */
#include "library_loader.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace ludra::tool {
namespace {

// The system's text for `code`, its inserts filled with `file`: loader
// messages such as "Bad EXE format for %1." would show the %1 otherwise.
std::string systemMessage(DWORD code, const std::string& file) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `buffer`, hence
    // the cast; LocalFree must release it. IGNORE_INSERTS is needed because no insert arguments
    // are passed; the loop below fills them in.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    if (buffer != nullptr) LocalFree(buffer);
    // System messages end in a line break, which would split the one-line error.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    std::string out = toUtf8(text);
    for (auto at = out.find('%'); at != std::string::npos; at = out.find('%', at)) {
        std::size_t end = at + 1;
        while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
        // A percent sign with no digits after it is ordinary text and stays.
        if (end == at + 1) {
            ++at;
            continue;
        }
        // Only %1 becomes the file name; other numbered inserts are dropped. Moving on by the
        // insert's length keeps a percent sign inside the file name from being read as another
        // insert.
        const std::string insert = out.compare(at, end - at, "%1") == 0 ? file : "";
        out.replace(at, end - at, insert);
        at += insert.size();
    }
    if (!out.empty()) out += " ";
    return out + "(error " + std::to_string(code) + ")";
}

}  // namespace

std::string systemErrorText(unsigned long code) {
    return systemMessage(static_cast<DWORD>(code), "");
}

namespace {

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the file's own headers say against loading it here, if anything.
std::optional<std::string> imageProblem(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Failing to open or read the file is no verdict on the image, so the caller goes on to the
    // real load and reports its error.
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;  // LoadLibrary says why
    unsigned char header[4096] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(file, header, sizeof header, &read, nullptr);
    CloseHandle(file);
    if (!ok) return std::nullopt;
    auto at16 = [&](DWORD offset) {
        return static_cast<unsigned>(header[offset] | header[offset + 1] << 8);
    };
    const char* notADll = "not a Windows DLL (no PE header)";
    if (read < 0x40 || header[0] != 'M' || header[1] != 'Z') return notADll;
    const DWORD pe = header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 |
                     static_cast<DWORD>(header[0x3F]) << 24;
    // `read` is at least 0x40 here, so the subtraction cannot wrap. The limit also covers the
    // later reads: with 4096 bytes read, pe is at most 4072, and at16(pe + 22) ends at byte 4095.
    if (pe > read - 24 || header[pe] != 'P' || header[pe + 1] != 'E' || header[pe + 2] != 0 ||
        header[pe + 3] != 0) {
        return notADll;
    }
    const unsigned machine = at16(pe + 4);
    const unsigned characteristics = at16(pe + 22);
    if (machine == 0x14C) return "32-bit; a 64-bit LUDRA.dll is needed";
    if (machine != 0x8664) {
        char shown[80];
        std::snprintf(shown, sizeof shown,
                      "built for machine 0x%x; a 64-bit (x64) LUDRA.dll is needed", machine);
        return std::string(shown);
    }
    // 0x2000 is the IMAGE_FILE_DLL bit of the PE characteristics.
    if ((characteristics & 0x2000) == 0) return "a program, not a DLL";
    return std::nullopt;
}

std::wstring executableFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return L"";
        // A path that does not fit is cut and the returned length equals the buffer size; only a
        // smaller length means the whole path, otherwise the buffer doubles and the call is
        // repeated.
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            const auto slash = path.find_last_of(L"\\/");
            // The trailing slash is kept, so a file name can be appended directly.
            return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring absolutePath(const std::wstring& path) {
    // The sizing call counts the terminator, the second one does not: C:\a.dll needs 9 and then
    // returns 8. A length that is not below `needed` means the buffer did not hold the result, and
    // the path is returned as given.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    return length > 0 && length < needed ? std::wstring(buffer.data(), length) : path;
}

}  // namespace

std::string toUtf8(const std::wstring& text) {
    // The Windows call treats a length of 0 as an error, so empty text is answered here. Passing
    // the length explicitly also means no terminator is counted or written, and the string has
    // exactly `size` bytes.
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Works as toUtf8 does, in the other direction: one call to measure, one to fill.
std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::optional<std::string> fileVersionOf(void* module) {
    HMODULE handle = static_cast<HMODULE>(module);
    HRSRC found = FindResourceW(handle, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
    if (found == nullptr) return std::nullopt;
    const DWORD size = SizeofResource(handle, found);
    HGLOBAL loaded = LoadResource(handle, found);
    // The bytes belong to the loaded module, so nothing is freed here and they are valid only
    // while it stays loaded.
    const auto* bytes = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
    if (bytes == nullptr) return std::nullopt;
    // VS_VERSIONINFO: three WORDs (length, value length, type), the key
    // L"VS_VERSION_INFO" with its terminator, padding to 32 bits, then
    // VS_FIXEDFILEINFO, which opens with its signature.
    constexpr DWORD kFixedAt = (6 + 16 * 2 + 3) / 4 * 4;
    // The header and key take 6 + 32 = 38 bytes, rounded up to 40; with these 52 bytes the
    // resource must hold at least 92 before any field is read.
    constexpr DWORD kFixedSize = 13 * 4;
    if (size < kFixedAt + kFixedSize) return std::nullopt;
    auto dword = [&](DWORD at) {
        return static_cast<DWORD>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                  static_cast<DWORD>(bytes[at + 3]) << 24);
    };
    if (dword(kFixedAt) != 0xFEEF04BD) return std::nullopt;
    const DWORD high = dword(kFixedAt + 8);
    const DWORD low = dword(kFixedAt + 12);
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
           std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

std::variant<LoadedLibrary, std::string> loadLibrary(const std::optional<std::string>& path) {
    // Nothing this process loads later looks in the current directory either.
    SetDllDirectoryW(L"");

    // The path has to be absolute: LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR below requires a fully
    // qualified one, and a relative path would depend on the current directory.
    const std::wstring wanted =
        path.has_value() ? absolutePath(toWide(*path)) : executableFolder() + L"LUDRA.dll";
    const std::string shown = toUtf8(wanted);

    const DWORD attributes = GetFileAttributesW(wanted.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Taken before any message is built, since later Windows calls may replace the last error.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return path.has_value() ? "no file " + shown
                                    : "no LUDRA.dll next to ludra-host (" + shown +
                                          "); name one with --dll PATH";
        }
        return "cannot read " + shown + ": " + systemMessage(error, fileNameOf(shown));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return shown + " is a folder; --dll takes the path of the DLL itself";
    }
    // Checked before loading, so that a wrong image gets a plain reason and none of its code is
    // run.
    if (auto problem = imageProblem(wanted)) return "cannot load " + shown + ": " + *problem;

    // The library by its full path; its own imports from its folder and
    // System32 only. Windows without these flags refuses them with
    // ERROR_INVALID_PARAMETER: the altered search path still loads the
    // library itself by its full path.
    HMODULE module = LoadLibraryExW(
        wanted.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        module = LoadLibraryExW(wanted.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) {
        const DWORD error = GetLastError();
        if (error == ERROR_MOD_NOT_FOUND) {
            // The file is there (checked above): one of its imports is not.
            return "cannot load " + shown + ": a DLL it imports is missing (error 126)";
        }
        return "cannot load " + shown + ": " + systemMessage(error, fileNameOf(shown));
    }

    const FARPROC procedure = GetProcAddress(module, "LudraProc");
    if (procedure == nullptr) {
        // This error path unloads the module; on success it is handed over loaded, and the
        // caller's entry pointer depends on it staying so.
        FreeLibrary(module);
        return shown + " has no LudraProc export";
    }
    LoadedLibrary loaded;
    loaded.module = module;
    loaded.entry =
        reinterpret_cast<refhost::EntryProcedure>(reinterpret_cast<void (*)()>(procedure));
    loaded.path = shown;
    loaded.fileName = fileNameOf(shown);
    return loaded;
}

}  // namespace ludra::tool
