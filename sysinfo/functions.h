// The five static functions scripts call. Each gets the parameter count (the
// numbers 1, 2, 3, ... present without a gap), the parameter array (entry k
// holds the first record numbered k + 1, or null) and the CallInfo; the text
// functions also get the result text, a HostText of capacity 80, empty on
// entry, to which they append their result.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

namespace ludra {

constexpr int kParamSlots = 6;
using ParamArray = ParamRecord* const (&)[kParamSlots];

// Status codes the integer functions return, as the catalogue's constants name them.
constexpr std::int32_t kParamError = -1;
constexpr std::int32_t kErrorGettingProcList = -2;

std::int32_t getProcessList(std::uint16_t paramCount, ParamArray params, CallInfo& callInfo);
std::int32_t getServiceList(std::uint16_t paramCount, ParamArray params, CallInfo& callInfo);
std::int32_t hexToDec(std::uint16_t paramCount, ParamArray params, CallInfo& callInfo);
std::int32_t decToHex(std::uint16_t paramCount, ParamArray params, CallInfo& callInfo,
                      HostText& result);
std::int32_t getOsVersion(std::uint16_t paramCount, ParamArray params, CallInfo& callInfo,
                          HostText& result);

}  // namespace ludra
