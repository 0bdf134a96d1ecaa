// The entry procedure, with LudraProc linked straight in.
#include "bridge/entry_procedure.h"

#include <vector>

#include "bridge/host_records.h"
#include "bridge/module_handle.h"
#include "tests/native/failing_allocator.h"
#include "fakewin/fake_module.h"
#include "tests/shared/entry_procedure_cases.h"

namespace ludra::testing {

refhost::EntryProcedure entryProcedure() {
    return &LudraProc;
}

namespace {

namespace msg = refhost::contract;

// A message that fails part way takes back the result records it appended
// itself, and only those: the result of an earlier message, which the host
// has not released yet, stays in the chain with its value until the release.
TEST(EntryProcedureFailure, TakesBackOnlyTheResultsOfTheFailingMessage) {
    recordModuleHandle(fakewin::kLibraryModule);
    int failuresMet = 0;
    for (std::int64_t n = 1;; ++n) {
        ASSERT_LT(n, 10000) << "the message never completed";
        refhost::ReferenceHost host(&LudraProc);
        host.primeLibrary();
        host.send(msg::kLibraryName);
        const ParamRecord* earlier = host.resultRecord();
        ASSERT_NE(earlier, nullptr);
        const HostValue earlierValue = earlier->value;

        bool failed = false;
        {
            const AllocationFailure failure(n);
            host.send(msg::kFunctions);
            failed = failure.happened();
            if (failed) {
                ++failuresMet;
                EXPECT_EQ(host.chain(), std::vector<const ParamRecord*>{earlier}) << n;
                EXPECT_EQ(host.readValue(earlierValue), refhost::textCell("Ludra")) << n;
            }
        }
        host.send(msg::kReleaseRecords);
        EXPECT_TRUE(host.chain().empty()) << n;
        EXPECT_TRUE(host.breaches().empty()) << n << "\n" << host.describeBreaches();
        if (!failed || ::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(failuresMet, 0);
}

}  // namespace
}  // namespace ludra::testing
