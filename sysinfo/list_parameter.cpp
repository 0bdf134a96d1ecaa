#include "sysinfo/list_parameter.h"

#include "glue/param_chain.h"

namespace ludra {

std::uint32_t processIdOption(const ScriptCall& call) {
    if (call.paramCount < 2) return 0;
    return static_cast<std::uint32_t>(ValueHandle(call.params[1]->value).GetLong());
}

namespace detail {

void finishListing(const ScriptCall& call, ScriptResult& result, const ListHandle& list,
                   FillOutcome outcome) {
    // A touched list is marked whatever the outcome: the host must not take
    // a list that lost its rows or gained columns for the one it passed.
    if (list.touched()) markChanged(call.callInfo, 1);
    // A refused row makes the listing a failed one: the script must not take
    // the rows it got for all there are.
    if (outcome == FillOutcome::Filled && list.rowRefused()) outcome = FillOutcome::CouldNotList;
    switch (outcome) {
        case FillOutcome::Filled: result.integer = kSuccess; return;
        case FillOutcome::CouldNotList: result.integer = kListingFailed; return;
        case FillOutcome::OutOfMemory: result.outOfMemory = true; return;
    }
}

}  // namespace detail
}  // namespace ludra
