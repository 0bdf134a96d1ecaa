// --output FILE: the data replaces FILE in one step, so that a reader
// (a monitoring agent's textfile collector, a script) finds either the
// previous content or the new one whole, never half a file.
#pragma once

#include <string>

namespace ludra::tool {

// Writes `data` to a temporary file beside `path` (its name with
// ".PID.tmp" added, which a reader of "*.prom" passes over) and renames it
// over `path`. False with a one-line reason in `error`; the temporary file
// is then removed.
bool replaceFile(const std::string& path, const std::string& data, std::string& error);

}  // namespace ludra::tool
