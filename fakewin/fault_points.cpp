/*
 * Counts the calls of each kind and decides which of them fail. One table, indexed by the Call
 * value, holds a count and at most one planned failure per kind. failCall plans against the
 * current count, shouldFail advances it and compares, and resetFaults clears both. A new failCall
 * for a kind replaces its earlier plan.
 */
#include "fakewin/fault_points.h"

#include "platform/native_windows.h"
#include "platform/win_api.h"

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
    // Turns a relative occurrence into an absolute call number: after 3 calls, occurrence 2 gives
    // 5, so call 4 passes, call 5 fails and call 6 passes again.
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

std::int32_t statusForError(std::uint32_t error) {
    constexpr auto kStatusInvalidHandle = static_cast<NTSTATUS>(0xC0000008);
    switch (error) {
        case ERROR_ACCESS_DENIED: return ludra::win::kStatusAccessDenied;
        case ERROR_INVALID_PARAMETER: return ludra::win::kStatusInvalidParameter;
        case ERROR_PARTIAL_COPY: return ludra::win::kStatusPartialCopy;
        case ERROR_NOT_ENOUGH_MEMORY: return ludra::win::kStatusNoMemory;
        case ERROR_INVALID_HANDLE: return kStatusInvalidHandle;
        // Keeps the low 16 bits of the error: 126 (0x7E) becomes 0xC007007E. Even error 0 yields a
        // failure status.
        default: return static_cast<NTSTATUS>(0xC0070000u | (error & 0xFFFFu));
    }
}

}  // namespace fakewin
