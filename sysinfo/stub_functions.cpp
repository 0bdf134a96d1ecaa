// Placeholders until the system information functions land: each gives the
// wrong-call answer of its kind.
#include "sysinfo/functions.h"

namespace ludra {

std::int32_t getProcessList(std::uint16_t, ParamArray, CallInfo&) { return kParamError; }

}  // namespace ludra
