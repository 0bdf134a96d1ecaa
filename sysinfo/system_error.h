// Reporting a failed Windows call to the host.
#pragma once

namespace ludra {

// Reports the calling thread's last Windows error through the host's
// ReportError: the code unchanged, and the text "<apiName>/ <system message>"
// cut at 255 characters. The message is kept as Windows formats it (line end
// included); a code Windows has no message for, or one too long for the
// 256-unit buffer, leaves just "<apiName>/ ". Call it straight after the
// failed call: it reads the last error before doing anything else.
void reportSystemError(const char16_t* apiName);

}  // namespace ludra
