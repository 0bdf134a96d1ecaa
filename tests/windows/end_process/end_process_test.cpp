// $endprocess of the real LUDRA.dll against the real Windows, on processes
// the test starts itself (test_tree.h): one ended by its id, with and without
// its creation time (a wrong one leaves it running); a tree of three
// generations ended whole, leaves first; System and the test's own process
// (the host's) refused, and still there.
//
// Under Wine 8 no process is critical (it does not know the question), so
// the refusal of critical processes is tested natively only.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shared/text_conversion.h"
#include "tests/windows/dll_fixture.h"
#include "tests/windows/end_process/test_tree.h"
#include "tests/windows/iso_utc.h"

namespace ludra::testing {
namespace {

using refhost::Cell;

constexpr std::int32_t kEndProcess = 1009;
constexpr std::int32_t kNoSuchProcess = -7;
constexpr std::int32_t kRefused = -10;

class WindowsEndProcessTest : public LudraDllTest {
protected:
    void TearDown() override {
        LudraDllTest::TearDown();
        for (const auto& report : host.errorReports()) {
            ADD_FAILURE() << report.code << " " << refhost::toUtf8(report.text);
        }
    }

    std::int32_t end(DWORD processId, bool wholeTree = false, const std::wstring& created = {}) {
        std::vector<HostValue> params = {host.makeInteger(std::int32_t(processId))};
        if (wholeTree || !created.empty()) params.push_back(host.makeBool(wholeTree));
        if (!created.empty()) params.push_back(host.makeText(toUtf32(created)));
        const refhost::CallResult called = host.call(kEndProcess, params);
        EXPECT_EQ(called.reply, 1);
        const auto* status = std::get_if<std::int32_t>(&called.result);
        return status != nullptr ? *status : 99;
    }
};

TEST_F(WindowsEndProcessTest, EndsAChildByItsIdAndWaitsUntilItHasEnded) {
    TestTree child(1);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(end(child.id(0)), 1);
    // Ended by the time the call returns, with taskkill's exit code.
    EXPECT_FALSE(child.running(0));
    EXPECT_EQ(child.exitCode(0), 1u);
    EXPECT_EQ(end(child.id(0)), kNoSuchProcess);
}

TEST_F(WindowsEndProcessTest, EndsAChildOnlyWhenItsCreationTimeIsGiven) {
    TestTree child(1);
    ASSERT_TRUE(child.started());
    const FILETIME created = child.creationTime(0);
    const auto shifted = [&created](std::int64_t ticks) {
        const std::uint64_t value =
            ((std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime) +
            std::uint64_t(ticks);
        return FILETIME{DWORD(value), DWORD(value >> 32)};
    };
    const FILETIME yearEarlier = shifted(-365LL * 24 * 3600 * 10'000'000);
    const FILETIME millisecondLater = shifted(10'000);
    for (const FILETIME& wrong : {yearEarlier, millisecondLater}) {
        SCOPED_TRACE(refhost::toUtf8(toUtf32(isoUtc(wrong))));
        EXPECT_EQ(end(child.id(0), false, isoUtc(wrong)), kNoSuchProcess);
        EXPECT_TRUE(child.running(0));
    }
    EXPECT_EQ(end(child.id(0), false, isoUtc(created)), 1);
    EXPECT_FALSE(child.running(0));
}

TEST_F(WindowsEndProcessTest, EndsATreeOfThreeGenerationsWholeLeavesFirst) {
    TestTree tree(3);
    ASSERT_TRUE(tree.started());
    EXPECT_EQ(end(tree.id(0), true), 3);
    for (std::size_t g = 0; g < tree.size(); ++g) {
        SCOPED_TRACE(g);
        EXPECT_FALSE(tree.running(g));
        EXPECT_EQ(tree.exitCode(g), 1u);
    }
    // Each one ended after the ones it started.
    EXPECT_LT(tree.exitTime(2), tree.exitTime(1));
    EXPECT_LT(tree.exitTime(1), tree.exitTime(0));
}

TEST_F(WindowsEndProcessTest, RefusesSystemAndTheHostsOwnProcess) {
    TestTree child(1);
    ASSERT_TRUE(child.started());
    // A process 4, if this Windows has one, is still there afterwards.
    const HANDLE system = OpenProcess(SYNCHRONIZE, FALSE, 4);
    EXPECT_EQ(end(4), kRefused);
    EXPECT_EQ(end(4, true), kRefused);
    EXPECT_EQ(end(GetCurrentProcessId()), kRefused);
    EXPECT_EQ(end(GetCurrentProcessId(), true), kRefused);
    if (system != nullptr) {
        EXPECT_EQ(WaitForSingleObject(system, 0), DWORD{WAIT_TIMEOUT});
        CloseHandle(system);
    }
    // Still here, and the library still works for this process.
    EXPECT_TRUE(child.running(0));
    EXPECT_EQ(end(child.id(0)), 1);
}

}  // namespace
}  // namespace ludra::testing
