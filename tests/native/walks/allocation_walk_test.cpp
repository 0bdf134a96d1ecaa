// Every allocation the library makes during a message (each of the shared
// message cases, tests/shared/message_cases.h) is made to fail in turn (the 1st, the 2nd, ... until
// the message completes without one). The entry procedure must answer with its failure reply (0),
// throw nothing (no allocation of the library's may even be one that throws), leave no library
// value unfreed and no list handle open, append no half result, and a later MSG_RELEASE_RECORDS
// must leave a clean chain. A list parameter the message touched (cleared, a column defined, a
// row added) is marked as changed whatever failed after; and a function that filled its list to
// the end always hands its result back, so no failure comes after the list is complete.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/module_handle.h"
#include "tests/native/failing_allocator.h"
#include "fakewin/fake_machine.h"
#include "fakewin/machine/fake_workstation.h"
#include "fakewin/fake_module.h"
#include "fakewin/services/fake_services.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/message_outcome.h"

namespace ludra {
namespace {

using refhost::ReferenceHost;

void describeMachine() {
    fakewin::resetMachine();
    for (DWORD pid : {4u, 400u, 800u}) {
        fakewin::addProcess(pid, u"proc" + std::u16string(1, char16_t(u'0' + pid % 7)) + u".exe");
        fakewin::addModule(pid, u"main.exe", u"C:\\apps\\main.exe");
        fakewin::addModule(pid, u"kernel32.dll", u"C:\\Windows\\System32\\kernel32.dll");
        fakewin::addThread(pid, pid + 1);
        fakewin::addThread(pid, pid + 2);
    }
    fakewin::findProcess(400)->access.openError = ERROR_ACCESS_DENIED;  // one report on the way
    auto& services = fakewin::serviceManager().services;
    services.push_back({u"Event Log", u"eventlog", fakewin::kServiceRunning});
    services.push_back({u"Print Spooler", u"spooler", fakewin::kServiceStopped});
}

class AllocationWalk : public ::testing::TestWithParam<testing::MessageCase> {};

TEST_P(AllocationWalk, EveryFailingAllocationIsSurvivedWithNothingLeft) {
    const testing::MessageCase& c = GetParam();
    recordModuleHandle(fakewin::kLibraryModule);
    std::int64_t failurePoints = 0;
    for (std::int64_t n = 1;; ++n) {
        ASSERT_LT(n, 100000) << "the message never completed";
        describeMachine();
        ReferenceHost host(&LudraProc);
        host.primeLibrary();

        const HostValue list = c.setUp(host);  // the host is fresh each time
        host.clearCalls();
        const std::int64_t throwingBefore = testing::throwingLibraryAllocations();
        std::int64_t reply = 0;
        bool failed = false;
        {
            testing::AllocationFailure failure(n);
            reply = host.send(c.message, 7, 9);
            failed = failure.happened();
        }
        EXPECT_EQ(testing::throwingLibraryAllocations(), throwingBefore)
            << "the library made an allocation that throws";
        EXPECT_TRUE(host.breaches().empty()) << "allocation " << n << "\n"
                                             << host.describeBreaches();
        EXPECT_EQ(host.liveLibraryValues(), host.resultRecord() != nullptr ? 1 : 0) << n;
        EXPECT_EQ(host.openListHandles(), 0) << "allocation " << n;
        EXPECT_EQ(fakewin::openHandleCount(), 0) << "allocation " << n;
        EXPECT_EQ(fakewin::unfreedNetBuffers(), 0) << "allocation " << n;
        if (failed) ++failurePoints;
        if (failed) {
            EXPECT_EQ(reply, 0) << "allocation " << n;
            EXPECT_EQ(host.resultRecord(), nullptr) << "allocation " << n;
        } else {
            EXPECT_EQ(reply, c.reply) << "allocation " << n;
        }
        if (c.kind == testing::MessageKind::Call && list != nullptr) {
            const bool touched = host.callCount("ClearList") + host.callCount("DefineColumn") +
                                     host.callCount("AddRow") >
                                 0;
            EXPECT_EQ(host.paramChanged(1), touched) << "allocation " << n;
            if (failed) {
                EXPECT_EQ(host.callCount("AddRow"), 0)
                    << "allocation " << n << " failed after rows were added";
            }
        }
        host.send(MSG_RELEASE_RECORDS);
        for (const ParamRecord* record : host.chain()) {
            EXPECT_EQ(record->state & kRecordMadeByLibrary, 0) << "allocation " << n;
        }
        EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
        if (!failed || ::testing::Test::HasFailure()) break;
    }
    RecordProperty("allocation_failure_points", std::to_string(failurePoints));
    std::printf("  %s: %lld allocation failure points walked\n", c.name.c_str(),
                static_cast<long long>(failurePoints));
}

INSTANTIATE_TEST_SUITE_P(Messages, AllocationWalk,
                         ::testing::ValuesIn(testing::nativeMessageCases()),
                         [](const ::testing::TestParamInfo<testing::MessageCase>& param) {
                             return testing::testName(param.param.name);
                         });

}  // namespace
}  // namespace ludra
