// $suspendprocess, $resumeprocess and $setprocesspriority of the real
// LUDRA.dll against the real Windows, on processes the test starts itself
// (end_process/test_tree.h), each of which counts in shared memory while it
// runs: a child held and let go, its suspend counted by Windows; a tree of
// three held and released whole; each priority class set and read back;
// System, the test's own process and a wrong creation time refused, with
// nothing changed.
//
// Under Wine 8 no process is critical, so the refusals of critical
// processes are tested natively only.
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

constexpr std::int32_t kSetProcessPriority = 1016;
constexpr std::int32_t kSuspendProcess = 1017;
constexpr std::int32_t kResumeProcess = 1018;
constexpr std::int32_t kNoSuchProcess = -7;
constexpr std::int32_t kRefused = -10;
// Long enough that a running copy counts on a busy machine.
constexpr DWORD kRunningMs = 2000;

class WindowsProcessControlTest : public LudraDllTest {
protected:
    void TearDown() override {
        LudraDllTest::TearDown();
        expectNoReports();
    }

    std::int32_t statusOf(std::int32_t functionId, std::vector<HostValue> params) {
        const refhost::CallResult called = host.call(functionId, params);
        EXPECT_EQ(called.reply, 1);
        const auto* status = std::get_if<std::int32_t>(&called.result);
        return status != nullptr ? *status : 99;
    }
    // $suspendprocess or $resumeprocess.
    std::int32_t act(std::int32_t functionId, DWORD processId, bool wholeTree = false,
                     const std::wstring& created = {}) {
        std::vector<HostValue> params = {host.makeInteger(std::int32_t(processId))};
        if (wholeTree || !created.empty()) params.push_back(host.makeBool(wholeTree));
        if (!created.empty()) params.push_back(host.makeText(toUtf32(created)));
        return statusOf(functionId, params);
    }
    std::int32_t suspend(DWORD processId, bool wholeTree = false,
                         const std::wstring& created = {}) {
        return act(kSuspendProcess, processId, wholeTree, created);
    }
    std::int32_t resume(DWORD processId, bool wholeTree = false, const std::wstring& created = {}) {
        return act(kResumeProcess, processId, wholeTree, created);
    }
    std::int32_t setPriority(DWORD processId, const char* word, const std::wstring& created = {}) {
        std::vector<HostValue> params = {host.makeInteger(std::int32_t(processId)),
                                         host.makeText(word)};
        if (!created.empty()) params.push_back(host.makeText(toUtf32(created)));
        return statusOf(kSetProcessPriority, params);
    }

    // The priority class $getprocessdetails lists for `processId`.
    std::int32_t listedPriorityClass(DWORD processId) {
        const refhost::ListSnapshot listed =
            listingOf(1005, {host.makeInteger(std::int32_t(processId))});
        const std::size_t column = columnNamed(listed, U"PriorityClass");
        if (listed.rows.size() != 1 || column >= listed.rows[0].size()) return 0;
        const auto* value = std::get_if<std::int32_t>(&listed.rows[0][column]);
        return value != nullptr ? *value : 0;
    }
    static std::size_t columnNamed(const refhost::ListSnapshot& list, const std::u32string& name) {
        for (std::size_t i = 0; i < list.columns.size(); ++i) {
            if (list.columns[i].name == name) return i;
        }
        return list.columns.size();
    }
};

// Windows counts suspends: two take two resumes; a resume of a process that
// runs changes nothing, and is not kept for a later suspend.
TEST_F(WindowsProcessControlTest, HoldsAChildUntilItIsResumedAsOftenAsItWasSuspended) {
    TestTree child(1);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.counts(0, kRunningMs));
    EXPECT_EQ(suspend(child.id(0)), 1);
    EXPECT_FALSE(child.counts(0));
    EXPECT_EQ(suspend(child.id(0)), 1);
    EXPECT_EQ(resume(child.id(0)), 1);
    EXPECT_FALSE(child.counts(0));
    EXPECT_EQ(resume(child.id(0)), 1);
    EXPECT_TRUE(child.counts(0, kRunningMs));

    EXPECT_EQ(resume(child.id(0)), 1);
    EXPECT_TRUE(child.counts(0, kRunningMs));
    EXPECT_EQ(suspend(child.id(0)), 1);
    EXPECT_FALSE(child.counts(0));
    EXPECT_EQ(resume(child.id(0)), 1);
    EXPECT_TRUE(child.counts(0, kRunningMs));
}

