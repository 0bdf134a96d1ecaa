// Loads LUDRA.dll by its full path, never from the current directory or the
// search path, and finds its entry procedure.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "refhost/reference_host.h"

namespace ludra::tool {

struct LoadedLibrary {
    void* module = nullptr;  // stays loaded for the whole run
    refhost::EntryProcedure entry = nullptr;
    std::string path;      // UTF-8, as loaded
    std::string fileName;  // the path's last part, for messages
};

// `path` (UTF-8) as given with --dll, made absolute; without it, LUDRA.dll in
// the folder of the running executable. A one-line error when the library
// does not load or has no LudraProc, naming what is wrong: no such file, a
// folder, a 32-bit or other foreign image, a missing import, ...
std::variant<LoadedLibrary, std::string> loadLibrary(const std::optional<std::string>& path);

// The file version in the loaded module's version resource ("1.1.0.0"), or
// nothing when it has none or the resource is malformed.
std::optional<std::string> fileVersionOf(void* module);

// The system's message for a Windows error code, then "(error N)".
std::string systemErrorText(unsigned long code);

// Converts between the command line's UTF-16 and UTF-8.
std::string toUtf8(const std::wstring& text);
std::wstring toWide(const std::string& utf8);

}  // namespace ludra::tool
