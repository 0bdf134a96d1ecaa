// $getprocessdetails of the real LUDRA.dll against the real Windows: a child
// the test starts with a command line of its own shows exactly that, its
// image path, its creation time and the test's user; the one-process filter;
// names, ids and parents as wmic lists them.
//
// What Wine 8 gives here, measured: real working sets, private bytes
// (PagefileUsage), CPU times, creation times, thread and handle counts (in
// steps of 32) and session ids; the command line only through the PEB (it
// knows no command line class); every process's user reads as VM\root.
// What it does not give: GetProcessHandleCount answers 0 and
// PROCESS_MEMORY_COUNTERS_EX.PrivateUsage 0, which is why the library reads
// neither; the handle counts it gives are not checked against anything. The
// memory figures are checked against GetProcessMemoryInfo of the child
// (WorkingSetSize, and PagefileUsage, which Wine fills where PrivateUsage is 0).
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/shared/process_details_columns.h"
#include "tests/shared/text_conversion.h"
#include "tests/windows/crowd/sleepers.h"
#include "tests/windows/crowd/wmic_processes.h"
#include "tests/windows/dll_fixture.h"
#include "tests/windows/iso_utc.h"

namespace ludra::testing {
namespace {

using refhost::Cell;
using refhost::ListSnapshot;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetProcessDetails = 1005;

Cell text(std::wstring_view units) {
    return Cell{testing::toUtf32(units)};
}

std::int32_t integerIn(const Row& row, testing::ProcessDetailsColumn column) {
    const auto* value = std::get_if<std::int32_t>(&row[column]);
    return value != nullptr ? *value : -1;
}

// "DOMAIN\user" of this process's token, read here independently of the library.
std::wstring ownUserName() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"?";
    alignas(8) unsigned char block[256];
    DWORD written = 0;
    std::wstring name = L"?";
    if (GetTokenInformation(token, TokenUser, block, sizeof block, &written)) {
        wchar_t user[257];
        wchar_t domain[257];
        DWORD userUnits = 257;
        DWORD domainUnits = 257;
        SID_NAME_USE use;
        if (LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(block)->User.Sid, user,
                              &userUnits, domain, &domainUnits, &use)) {
            name = std::wstring(domain, domainUnits) + L"\\" + std::wstring(user, userUnits);
        }
    }
    CloseHandle(token);
    return name;
}

// The first word of the default child's command line: spaces, quotes around
// it, non-ASCII and a character beyond the BMP, longer than 255 characters.
std::wstring longFirstWord() {
    std::wstring first = L"C:\\Some Folder\\caf\u00e9 \u65e5\u672c \U0001F600";
    while (first.size() < 300) first += L" and more words";
    return first;
}

// A sleeper started with a command line of the test's own: its first word
// (the program's name as the child sees it) is the test's, the real
// executable is named apart.
class ChildWithACommandLine {
public:
    explicit ChildWithACommandLine(const std::wstring& first = longFirstWord()) {
        semaphore_ = CreateSemaphoreW(nullptr, 0, 1, nullptr);
        std::wstring name = L"Local\\ludra-details-" + std::to_wstring(GetCurrentProcessId());
        CloseHandle(semaphore_);
        semaphore_ = CreateSemaphoreW(nullptr, 0, 1, name.c_str());
        commandLine = L"\"" + first + L"\" \"" + name + L"\" 60000";
        imagePath = testing::Sleepers::imagePath();
        started_ = startDetached(imagePath.c_str(), commandLine, 0, child_) &&
                   WaitForSingleObject(semaphore_, 30000) == WAIT_OBJECT_0;
    }
    ~ChildWithACommandLine() {
        if (child_.hProcess != nullptr) {
            TerminateProcess(child_.hProcess, 0);
            WaitForSingleObject(child_.hProcess, 10000);
            CloseHandle(child_.hProcess);
            CloseHandle(child_.hThread);
        }
        if (semaphore_ != nullptr) CloseHandle(semaphore_);
    }
    ChildWithACommandLine(const ChildWithACommandLine&) = delete;
    ChildWithACommandLine& operator=(const ChildWithACommandLine&) = delete;

    bool started() const { return started_; }
    DWORD id() const { return child_.dwProcessId; }
    HANDLE handle() const { return child_.hProcess; }