TEST_F(WindowsProcessControlTest, HoldsAndReleasesATreeOfThreeWhole) {
    TestTree tree(3);
    ASSERT_TRUE(tree.started());
    EXPECT_EQ(suspend(tree.id(0), true), 3);
    for (std::size_t g = 0; g < tree.size(); ++g) {
        SCOPED_TRACE(g);
        EXPECT_TRUE(tree.running(g));
        EXPECT_FALSE(tree.counts(g));
    }
    EXPECT_EQ(resume(tree.id(0), true), 3);
    for (std::size_t g = 0; g < tree.size(); ++g) {
        SCOPED_TRACE(g);
        EXPECT_TRUE(tree.counts(g, kRunningMs));
    }
}

TEST_F(WindowsProcessControlTest, SetsEachPriorityClassAndReadsItBack) {
    TestTree child(1);
    ASSERT_TRUE(child.started());
    struct Case {
        const char* word;
        DWORD priorityClass;
    };
    const Case cases[] = {
        {"belownormal", BELOW_NORMAL_PRIORITY_CLASS},
        {"IDLE", IDLE_PRIORITY_CLASS},
        {"High", HIGH_PRIORITY_CLASS},
        {"AboveNormal", ABOVE_NORMAL_PRIORITY_CLASS},
        {"normal", NORMAL_PRIORITY_CLASS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(setPriority(child.id(0), c.word), std::int32_t(c.priorityClass));
        EXPECT_EQ(child.priorityClass(0), c.priorityClass);
        EXPECT_EQ(listedPriorityClass(child.id(0)), std::int32_t(c.priorityClass));
    }
    // Realtime is refused before Windows is asked.
    EXPECT_EQ(setPriority(child.id(0), "realtime"), kRefused);
    EXPECT_EQ(child.priorityClass(0), DWORD{NORMAL_PRIORITY_CLASS});
}

TEST_F(WindowsProcessControlTest, RefusesSystemTheHostAndAnotherCreationTimeChangingNothing) {
    TestTree child(1);
    ASSERT_TRUE(child.started());
    const DWORD self = GetCurrentProcessId();
    EXPECT_EQ(suspend(4), kRefused);
    EXPECT_EQ(suspend(self), kRefused);
    EXPECT_EQ(suspend(self, true), kRefused);
    EXPECT_EQ(setPriority(4, "idle"), kRefused);
    EXPECT_EQ(setPriority(self, "belownormal"), kRefused);
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD{NORMAL_PRIORITY_CLASS});

    const FILETIME created = child.creationTime(0);
    const std::uint64_t ticks =
        ((std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime) + 10'000;
    const std::wstring millisecondLater = isoUtc(FILETIME{DWORD(ticks), DWORD(ticks >> 32)});
    EXPECT_EQ(suspend(child.id(0), false, millisecondLater), kNoSuchProcess);
    EXPECT_EQ(suspend(child.id(0), true, millisecondLater), kNoSuchProcess);
    EXPECT_EQ(setPriority(child.id(0), "idle", millisecondLater), kNoSuchProcess);
    EXPECT_TRUE(child.counts(0, kRunningMs));
    EXPECT_EQ(child.priorityClass(0), DWORD{NORMAL_PRIORITY_CLASS});
    // With its own creation time, it is the process meant.
    EXPECT_EQ(suspend(child.id(0), false, isoUtc(created)), 1);
    EXPECT_FALSE(child.counts(0));
    EXPECT_EQ(resume(child.id(0), false, isoUtc(created)), 1);
    EXPECT_TRUE(child.counts(0, kRunningMs));
}

}  // namespace
}  // namespace ludra::testing
