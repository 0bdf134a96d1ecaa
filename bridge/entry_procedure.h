// LudraProc: the library's one export and the only way in.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

extern "C" std::int64_t LudraProc(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                                  std::int64_t lParam, ludra::CallInfo* callInfo);
