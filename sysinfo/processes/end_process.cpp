// $endprocess(integer processId, [bool wholeTree], [string creationTime])
//
// Ends the process (as TerminateProcess does, with exit code 1), then waits
// a bounded moment until it has ended, so that a listing right after the
// call no longer shows it. With `wholeTree` true, also every process it
// started, and those started, and so on, from one system answer (a child
// belongs to a parent only when created no earlier than it), ended leaves
// first. With `creationTime` given, in the form $getprocessdetails gives it
// (2026-12-18T21:16:54.123Z), the process is ended only if it is the one
// created in that millisecond: otherwise the id has gone to another process
// meanwhile, and nothing is ended.
//
//   $endprocess(4242)                                      1
//   $endprocess(4242, kTrue)                               3: it and two it started
//   $endprocess(4242, kFalse, "2026-12-18T21:16:54.123Z")  1, or -7 for another process
//
// Results: the number of processes ended (1 or more); else nothing was
// ended (but see below):
//   -1  a wrong number of parameters
//   -6  an id below 0, a creation time that does not parse
//   -7  no process has the id (or it was created at another time); also
//       when it (every process of the tree) ended by itself meanwhile
//   -9  Windows denied the access (reported with the system message)
//   -10 refused: the idle process (0), System (4), the host's own process,
//       a critical process (one whose end stops Windows), one whose
//       criticality Windows will not tell (reported); for a tree, when any
//       process in it is refused
//   -12 any other failure of Windows (reported)
// Every process is opened and checked (the one meant, still running, not
// refused) before the first is ended, so -9 and -12 of the checks end
// nothing either. Should Windows then fail to end a process of a tree, the
// call stops there with -9 or -12 (reported), and the processes ended
// before it stay ended.
//
// Only the access ending and waiting need is asked for, and no privilege is
// enabled: a process of another user or a protected one gives -9. A process
// of the tree that ends by itself meanwhile is no error and is not counted.
// The waits take at most kMostWaitMs in all; a process still ending then
// counts as ended (Windows ends it; a listing may show it a moment longer).
#include <cstdint>

#include "glue/heap_block.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/flag_parameter.h"
#include "sysinfo/functions.h"
#include "sysinfo/processes/acted_process.h"
#include "sysinfo/processes/process_snapshot.h"
#include "sysinfo/processes/process_tree.h"
#include "sysinfo/system_error.h"
#include "sysinfo/text_parameter.h"
#include "sysinfo/utc_time_text.h"

namespace ludra {
namespace {

// Ending it and waiting for its end (the checks add what they need).
constexpr DWORD kEndAccess = SYNCHRONIZE | PROCESS_TERMINATE;
// What `taskkill /f` leaves as the exit code.
constexpr UINT kExitCode = 1;
// All the waits of one call together.
constexpr ULONGLONG kMostWaitMs = 5000;

struct EndRequest {
    std::int32_t processId = 0;
    bool wholeTree = false;
    bool creationGiven = false;
    std::int64_t creationTime = 0;  // the start of the millisecond given
    bool creationParsed = false;
};

EndRequest readRequest(const ScriptCall& call) {
    EndRequest request;
    request.processId = ValueHandle(call.params[0]->value).GetLong();
    if (call.paramCount >= 2) request.wholeTree = flagIsTrue(call.params[1]);
    if (call.paramCount >= 3 && call.params[2] != nullptr) {
        request.creationGiven = true;
        const TextArgument<> text(*call.params[2]);
        request.creationParsed = parseUtcTime(text.units(), text.unitCount(), request.creationTime);
    }
    return request;
}

// One process to end, and the handle it is ended through once opened (none:
// it ended by itself, or has not been opened yet).
struct Target {
    MeantProcess meant;
    HANDLE handle;
};

// The processes of one call, with their handles closed on every way out.
class Targets {
public:
    Targets() = default;
    ~Targets() {
        for (std::size_t i = 0; i < size_; ++i) {
            if (targets_[i].handle != nullptr) CloseHandle(targets_[i].handle);
        }
    }
    Targets(const Targets&) = delete;
    Targets& operator=(const Targets&) = delete;

