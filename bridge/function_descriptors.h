// What the catalogue tells the host about each static function: its id, the
// string holding its name and help text, its result type and its parameters.
// Constant data, in the field order the host reads.
#pragma once

#include <cstdint>
#include <span>

namespace ludra {

struct ParamDescriptor {
    std::int32_t textString;  // string number of the parameter's description
    std::int32_t type;        // type code
    std::uint32_t flags;
    std::uint32_t extendedFlags;
};

struct FunctionDescriptor {
    std::int32_t id;          // the id MSG_CALL_FUNCTION carries
    std::int32_t nameString;  // string number of "name:call form and help text"
    std::int32_t resultType;  // type code
    std::int32_t paramCount;
    const ParamDescriptor* params;
    std::uint32_t flags;
    std::uint32_t extendedFlags;
};

// Set on a list parameter the function fills for the script.
constexpr std::uint32_t kParamFilledByFunction = 0x200000;

// The five functions, in the order the catalogue lists them.
std::span<const FunctionDescriptor> functionDescriptors();

}  // namespace ludra
