// The machine $endprocess is tested on, and what it must give when Windows
// calls fail: a plain model of the call over that machine, written from what
// the function promises rather than from the library. It replays the calls
// in order and counts them with WindowsCalls (fault_walk_scenario.h), so
// that one injected failure hits the same call in the model and in the
// library.
#pragma once

#include <optional>
#include <vector>

#include "platform/native_windows.h"
#include "tests/native/walks/fault_walk_scenario.h"

namespace ludra::testing {

inline constexpr DWORD kEndHostPid = 4000;
// The tree: runaway.exe (5000) started 5100 and 5300; 5100 started 5200.
// 5400 names 5100 as its parent, but is older than 5100: it was started by
// an earlier process that had the id 5100. 5500 is 5400's child.
inline constexpr DWORD kRootPid = 5000;
inline constexpr DWORD kChildPid = 5100;
inline constexpr DWORD kGrandchildPid = 5200;
inline constexpr DWORD kSecondChildPid = 5300;
inline constexpr DWORD kStaleChildPid = 5400;
inline constexpr DWORD kStaleGrandchildPid = 5500;
// The tree's child runs a service, kTreeServiceName, whose failure actions
// restart it (not the machine).
inline constexpr DWORD kServiceHostPid = kChildPid;
inline constexpr char16_t kTreeServiceName[] = u"TreeWorker";
// The root's creation time, 134421022141234567, as $getprocessdetails writes it.
inline constexpr char kRootCreated[] = "2026-12-18T21:16:54.123Z";
inline constexpr std::int64_t kRootCreation = 134421022141234567;

// The tree from the root down, generation by generation, in the order the
// machine lists the processes; ended from the last to the first.
inline const std::vector<DWORD> kTreeOrder = {kRootPid, kChildPid, kSecondChildPid, kGrandchildPid};

// The idle process, System, the host (the library's own process) and the
// tree above, each with one thread (its id + 1), every process ending at
// once when terminated; a Windows that knows which processes and threads are
// critical (none here). Resets every fake first.
void describeTreeMachine();

// $endprocess(kRootPid, wholeTree, kRootCreated) with `injection` failing.
Expected expectEndProcess(const std::optional<Injection>& injection, bool wholeTree);

}  // namespace ludra::testing
