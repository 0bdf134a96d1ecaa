// Filling the list a script passes as parameter 1: the one sequence every
// listing follows, with one rule for each way it can end.
//
//   1. The parameter count is checked against the function's rule: outside
//      it, -1 (kParamError) and nothing else is called.
//   2. Parameter 1's value is asked its type, before anything else is asked
//      of it: a value that is not of list type gives 0 and nothing is done.
//   3. The function reads its other parameters (its options), if it has any.
//   4. The list is taken (GetList, NewList): a value that yields no list
//      gives 0 and nothing is done; a list on which the host gives no handle
//      gives -2 (kListingFailed) without Windows being asked, the list not
//      marked.
//   5. The function's fill runs: it clears the list if it has rows, defines
//      its columns and adds its rows (glue/list_writing.h), and says how it
//      ended.
//   6. Parameter 1 is marked as changed when the fill touched the list
//      (cleared it, defined a column, added a row), whatever happened after.
//   7. The result: 0 when the fill filled the list, -2 when it could not list
//      (having reported the failed Windows call) or the host refused one of
//      its rows (AddRow answered -1: the fill stops at a RowWriter that was
//      not `added()`), or the message's out-of-memory failure
//      (bridge/script_call.h).
//
// A listing is then its options, its fill and one call:
//
//   bool fillThings(ListHandle& list) {      // false: reported, gives -2
//       clearIfItHasRows(list);
//       defineColumns(list, 1, kThingColumns);
//       ...
//       ValueHandle cell;
//       for (...) {
//           RowWriter row(list, cell);
//           if (!row.added()) return true;   // the refused row gives -2
//           row.setLong(1, ...);
//       }
//       return true;
//   }
//   void getThings(const ScriptCall& call, ScriptResult& result) {
//       fillListParameter(call, result, kExactlyOneParameter, fillThings);
//   }
//
// A fill may return bool (true: filled, false: could not list) or a
// FillOutcome when it can also run out of memory. A listing with options
// passes a reader, called at step 3, whose answer the fill gets beside the
// list: fill(ListHandle&, const Options&).
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "bridge/script_call.h"
#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"

namespace ludra {

// The parameter counts a listing accepts.
struct ParamCountRule {
    std::uint16_t least;
    std::uint16_t most;
};
inline constexpr ParamCountRule kExactlyOneParameter{1, 1};
// The list and whatever options follow; more parameters are not looked at.
inline constexpr ParamCountRule kOneOrMoreParameters{1, 0xFFFF};
// A listing that one process id may narrow: the list, then optionally the id.
inline constexpr ParamCountRule kListAndProcessId{1, 2};

// The reader of that option: parameter 2 read as an integer (a negative one
// as the id of its bits), 0, also without a second parameter, for every
// process.
std::uint32_t processIdOption(const ScriptCall& call);

enum class FillOutcome {
    Filled,        // 0
    CouldNotList,  // -2, the failed Windows call reported
    OutOfMemory,   // the message fails
};

namespace detail {

inline FillOutcome asOutcome(bool filled) {
    return filled ? FillOutcome::Filled : FillOutcome::CouldNotList;
}
inline FillOutcome asOutcome(FillOutcome outcome) {
    return outcome;
}

// Steps 6 and 7, once the fill has ended.
void finishListing(const ScriptCall& call, ScriptResult& result, const ListHandle& list,
                   FillOutcome outcome);

struct NoOptions {};

}  // namespace detail

template <typename ReadOptions, typename Fill>
void fillListParameter(const ScriptCall& call, ScriptResult& result, ParamCountRule counts,
                       ReadOptions&& readOptions, Fill&& fill) {
    if (call.paramCount < counts.least || call.paramCount > counts.most ||
        call.params[0] == nullptr) {
        result.integer = kParamError;
        return;
    }
    const ValueHandle listValue(call.params[0]->value);
    if (!holdsList(listValue)) {
        result.integer = kSuccess;
        return;
    }
    const auto options = std::forward<ReadOptions>(readOptions)(call);
    std::optional<ListHandle> list = listValue.GetList();
    if (!list) {
        result.integer = kSuccess;
        return;
    }
    if (list->list() == nullptr) {
        result.integer = kListingFailed;
        return;
    }
    const FillOutcome outcome = detail::asOutcome(std::forward<Fill>(fill)(*list, options));
    detail::finishListing(call, result, *list, outcome);
}

template <typename Fill>
void fillListParameter(const ScriptCall& call, ScriptResult& result, ParamCountRule counts,
                       Fill&& fill) {
    fillListParameter(
        call, result, counts, [](const ScriptCall&) { return detail::NoOptions{}; },
        [&fill](ListHandle& list, detail::NoOptions) { return fill(list); });
}

}  // namespace ludra
