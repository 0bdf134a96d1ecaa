#include "sysinfo/processes/acted_processes.h"

#include "glue/value_handle.h"
#include "sysinfo/flag_parameter.h"
#include "sysinfo/processes/acted_process.h"
#include "sysinfo/processes/process_refusals.h"
#include "sysinfo/processes/process_snapshot.h"
#include "sysinfo/processes/process_tree.h"
#include "sysinfo/system_error.h"
#include "sysinfo/text_parameter.h"
#include "sysinfo/utc_time_text.h"

namespace ludra {

ActRequest readActRequest(const ScriptCall& call, std::int32_t treeParam,
                          std::int32_t creationParam) {
    ActRequest request;
    request.processId = ValueHandle(call.params[0]->value).GetLong();
    if (treeParam > 0 && call.paramCount >= treeParam) {
        request.wholeTree = flagIsTrue(call.params[treeParam - 1]);
    }
    if (call.paramCount >= creationParam && call.params[creationParam - 1] != nullptr) {
        request.creationGiven = true;
        const TextArgument<> text(*call.params[creationParam - 1]);
        request.creationParsed = parseUtcTime(text.units(), text.unitCount(), request.creationTime);
    }
    return request;
}

bool readTreeCall(const ScriptCall& call, ActRequest& request, ScriptResult& result) {
    if (call.paramCount < 1 || call.paramCount > 3 || call.params[0] == nullptr) {
        result.integer = kParamError;
        return false;
    }
    request = readActRequest(call, 2, 3);
    if (request.outOfRange()) {
        result.integer = kArgumentOutOfRange;
        return false;
    }
    return true;
}

void answerWith(const ActStep& step, ScriptResult& result) {
    result.integer = step.status;
    result.outOfMemory = step.outOfMemory;
}

std::int32_t reportedStatus(const char16_t* apiName) {
    const DWORD error = GetLastError();
    reportSystemError(apiName);
    return error == ERROR_ACCESS_DENIED ? kAccessDenied : kWindowsError;
}

ActedProcesses::~ActedProcesses() {
    for (std::size_t i = 0; i < size_; ++i) {
        if (members_[i].handle != nullptr) CloseHandle(members_[i].handle);
    }
}

bool ActedProcesses::allocate(std::size_t count) {
    members_ = HeapArray<Member>(count);
    return static_cast<bool>(members_);
}

ActStep ActedProcesses::gather(const ActRequest& request) {
    if (isRefusedId(static_cast<DWORD>(request.processId))) return answer(kRefusedByLibrary);
    if (request.wholeTree) {
        const ActStep tree = gatherTree(request);
        if (!tree.goOn) return tree;
    } else {
        if (!allocate(1)) return kOutOfMemory;
        add({static_cast<DWORD>(request.processId),
             request.creationGiven ? Identity::Millisecond : Identity::Any, request.creationTime});
    }
    // A tree holding a process refused by its id is refused whole; those
    // need no Windows call.
    for (std::size_t i = 0; i < size_; ++i) {
        if (isRefusedId(members_[i].meant.processId)) return answer(kRefusedByLibrary);
    }
    return kGoOn;
}

ActStep ActedProcesses::gatherTree(const ActRequest& request) {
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
    if (!allocate(tree.size())) return kOutOfMemory;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        add({tree[i].processId, Identity::Exact, tree[i].creationTime});
    }
    return kGoOn;
}

ActStep ActedProcesses::openAll(DWORD access) {
    ProcessRefusals refusals;
    for (std::size_t i = 0; i < size_; ++i) {
        OpenedForAct opened = openToActOn(members_[i].meant, access, refusals);
        switch (opened.outcome) {
            case OpenedForAct::Outcome::Opened: members_[i].handle = opened.handle.release(); break;
            case OpenedForAct::Outcome::Gone:
                if (i == 0) return answer(kNoSuchProcess);
                break;
            case OpenedForAct::Outcome::OutOfMemory: return kOutOfMemory;
            default: return answer(statusOf(opened));
        }
    }
    return kGoOn;
}

bool ActedProcesses::prepare(const ActRequest& request, DWORD access, ScriptResult& result) {
    ActStep step = gather(request);
    if (step.goOn) step = openAll(access);
    if (!step.goOn) answerWith(step, result);
    return step.goOn;
}

}  // namespace ludra
