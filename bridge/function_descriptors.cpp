/*
 * Builds constant catalogue rows, each tying a function id to its string numbers, result type and
 * parameter array, and hands them out as one span. A row holds only a pointer to its parameters,
 * so the arrays are namespace-scope constants that last as long as the table itself.
 */
#include "bridge/function_descriptors.h"

#include <cstddef>

#include "bridge/host_records.h"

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

// Takes the count from the array itself, so the two cannot disagree.
template <std::size_t N>
constexpr FunctionDescriptor describe(std::int32_t id, std::int32_t nameString,
                                      std::int32_t resultType, const ParamDescriptor (&params)[N]) {
    // N is deduced from the array argument: kGetProcessListParams has three entries, so its row
    // gets paramCount 3. Both function flag fields are always 0 here.
    return {id, nameString, resultType, static_cast<std::int32_t>(N), params, 0, 0};
}

constexpr FunctionDescriptor kFunctionDescriptors[] = {
    describe(1000, 8000, kTypeCharacter, kDecToHexParams),
    describe(1001, 8001, kTypeInteger, kHexToDecParams),
    describe(1002, 8002, kTypeInteger, kGetProcessListParams),
    describe(1003, 8003, kTypeInteger, kGetServiceListParams),
    describe(1004, 8004, kTypeCharacter, kGetOsVersionParams),
};

}  // namespace

std::span<const FunctionDescriptor> functionDescriptors() {
    return kFunctionDescriptors;
}

}  // namespace ludra
