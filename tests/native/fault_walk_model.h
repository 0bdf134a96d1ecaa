// What $getprocesslist must give when Windows calls fail: a plain model of the
// listing, written from its description rather than from the library, over
// the machine the fake Windows describes at the moment.
//
// The model also counts the Windows calls the listing makes, kind by kind, the
// way the fake counts them, so that one injected failure ("the 3rd
// OpenProcess fails with error 5") hits the same call in the model and in the
// library, and a walk can tell whether the library made exactly the calls it
// should.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fakewin/fault_points.h"
#include "message_outcome.h"
#include "platform/native_windows.h"
#include "refhost/reference_host.h"

namespace ludra::testing {

// One Windows call made to fail: the `occurrence`-th call of its kind (counted
// from 1 when the message starts), or every call when `occurrence` is 0.
struct Injection {
    fakewin::Call call;
    int occurrence;
    DWORD error;
};

std::string describe(const Injection& injection);

// Windows calls made, by kind, indexed by the kind's number as the fake's
// loops over its kinds count it.
struct CallCounts {
    std::array<int, fakewin::kCallKinds> byKind{};

    int& operator[](int kind) { return byKind[static_cast<std::size_t>(kind)]; }
    int operator[](int kind) const { return byKind[static_cast<std::size_t>(kind)]; }
    bool operator==(const CallCounts&) const = default;
};

struct ExpectedListing {
    std::int32_t status = 0;
    refhost::ListSnapshot list;  // what a list that was empty before holds afterwards
    std::vector<Report> reports;
    CallCounts calls{};  // Windows calls made, by kind
};

// The listing into an empty list with these flags on fakewin::machine() as it
// is now, with `injection` failing (none: nothing fails but what the machine
// itself refuses).
ExpectedListing expectProcessListing(bool modules, bool threads,
                                     const std::optional<Injection>& injection);

// The report the library makes for `apiName` failing with `code`, given
// whether FormatMessageW gives the system message.
Report expectedReport(std::u16string_view apiName, DWORD code, bool withMessage);

// UTF-16 to code points, for texts of the fake machine.
std::u32string widen(std::u16string_view text);

}  // namespace ludra::testing
