// What $suspendprocess, $resumeprocess and $setprocesspriority must give
// when Windows calls fail, on $endprocess's tree machine
// (end_process_model.h): plain models of the calls, written from what the
// functions promise, replaying the checks every act on a process makes
// (acted_model.h) and then the act, counted with WindowsCalls.
#pragma once

#include <optional>

#include "platform/native_windows.h"
#include "tests/native/walks/fault_walk_scenario.h"

namespace ludra::testing {

inline constexpr std::int32_t kSetProcessPriority = 1016;
inline constexpr std::int32_t kSuspendProcess = 1017;
inline constexpr std::int32_t kResumeProcess = 1018;

// The access each act opens a process with: its own and the checks'.
inline constexpr DWORD kCheckAccess = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;
inline constexpr DWORD kHoldAccess = PROCESS_SUSPEND_RESUME | kCheckAccess;
inline constexpr DWORD kPriorityAccess = PROCESS_SET_INFORMATION | kCheckAccess;

// $suspendprocess (`suspending`) or $resumeprocess(kRootPid, wholeTree,
// kRootCreated) with `injection` failing.
Expected expectHold(const std::optional<Injection>& injection, bool wholeTree, bool suspending);

// $setprocesspriority(kRootPid, "belownormal", kRootCreated) with
// `injection` failing.
Expected expectSetPriority(const std::optional<Injection>& injection);

}  // namespace ludra::testing
