#include "sysinfo/list_parameter.h"

#include "glue/param_chain.h"

namespace ludra::detail {

void finishListing(const ScriptCall& call, ScriptResult& result, const ListHandle& list,
                   FillOutcome outcome) {
    // A touched list is marked whatever the outcome: the host must not take
    // a list that lost its rows or gained columns for the one it passed.
    if (list.touched()) markChanged(call.callInfo, 1);
    switch (outcome) {
        case FillOutcome::Filled: result.integer = kSuccess; return;
        case FillOutcome::CouldNotList: result.integer = kListingFailed; return;
        case FillOutcome::OutOfMemory: result.outOfMemory = true; return;
    }
}

}  // namespace ludra::detail
