// Placeholders until the system information functions land: each gives the
// wrong-call answer of its kind.
#include "sysinfo/functions.h"

namespace ludra {

std::int32_t getProcessList(std::uint16_t, ParamArray, CallInfo&) { return kParamError; }
std::int32_t getServiceList(std::uint16_t, ParamArray, CallInfo&) { return kParamError; }
std::int32_t hexToDec(std::uint16_t, ParamArray, CallInfo&) { return kParamError; }
std::int32_t decToHex(std::uint16_t, ParamArray, CallInfo&, HostText&) { return kParamError; }
std::int32_t getOsVersion(std::uint16_t, ParamArray, CallInfo&, HostText&) { return kParamError; }

}  // namespace ludra