    std::wstring commandLine;
    std::wstring imagePath;

private:
    HANDLE semaphore_ = nullptr;
    PROCESS_INFORMATION child_{};
    bool started_ = false;
};

class WindowsProcessDetailsTest : public testing::LudraDllTest {
protected:
    void TearDown() override {
        LudraDllTest::TearDown();
        // Wine's processes are all readable: nothing to report.
        for (const auto& report : host.errorReports()) {
            ADD_FAILURE() << report.code << " " << refhost::toUtf8(report.text);
        }
    }

    ListSnapshot list(std::vector<HostValue> extra = {}) {
        const HostValue list = host.makeList();
        std::vector<HostValue> params{list};
        params.insert(params.end(), extra.begin(), extra.end());
        const refhost::CallResult listed = host.call(kGetProcessDetails, params);
        EXPECT_EQ(listed, (refhost::CallResult{1, Cell{std::int32_t{0}}, true}))
            << describe(listed);
        return host.readListOf(list);
    }
    static const Row* rowOf(const ListSnapshot& list, DWORD pid) {
        for (const Row& row : list.rows) {
            if (row.size() == kColumnCount && row[kPid] == Cell{std::int32_t(pid)}) return &row;
        }
        return nullptr;
    }
};

TEST_F(WindowsProcessDetailsTest, AChildShowsItsCommandLinePathCreationTimeAndUser) {
    const ChildWithACommandLine child;
    ASSERT_TRUE(child.started()) << GetLastError();
    const ListSnapshot listed = list();
    ASSERT_EQ(listed.columns.size(), std::size_t(kColumnCount));
    const Row* row = rowOf(listed, child.id());
    ASSERT_NE(row, nullptr) << "the child is not listed";

    EXPECT_EQ((*row)[kCommandLine], text(child.commandLine));
    EXPECT_GT(child.commandLine.size(), 255u);
    EXPECT_EQ((*row)[kName], text(L"ludra_test_sleeper.exe"));
    // Wine gives the path as its loader found it: case and all as the test's own.
    EXPECT_EQ((*row)[kPath], text(child.imagePath));
    EXPECT_EQ((*row)[kUser], text(ownUserName()));
    EXPECT_EQ(integerIn(*row, kParent), std::int32_t(GetCurrentProcessId()));

    FILETIME created, exited, kernel, user;
    ASSERT_TRUE(GetProcessTimes(child.handle(), &created, &exited, &kernel, &user));
    EXPECT_EQ((*row)[kCreated], text(isoUtc(created)));

    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(child.id(), &session));
    EXPECT_EQ(integerIn(*row, kSession), std::int32_t(session));
    EXPECT_GE(integerIn(*row, kThreads), 1);
    EXPECT_GT(integerIn(*row, kWorkingSet), 0);
    EXPECT_GE(integerIn(*row, kPeak), integerIn(*row, kWorkingSet));
    EXPECT_GT(integerIn(*row, kPrivate), 0);  // PagefileUsage, which Wine fills
    EXPECT_GE(integerIn(*row, kKernel), 0);
    EXPECT_GE(integerIn(*row, kUserTime), 0);
    EXPECT_GE(integerIn(*row, kHandles), 0);  // Wine counts in steps of 32, 0 included

    // The test's own row: its own command line, whole.
    const Row* own = rowOf(listed, GetCurrentProcessId());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ((*own)[kCommandLine], text(GetCommandLineW()));
}

// The figures in KB of 1024 bytes, as GetProcessMemoryInfo gives them of the
// sleeping child just before and just after the listing (a page either way).
TEST_F(WindowsProcessDetailsTest, TheChildsMemoryAgreesWithGetProcessMemoryInfo) {
    const ChildWithACommandLine child;
    ASSERT_TRUE(child.started()) << GetLastError();
    PROCESS_MEMORY_COUNTERS before{};
    PROCESS_MEMORY_COUNTERS after{};
    ASSERT_TRUE(GetProcessMemoryInfo(child.handle(), &before, sizeof before));
    const ListSnapshot listed = list({host.makeInteger(std::int32_t(child.id()))});
    ASSERT_TRUE(GetProcessMemoryInfo(child.handle(), &after, sizeof after));
    ASSERT_EQ(listed.rows.size(), 1u);
    const Row& row = listed.rows[0];
    const auto expectBetween = [](std::int32_t listedKb, SIZE_T first, SIZE_T second,
                                  const char* what) {
        const auto low = std::int64_t(std::min(first, second) / 1024) - 4;
        const auto high = std::int64_t(std::max(first, second) / 1024) + 4;
        EXPECT_GE(listedKb, low) << what;
        EXPECT_LE(listedKb, high) << what;
    };
    expectBetween(integerIn(row, kWorkingSet), before.WorkingSetSize, after.WorkingSetSize,
                  "WorkingSetKB");
    expectBetween(integerIn(row, kPrivate), before.PagefileUsage, after.PagefileUsage, "PrivateKB");
    // Large enough that bytes / 1000 would fall outside.
    EXPECT_GT(after.WorkingSetSize, SIZE_T{512 * 1024});
}

