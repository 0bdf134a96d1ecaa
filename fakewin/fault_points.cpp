#include "fakewin/fault_points.h"

namespace fakewin {
namespace {

struct FaultPoint {
    int calls = 0;
    int failAt = -1;  // call number that fails; 0 = every call; -1 = none
    std::uint32_t error = 0;
};

FaultPoint points[kCallKinds];

}  // namespace

const char* callName(Call call) {
    static const char* const names[kCallKinds] = {"CreateToolhelp32Snapshot(processes)",
                                                  "CreateToolhelp32Snapshot(modules)",
                                                  "CreateToolhelp32Snapshot(threads)",
                                                  "Process32FirstW",
                                                  "Process32NextW",
                                                  "Module32FirstW",
                                                  "Module32NextW",
                                                  "Thread32First",
                                                  "Thread32Next",
                                                  "OpenProcess",
                                                  "GetPriorityClass",
                                                  "OpenSCManagerW",
                                                  "EnumServicesStatusW(probe)",
                                                  "EnumServicesStatusW(fetch)",
                                                  "NetWkstaGetInfo",
                                                  "FormatMessageW",
                                                  "LoadStringW",
                                                  "NtQuerySystemInformation",
                                                  "NtQueryInformationProcess",
                                                  "ReadProcessMemory",
                                                  "QueryFullProcessImageNameW",
                                                  "OpenProcessToken",
                                                  "GetTokenInformation",
                                                  "LookupAccountSidW"};
    const int index = static_cast<int>(call);
    return index >= 0 && index < kCallKinds ? names[index] : "?";
}

void failCall(Call call, std::uint32_t error, int occurrence) {
    FaultPoint& point = points[static_cast<int>(call)];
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

int callCount(Call call) {
    return points[static_cast<int>(call)].calls;
}

void resetFaults() {
    for (FaultPoint& point : points) point = FaultPoint{};
}

}  // namespace fakewin
