// A script's boolean option, read as every function reads one.
#pragma once

#include "bridge/host_records.h"
#include "glue/value_handle.h"

namespace ludra {

// True only for a parameter that is there, is of boolean type and that the
// host reads as true; an integer 1 or any other answer of GetBool is false.
inline bool flagIsTrue(const ParamRecord* param) {
    if (param == nullptr) return false;
    const ValueHandle flag(param->value);
    return flag.GetType() == kTypeBoolean && flag.GetBool() == kHostTrue;
}

}  // namespace ludra
