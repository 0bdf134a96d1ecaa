/*
 * Keeps a counter and one planned failure for each kind of call, indexed by its enumerator. A new
 * plan replaces the old one but leaves the count running.
 */
#include "fakewin/fault_points.h"

#include "platform/native_windows.h"

namespace fakewin {
namespace {

struct FaultPoint {
    int calls = 0;
    int failAt = -1;  // call number that fails; 0 = every call; -1 = none
    std::uint32_t error = 0;
};

FaultPoint points[kCallKinds];

}  // namespace

void failCall(Call call, std::uint32_t error, int occurrence) {
    FaultPoint& point = points[static_cast<int>(call)];
    // Stored as an absolute call number: after 3 calls, an occurrence of 2 gives 5, so the second
    // call from now fails, and only that one.
    point.failAt = occurrence == 0 ? 0 : point.calls + occurrence;
    point.error = error;
}

bool shouldFail(Call call, std::uint32_t& error) {
    FaultPoint& point = points[static_cast<int>(call)];
    ++point.calls;
    if (point.failAt == 0 || point.failAt == point.calls) {
        error = point.error;
        return true;
    }
    return false;
}

bool failsWithLastError(Call call) {
    std::uint32_t error = 0;
    if (!shouldFail(call, error)) return false;
    SetLastError(error);
    return true;
}

int callCount(Call call) {
    return points[static_cast<int>(call)].calls;
}

void resetFaults() {
    for (FaultPoint& point : points) point = FaultPoint{};
}

}  // namespace fakewin