    // Room for `count` processes; false when the memory cannot be had.
    bool allocate(std::size_t count) {
        targets_ = HeapArray<Target>(count);
        return static_cast<bool>(targets_);
    }
    void add(const MeantProcess& meant) { targets_[size_++] = {meant, nullptr}; }
    std::size_t size() const { return size_; }
    Target& operator[](std::size_t index) const { return targets_[index]; }

private:
    HeapArray<Target> targets_;
    std::size_t size_ = 0;
};

// What gathering the processes or checking them gave: go on, or a status
// to answer, or no memory.
struct Step {
    bool goOn = true;
    std::int32_t status = kSuccess;
    bool outOfMemory = false;
};
constexpr Step kGoOn{};
constexpr Step answer(std::int32_t status) {
    return {false, status, false};
}
constexpr Step kOutOfMemory{false, kSuccess, true};

// Reports the failed call (the thread's last error) and gives its status.
std::int32_t reportedStatus(const char16_t* apiName) {
    const DWORD error = GetLastError();
    reportSystemError(apiName);
    return error == ERROR_ACCESS_DENIED ? kAccessDenied : kWindowsError;
}

Step gatherOne(const EndRequest& request, Targets& targets) {
    if (!targets.allocate(1)) return kOutOfMemory;
    targets.add({static_cast<DWORD>(request.processId),
                 request.creationGiven ? Identity::Millisecond : Identity::Any,
                 request.creationTime});
    return kGoOn;
}

Step gatherTree(const EndRequest& request, Targets& targets) {
    const auto rootId = static_cast<DWORD>(request.processId);
    SystemProcessSnapshot snapshot;
    switch (snapshot.take()) {
        case FillOutcome::Filled: break;
        case FillOutcome::OutOfMemory: return kOutOfMemory;
        case FillOutcome::CouldNotList: return answer(kWindowsError);  // reported
    }
    ProcessTree tree;
    switch (tree.read(snapshot, rootId)) {
        case ProcessTree::Read::Found: break;
        case ProcessTree::Read::NoSuchRoot: return answer(kNoSuchProcess);
        case ProcessTree::Read::OutOfMemory: return kOutOfMemory;
    }
    if (request.creationGiven && !createdInMillisecond(tree[0].creationTime, request.creationTime))
        return answer(kNoSuchProcess);
    if (!targets.allocate(tree.size())) return kOutOfMemory;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        targets.add({tree[i].processId, Identity::Exact, tree[i].creationTime});
    }
    return kGoOn;
}

// Opens the process and checks it (acted_process.h). A process that is
// gone, or has ended, or whose id has gone to another, keeps no handle: the
// root is then "no such process", any other member ended by itself.
Step openAndCheck(Target& target, bool isRoot, ProcessRefusals& refusals) {
    OpenedForAct opened = openToActOn(target.meant, kEndAccess, refusals);
    switch (opened.outcome) {
        case OpenedForAct::Outcome::Opened: target.handle = opened.handle.release(); return kGoOn;
        case OpenedForAct::Outcome::Gone: return isRoot ? answer(kNoSuchProcess) : kGoOn;
        case OpenedForAct::Outcome::OutOfMemory: return kOutOfMemory;
        default: return answer(statusOf(opened));
    }
}

enum class Wait { Ended, StillEnding, Failed };

// Waits for the process to end until `deadline` (GetTickCount64's time) at
// the latest; a failed wait is reported.
Wait waitForEnd(HANDLE process, ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    const DWORD waited = WaitForSingleObject(process, left);
    if (waited == WAIT_OBJECT_0) return Wait::Ended;
    if (waited == WAIT_TIMEOUT) return Wait::StillEnding;
    reportSystemError(u"WaitForSingleObject");
    return Wait::Failed;
}
// Ends the opened targets from the last to the first (leaves first); the
// number ended, or the status of the first process Windows would not end.
std::int32_t endLeavesFirst(const Targets& targets) {
    const ULONGLONG deadline = GetTickCount64() + kMostWaitMs;
    std::int32_t ended = 0;
    for (std::size_t i = targets.size(); i-- > 0;) {
        const HANDLE process = targets[i].handle;
        if (process == nullptr) continue;
        if (TerminateProcess(process, kExitCode)) {
            ++ended;
            waitForEnd(process, deadline);
            continue;
        }
        // Windows refuses to end a process that is ending or has ended: one
        // that ends by itself meanwhile.
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && waitForEnd(process, deadline) == Wait::Ended) continue;
        SetLastError(error);
        return reportedStatus(u"TerminateProcess");
    }
    return ended > 0 ? ended : kNoSuchProcess;
}

void answerWith(const Step& step, ScriptResult& result) {
    result.integer = step.status;
    result.outOfMemory = step.outOfMemory;
}

}  // namespace

void endProcess(const ScriptCall& call, ScriptResult& result) {
    if (call.paramCount < 1 || call.paramCount > 3 || call.params[0] == nullptr) {
        result.integer = kParamError;
        return;
    }
    const EndRequest request = readRequest(call);
    if (request.processId < 0 || (request.creationGiven && !request.creationParsed)) {
        result.integer = kArgumentOutOfRange;
        return;
    }
    if (isRefusedId(static_cast<DWORD>(request.processId))) {
        result.integer = kRefusedByLibrary;
        return;
    }
    Targets targets;
    Step step = request.wholeTree ? gatherTree(request, targets) : gatherOne(request, targets);
    if (!step.goOn) return answerWith(step, result);
    // Every process is checked before the first is ended: a refusal or a
    // failure ends nothing. Those refused by their id alone need no call.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (isRefusedId(targets[i].meant.processId))
            return answerWith(answer(kRefusedByLibrary), result);
    }
    ProcessRefusals refusals;
    for (std::size_t i = 0; i < targets.size() && step.goOn; ++i) {
        step = openAndCheck(targets[i], i == 0, refusals);
    }
    if (!step.goOn) return answerWith(step, result);
    result.integer = endLeavesFirst(targets);
}

}  // namespace ludra
