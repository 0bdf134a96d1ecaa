/*
 * Steps through the Windows calls of each act in order and predicts its result and reports. Both
 * entry points build a fresh model for a single run. gatherAndCheck comes first, and when it
 * returns false, what the model holds by then is the answer. Suspending stops and undoes itself at
 * the first failure, while resuming carries on past failures.
 */
#include "tests/native/sysinfo/processes/hold_model.h"

#include <vector>

#include "tests/native/sysinfo/processes/acted_model.h"
#include "tests/native/sysinfo/processes/end_process_model.h"

namespace ludra::testing {
namespace {

using fakewin::Call;

class HoldModel : public ActedModel {
public:
    using ActedModel::ActedModel;

    Expected run(bool wholeTree, bool suspending) {
        const std::vector<DWORD> members = wholeTree ? kTreeOrder : std::vector<DWORD>{kRootPid};
        if (!gatherAndCheck(members, wholeTree)) return expected();
        const std::size_t count = members.size();
        if (!suspending) {
            std::int32_t failure = 0;
            // The unsigned index is tested before it is decremented: with count 3 the body sees 2,
            // 1, 0.
            for (std::size_t i = count; i-- > 0;) {
                if (failing(Call::NtResumeProcess)) {
                    const std::int32_t status = reportedStatus(u"NtResumeProcess");
                    // The first failing status wins over later ones and over the count.
                    if (failure == 0) failure = status;
                }
            }
            return result(failure != 0 ? failure : std::int32_t(count));
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!failing(Call::NtSuspendProcess)) continue;
            const std::int32_t status = reportedStatus(u"NtSuspendProcess");
            // Those suspended before it are resumed, children first.
            for (std::size_t j = i; j-- > 0;) {
                // A failure here leaves the suspend's status as the result. Failing at i = 2
                // resumes members 1 and 0; at i = 0, none.
                if (failing(Call::NtResumeProcess)) report(u"NtResumeProcess");
            }
            return result(status);
        }
        return result(std::int32_t(count));
    }
};

class SetPriorityModel : public ActedModel {
public:
    using ActedModel::ActedModel;

    Expected run() {
        if (!gatherAndCheck({kRootPid}, false)) return expected();
        if (failing(Call::SetPriorityClass)) return result(reportedStatus(u"SetPriorityClass"));
        // Reached only after a successful set, so a failed one leaves this call uncounted.
        if (failing(Call::GetPriorityClass)) return result(reportedStatus(u"GetPriorityClass"));
        return result(std::int32_t{BELOW_NORMAL_PRIORITY_CLASS});
    }
};

}  // namespace

Expected expectHold(const std::optional<Injection>& injection, bool wholeTree, bool suspending) {
    return HoldModel(injection).run(wholeTree, suspending);
}

Expected expectSetPriority(const std::optional<Injection>& injection) {
    return SetPriorityModel(injection).run();
}

}  // namespace ludra::testing
