// The processes one call of a function that acts on processes ($endprocess,
// $suspendprocess, $resumeprocess, $setprocesspriority) acts on, read and
// checked the same way for every act:
//
//   1. the request: a process id, whether its whole tree is meant, and the
//      creation time that names it (ActRequest);
//   2. the processes: the one process, or its tree from one system answer
//      (process_tree.h), root first, every process after its parent;
//   3. the refusals by id alone, for every process, before any is opened;
//   4. every process opened with the access the act needs and checked
//      (acted_process.h): the one meant, still running, not refused.
//
// Only when all of them pass does the function act; a refusal or a failure
// on the way acts on nothing. Handles are closed on every way out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/script_call.h"
#include "glue/heap_block.h"
#include "platform/win_api.h"
#include "sysinfo/processes/process_identity.h"

namespace ludra {

struct ActRequest {
    std::int32_t processId = 0;
    bool wholeTree = false;
    bool creationGiven = false;
    std::int64_t creationTime = 0;  // the start of the millisecond given
    bool creationParsed = false;
    // The id is no process id, or the creation time no time: -6.
    bool outOfRange() const { return processId < 0 || (creationGiven && !creationParsed); }
};

// Reads the id from parameter 1, the tree flag from parameter `treeParam`
// (1-based; 0: the function has none) and the creation time from parameter
// `creationParam`, each when the call has it.
ActRequest readActRequest(const ScriptCall& call, std::int32_t treeParam,
                          std::int32_t creationParam);

// The arguments of a function called as f(integer processId, [bool
// wholeTree], [string creationTime]); false, with -1 or -6 in `result`, for
// a wrong number of them or one out of range.
bool readTreeCall(const ScriptCall& call, ActRequest& request, ScriptResult& result);

// What a step of gathering or checking gave: go on, or a status to answer,
// or no memory.
struct ActStep {
    bool goOn = true;
    std::int32_t status = kSuccess;
    bool outOfMemory = false;
};
inline constexpr ActStep kGoOn{};
constexpr ActStep answer(std::int32_t status) {
    return {false, status, false};
}
inline constexpr ActStep kOutOfMemory{false, kSuccess, true};

// Gives the step's status, or its running out of memory, as the call's result.
void answerWith(const ActStep& step, ScriptResult& result);

// Reports the failed `apiName` with the thread's last error and gives the
// status an act answers for it: -9 for access denied, else -12.
std::int32_t reportedStatus(const char16_t* apiName);

class ActedProcesses {
public:
    ActedProcesses() = default;
    ~ActedProcesses();
    ActedProcesses(const ActedProcesses&) = delete;
    ActedProcesses& operator=(const ActedProcesses&) = delete;

    // Steps 2 and 3: the processes `request` names, none of them refused by
    // its id (-10); -7 for a root no system answer lists, or not created
    // when the request says; -12 (reported) when the system answer cannot
    // be had.
    ActStep gather(const ActRequest& request);

    // Step 4, with `access` for the act: every process opened and checked,
    // the first failure or refusal the answer. A process that is gone (or
    // has ended, or whose id is another's now) keeps no handle: the root is
    // then "no such process" (-7), any other member ended by itself.
    ActStep openAll(DWORD access);

    // Both steps; false when the call stops there, its status (or its
    // running out of memory) then written into `result`.
    bool prepare(const ActRequest& request, DWORD access, ScriptResult& result);

    // The processes, root first, every one after its parent; the handle of
    // one that is passed over (gone) is null.
    std::size_t size() const { return size_; }
    HANDLE handle(std::size_t index) const { return members_[index].handle; }

private:
    struct Member {
        MeantProcess meant;
        HANDLE handle;
    };
    bool allocate(std::size_t count);
    void add(const MeantProcess& meant) { members_[size_++] = {meant, nullptr}; }
    ActStep gatherTree(const ActRequest& request);

    HeapArray<Member> members_;
    std::size_t size_ = 0;
};

}  // namespace ludra
