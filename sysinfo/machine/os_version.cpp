// $getosversion() -> text: the Windows version the workstation service
// reports, as "major.minor" (e.g. "6.1"); no build number. "0.0" when the
// version cannot be read; nothing is reported. Any parameter gives an empty
// text.
#include "glue/host_text.h"
#include "platform/system32_calls.h"
#include "platform/win_api.h"
#include "sysinfo/functions.h"
#include "sysinfo/decimal_format.h"
#include "sysinfo/win_handles.h"

namespace ludra {
namespace {

struct WindowsVersion {
    DWORD major = 0;
    DWORD minor = 0;
};

// The local workstation's version (level 100), or 0.0 when it cannot be read.
WindowsVersion readWorkstationVersion() {
    LPBYTE raw = nullptr;
    const NET_API_STATUS status = win::NetWkstaGetInfo(nullptr, 100, &raw);
    // Only a success hands over a buffer; after a failure the pointer means
    // nothing and is not freed.
    if (status != NERR_Success) return {};
    const NetApiBuffer buffer(raw);
    if (raw == nullptr) return {};
    const auto* info = reinterpret_cast<const WKSTA_INFO_100*>(raw);
    return {info->wki100_ver_major, info->wki100_ver_minor};
}

}  // namespace

void getOsVersion(const ScriptCall& call, ScriptResult& result) {
    if (call.paramCount != 0) return;
    const WindowsVersion version = readWorkstationVersion();

    // "-2147483648.-2147483648" at the most: well inside a result text.
    char16_t units[2 * kDecimal32Room];
    std::size_t length = formatDecimal32(static_cast<std::int32_t>(version.major), units);
    units[length++] = u'.';
    formatDecimal32(static_cast<std::int32_t>(version.minor), units + length);

    HostTextBuffer<80> text;
    appendText(*result.text, assignUtf16(text, units));
}

}  // namespace ludra
