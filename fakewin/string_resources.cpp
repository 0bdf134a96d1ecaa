// First cut: no strings. Grown into the fake string loader served from the
// library's own string table.
#include "platform/native_windows.h"

extern "C" int LoadStringW(HINSTANCE, UINT, LPWSTR, int) { return 0; }
