// The part every model of a function that acts on processes shares: what
// it must give while it gathers the processes and checks each of them
// (sysinfo/processes/acted_processes.h), on $endprocess's tree machine
// (end_process_model.h), with one injected failure; the calls counted with
// WindowsCalls (fault_walk_scenario.h). A model of a function derives from
// it and adds its act.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/native_windows.h"
#include "tests/native/walks/fault_walk_scenario.h"

namespace ludra::testing {

class ActedModel {
public:
    explicit ActedModel(const std::optional<Injection>& injection);

protected:
    // The system answer for a tree, then every member opened and checked,
    // in order; false when the call stops there, its outcome then made.
    bool gatherAndCheck(const std::vector<DWORD>& members, bool wholeTree);

    // Whether `call` is the one that fails now; it is then the one reported.
    bool failing(fakewin::Call call);
    // The injected failure just met, reported: for the calls that answer an
    // NTSTATUS, with the Win32 error the status it became maps back to.
    void report(std::u16string_view apiName);
    // Reported, and the status an act answers for it.
    std::int32_t reportedStatus(std::u16string_view apiName);
    // The call answers `status`.
    Expected result(std::int32_t status);
    // What the call gave, once result() made it.
    const Expected& expected() const { return expected_; }

    DWORD error_ = 0;
    fakewin::Call failing_ = fakewin::Call::Count;

private:
    bool refusalsAnswered(DWORD processId);
    bool reported(std::u16string_view apiName);

    WindowsCalls calls_;
    bool threadsTaken_ = false;
    bool servicesRead_ = false;
    Expected expected_;
};

}  // namespace ludra::testing
