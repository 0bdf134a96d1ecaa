// What the dispatch checks before it runs a function that acts (its row's
// Effect::Acts), so that nothing is done that the script cannot be told of
// or did not ask for:
//
//   - the result value must have been made: a host whose NewValue answers
//     null for it could not hand the script the count of what was done, so
//     the function is not run and the message answers 0;
//   - each parameter given, up to those the row declares, where an integer
//     or a text is declared, must hold something the host can read as one: a
//     null value, a value that holds nothing, or a list gives -6
//     (ArgumentOutOfRange) without the function being run. Any other value
//     is read as the host converts it (the text "316" is 316 where an integer
//     is declared). A call with more parameters than declared is left to the
//     function, which answers -1 for it.
//
// The listings, which act on nothing, keep the host's conversions as they
// are.
#pragma once

#include "bridge/script_call.h"
#include "bridge/script_functions.h"

namespace ludra {

// True when every parameter of `call` that `function` declares as an
// integer or a text holds a value that reads as one.
bool argumentsHoldValues(const FunctionDescriptor& function, const ScriptCall& call);

}  // namespace ludra
