// The product name $getsysteminfo gives as OsName.
#pragma once

#include <cstddef>

#include "platform/win_api.h"

namespace ludra {

// The first build of Windows 11.
constexpr DWORD kFirstWindows11Build = 22000;

// Corrects the product name Windows records for itself, in place: Windows 11
// keeps "Windows 10" in its ProductName (for programs that look for it), so
// on a build of 22000 or later the first "Windows 10" becomes "Windows 11".
// Any other name, and any name on an earlier build, is left as it is.
// `name` is zero-terminated.
void correctProductName(char16_t* name, DWORD build);

}  // namespace ludra
