#include "bridge/acting_call.h"

#include <cstddef>

#include "glue/value_handle.h"

namespace ludra {
namespace {

// The type code of a value that holds nothing.
constexpr std::int32_t kTypeEmpty = 0;

bool holdsAValue(const ParamRecord& param) {
    if (param.value == nullptr) return false;
    const std::int32_t type = ValueHandle(param.value).GetType();
    return type != kTypeEmpty && type != kTypeList;
}

}  // namespace

bool argumentsHoldValues(const FunctionDescriptor& function, const ScriptCall& call) {
    if (call.paramCount > function.params.size()) return true;  // the function's -1
    for (std::size_t k = 0; k < call.paramCount && k < std::size_t{kParamSlots}; ++k) {
        const std::int32_t declared = function.params[k].type;
        if (declared != kTypeInteger && declared != kTypeCharacter) continue;
        if (call.params[k] == nullptr || !holdsAValue(*call.params[k])) return false;
    }
    return true;
}

}  // namespace ludra