// A lone surrogate in a command line hides nothing behind it: it shows as
// U+FFFD and the arguments after it are there.
TEST_F(WindowsProcessDetailsTest, ALoneSurrogateInACommandLineHidesNothing) {
    const ChildWithACommandLine child(
        L"before\xD800"
        L"after --more-arguments");
    ASSERT_TRUE(child.started()) << GetLastError();
    const ListSnapshot listed = list({host.makeInteger(std::int32_t(child.id()))});
    ASSERT_EQ(listed.rows.size(), 1u);
    std::u32string expected;
    for (const wchar_t unit : child.commandLine) {
        expected.push_back(unit == L'\xD800' ? U'\uFFFD' : char32_t(unit));
    }
    EXPECT_EQ(listed.rows[0][kCommandLine], Cell{expected});
}

// Windows names the idle process nowhere in its process answer: it gets the
// name Tool Help gives it.
TEST_F(WindowsProcessDetailsTest, TheIdleProcessIsNamedAsToolHelpNamesIt) {
    const ListSnapshot listed = list();
    const Row* idle = rowOf(listed, 0);
    if (idle == nullptr) GTEST_SKIP() << "this Windows lists no idle process";
    EXPECT_EQ((*idle)[kName], Cell{std::u32string(U"[System Process]")});
}

TEST_F(WindowsProcessDetailsTest, TheSecondParameterListsThatProcessAlone) {
    const ChildWithACommandLine child;
    ASSERT_TRUE(child.started()) << GetLastError();
    const ListSnapshot one = list({host.makeInteger(std::int32_t(child.id()))});
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(one.rows[0][kPid], Cell{std::int32_t(child.id())});
    EXPECT_EQ(one.rows[0][kCommandLine], text(child.commandLine));
    EXPECT_EQ(one.columns.size(), std::size_t(kColumnCount));

    // Process ids are multiples of 4: this one no process has.
    EXPECT_TRUE(list({host.makeInteger(0x7FFFFFF3)}).rows.empty());
    EXPECT_GT(list({host.makeInteger(0)}).rows.size(), 1u);
}

// Compared are the processes that lived through it all: listed before wmic
// and after it with the same name and parent (other tests start and end
// processes meanwhile, and an id may be reused), and named by wmic (a
// process still starting has no name yet).
TEST_F(WindowsProcessDetailsTest, NamesIdsAndParentsAgreeWithWmic) {
    const ListSnapshot before = list();
    const auto wmic = testing::wmicProcesses(60000);
    ASSERT_FALSE(wmic.empty()) << "wmic gave no process table";
    const ListSnapshot after = list();
    int compared = 0;
    for (const Row& row : after.rows) {
        if (integerIn(row, kPid) == 0) continue;  // wmic names the idle process otherwise
        const Row* earlier = rowOf(before, std::uint32_t(integerIn(row, kPid)));
        if (earlier == nullptr || (*earlier)[kName] != row[kName] ||
            (*earlier)[kParent] != row[kParent]) {
            continue;
        }
        const auto found = wmic.find(std::uint32_t(integerIn(row, kPid)));
        ASSERT_NE(found, wmic.end()) << "process " << integerIn(row, kPid) << " is not in wmic's";
        const testing::WmicProcess& process = found->second;
        if (process.name.empty()) continue;
        ++compared;
        EXPECT_EQ(row[kName], Cell{std::u32string(process.name.begin(), process.name.end())})
            << integerIn(row, kPid);
        EXPECT_EQ(integerIn(row, kParent), std::int32_t(process.parentId)) << integerIn(row, kPid);
    }
    EXPECT_GE(compared, 5) << "too few processes lived through both listings";
}

}  // namespace
}  // namespace ludra::testing
