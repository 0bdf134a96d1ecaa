#include "bridge/script_functions.h"

#include <cstddef>
#include <iterator>

#include "bridge/host_records.h"
#include "sysinfo/functions.h"

namespace ludra {
namespace {

constexpr ParamDescriptor kDecToHexParams[] = {
    {7000, kTypeInteger, 0, 0},
};
constexpr ParamDescriptor kHexToDecParams[] = {
    {7001, kTypeCharacter, 0, 0},
};
constexpr ParamDescriptor kGetProcessListParams[] = {
    {7002, kTypeList, kParamFilledByFunction, 0},
    {7003, kTypeBoolean, 0, 0},
    {7004, kTypeBoolean, 0, 0},
};
constexpr ParamDescriptor kGetServiceListParams[] = {
    {7005, kTypeList, kParamFilledByFunction, 0},
};
// The host wants one declared parameter even for a function that takes none.
constexpr ParamDescriptor kGetOsVersionParams[] = {
    {7006, kTypeNone, 0, 0},
};
constexpr ParamDescriptor kGetProcessDetailsParams[] = {
    {7007, kTypeList, kParamFilledByFunction, 0},
    {7008, kTypeInteger, 0, 0},
};
constexpr ParamDescriptor kGetServiceDetailsParams[] = {
    {7009, kTypeList, kParamFilledByFunction, 0},
    {7010, kTypeCharacter, 0, 0},
};
constexpr ParamDescriptor kGetSystemInfoParams[] = {
    {7011, kTypeList, kParamFilledByFunction, 0},
};
constexpr ParamDescriptor kGetProcessUsageParams[] = {
    {7012, kTypeList, kParamFilledByFunction, 0},
    {7013, kTypeInteger, 0, 0},
    {7014, kTypeInteger, 0, 0},
};
constexpr ParamDescriptor kEndProcessParams[] = {
    {7015, kTypeInteger, 0, 0},
    {7016, kTypeBoolean, 0, 0},
    {7017, kTypeCharacter, 0, 0},
};
constexpr ParamDescriptor kControlServiceParams[] = {
    {7018, kTypeCharacter, 0, 0},
    {7019, kTypeCharacter, 0, 0},
    {7020, kTypeInteger, 0, 0},
};
constexpr ParamDescriptor kGetVolumesParams[] = {
    {7021, kTypeList, kParamFilledByFunction, 0},
    {7022, kTypeBoolean, 0, 0},
};
constexpr ParamDescriptor kGetConnectionsParams[] = {
    {7023, kTypeList, kParamFilledByFunction, 0},
    {7024, kTypeInteger, 0, 0},
};
constexpr ParamDescriptor kGetProcessorUsageParams[] = {
    {7030, kTypeList, kParamFilledByFunction, 0},
    {7031, kTypeInteger, 0, 0},
};
constexpr ParamDescriptor kGetMemoryInfoParams[] = {
    {7032, kTypeList, kParamFilledByFunction, 0},
};
constexpr ParamDescriptor kSetProcessPriorityParams[] = {
    {7035, kTypeInteger, 0, 0},
    {7036, kTypeCharacter, 0, 0},
    {7037, kTypeCharacter, 0, 0},
};
constexpr ParamDescriptor kSuspendProcessParams[] = {
    {7038, kTypeInteger, 0, 0},
    {7039, kTypeBoolean, 0, 0},
    {7040, kTypeCharacter, 0, 0},
};
constexpr ParamDescriptor kResumeProcessParams[] = {
    {7041, kTypeInteger, 0, 0},
    {7042, kTypeBoolean, 0, 0},
    {7043, kTypeCharacter, 0, 0},
};

constexpr ParamDescriptor kGetNetworkAdaptersParams[] = {
    {7025, kTypeList, kParamFilledByFunction, 0},
    {7026, kTypeInteger, 0, 0},
    {7027, kTypeCharacter, 0, 0},
};

constexpr FunctionDescriptor kScriptFunctions[] = {
    {FunctionId::DecToHex, 8000, kTypeCharacter, kDecToHexParams, decToHex},
    {FunctionId::HexToDec, 8001, kTypeInteger, kHexToDecParams, hexToDec},
    {FunctionId::GetProcessList, 8002, kTypeInteger, kGetProcessListParams, getProcessList},
    {FunctionId::GetServiceList, 8003, kTypeInteger, kGetServiceListParams, getServiceList},
    {FunctionId::GetOsVersion, 8004, kTypeCharacter, kGetOsVersionParams, getOsVersion},
    {FunctionId::GetProcessDetails, 8005, kTypeInteger, kGetProcessDetailsParams,
     getProcessDetails},
    {FunctionId::GetServiceDetails, 8006, kTypeInteger, kGetServiceDetailsParams,
     getServiceDetails},
    {FunctionId::GetSystemInfo, 8007, kTypeInteger, kGetSystemInfoParams, getSystemInfo},
    {FunctionId::GetProcessUsage, 8008, kTypeInteger, kGetProcessUsageParams, getProcessUsage},
    {FunctionId::EndProcess, 8009, kTypeInteger, kEndProcessParams, endProcess, Effect::Acts},
    {FunctionId::ControlService, 8010, kTypeInteger, kControlServiceParams, controlService,
     Effect::Acts},
    {FunctionId::GetVolumes, 8011, kTypeInteger, kGetVolumesParams, getVolumes},
    {FunctionId::GetConnections, 8012, kTypeInteger, kGetConnectionsParams, getConnections},
    {FunctionId::GetNetworkAdapters, 8013, kTypeInteger, kGetNetworkAdaptersParams,
     getNetworkAdapters},
    {FunctionId::GetProcessorUsage, 8014, kTypeInteger, kGetProcessorUsageParams,
     getProcessorUsage},
    {FunctionId::GetMemoryInfo, 8015, kTypeInteger, kGetMemoryInfoParams, getMemoryInfo},
    {FunctionId::SetProcessPriority, 8016, kTypeInteger, kSetProcessPriorityParams,
     setProcessPriority, Effect::Acts},
    {FunctionId::SuspendProcess, 8017, kTypeInteger, kSuspendProcessParams, suspendProcess,
     Effect::Acts},
    {FunctionId::ResumeProcess, 8018, kTypeInteger, kResumeProcessParams, resumeProcess,
     Effect::Acts},
};

// A mistake in a row shows when the library is built, not when a host calls.
// Ids start at 1000: the tests, the soak and the fuzzing rely on ids below
// (0, -1, 999) never being a function's.
constexpr bool rowsAreSound() {
    for (std::size_t i = 0; i < std::size(kScriptFunctions); ++i) {
        const FunctionDescriptor& row = kScriptFunctions[i];
        if (static_cast<std::int32_t>(row.id) < 1000) return false;
        if (row.resultType != kTypeInteger && row.resultType != kTypeCharacter) return false;
        if (row.params.empty() || row.params.size() > kParamSlots) return false;
        if (row.effect == Effect::Acts && row.resultType != kTypeInteger) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kScriptFunctions[j].id == row.id) return false;
        }
    }
    return true;
}
static_assert(rowsAreSound(),
              "each row: an id of 1000 or more of its own, an integer or text result (an "
              "integer for a function that acts), 1 to 6 parameters");

}  // namespace

std::span<const FunctionDescriptor> scriptFunctions() {
    return kScriptFunctions;
}

const FunctionDescriptor* findScriptFunction(std::int32_t id) {
    // Ids are compared as plain integers, so any number may be passed: 1003 gives the fourth row,
    // while 999 matches none. The pointer refers to the static table and needs no release.
    for (const FunctionDescriptor& row : kScriptFunctions) {
        if (static_cast<std::int32_t>(row.id) == id) return &row;
    }
    return nullptr;
}

}  // namespace ludra
