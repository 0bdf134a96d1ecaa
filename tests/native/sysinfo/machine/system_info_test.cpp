// $getsysteminfo through the reference host over the fake machine facts, and
// its scenario for the Windows-fault walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakewin/fake_machine.h"
#include "fakewin/machine/fake_system.h"
#include "fakewin/processes/fake_process_details.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/shared/message_cases.h"

namespace ludra {
namespace {

using fakewin::Call;
using refhost::Cell;
using refhost::ColumnInfo;
using refhost::ListSnapshot;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetSystemInfo = 1007;
constexpr ULONGLONG kIntervalsPerSecond = 10'000'000;
// 1601-01-01 to 1970-01-01 in seconds.
constexpr ULONGLONG kEpochOffset = 11'644'473'600;

const std::vector<ColumnInfo> kSystemColumns = {
    {kTypeCharacter, 255, U"ComputerName"}, {kTypeCharacter, 255, U"OsName"},
    {kTypeCharacter, 255, U"OsVersion"},    {kTypeInteger, 0, U"OsBuild"},
    {kTypeCharacter, 255, U"Architecture"}, {kTypeInteger, 0, U"ProcessorCount"},
    {kTypeInteger, 0, U"MemoryTotalMB"},    {kTypeInteger, 0, U"MemoryAvailableMB"},
    {kTypeCharacter, 255, U"BootTime"},     {kTypeInteger, 0, U"UptimeSeconds"},
};

Cell text(const char32_t* characters) {
    return Cell{std::u32string(characters)};
}
Cell number(std::int32_t value) {
    return Cell{value};
}

// A moment given as seconds since 1970, as Windows counts it.
ULONGLONG fileTimeOf(ULONGLONG unixSeconds) {
    return (unixSeconds + kEpochOffset) * kIntervalsPerSecond;
}

class SystemInfoTest : public testing::HostTest {
protected:
    SystemInfoTest() { fakewin::resetMachine(); }

    static fakewin::SystemFacts& facts() { return fakewin::machine().system; }

    std::int32_t call(const std::vector<HostValue>& params) {
        return callForStatus(kGetSystemInfo, params, changed_);
    }
    // The one row a list is filled with.
    Row row() {
        const HostValue list = host.makeList(testing::kOldList);
        EXPECT_EQ(call({list}), 0);
        const ListSnapshot listed = host.readListOf(list);
        EXPECT_EQ(listed.columns, kSystemColumns);
        EXPECT_EQ(listed.rows.size(), 1u);
        return listed.rows.empty() ? Row(10) : listed.rows.front();
    }

    bool changed_ = false;
};

TEST_F(SystemInfoTest, AWrongCallGivesMinusOneAndNoListZero) {
    EXPECT_EQ(call({}), -1);
    EXPECT_EQ(call({host.makeList(testing::kOldList), host.makeInteger(1)}), -1);
    EXPECT_EQ(call({host.makeInteger(3)}), 0);
    EXPECT_FALSE(changed_);
    EXPECT_EQ(fakewin::callCount(Call::RtlGetVersion), 0);
}

TEST_F(SystemInfoTest, EveryColumnOfADescribedMachine) {
    facts().computerName = u"BUILD-07";
    facts().productName = u"Windows 10 Enterprise";
    facts().buildNumber = 19045;
    facts().groupProcessors = {12};
    facts().totalPhysicalBytes = ULONGLONG{32} << 30;
    facts().availablePhysicalBytes =
        (ULONGLONG{21} << 30) + (ULONGLONG{1} << 19);  // half an MB dropped
    facts().systemTime = fileTimeOf(1'797'631'200);    // 2026-12-18T22:00:00Z
    // a day, 1 h 2 min 3.999 s before
    facts().bootTime = facts().systemTime - (ULONGLONG{86'400'000} + 3'723'999) * 10'000;
    const Row expected = {text(U"BUILD-07"),
                          text(U"Windows 10 Enterprise"),
                          text(U"10.0.19045"),
                          number(19045),
                          text(U"x64"),
                          number(12),
                          number(32768),
                          number(21504),
                          text(U"2026-12-17T20:57:56Z"),
                          number(86400 + 3724)};  // from the boot's whole second
    EXPECT_EQ(row(), expected);
    EXPECT_TRUE(changed_);
    EXPECT_EQ(host.callCount("ClearList"), 1);
    EXPECT_TRUE(takeReports().empty());
}

// The version is the one ntdll gives, never the one a manifest earns.
TEST_F(SystemInfoTest, OsNameAndVersionFollowTheBuildThatRuns) {
    const struct {
        const char16_t* productName;
        DWORD major, minor, build;
        const char32_t* osName;
        const char32_t* osVersion;
    } cases[] = {
        {u"Windows 10 Pro", 10, 0, 19045, U"Windows 10 Pro", U"10.0.19045"},
        {u"Windows 10 Pro", 10, 0, 22631, U"Windows 11 Pro", U"10.0.22631"},
        {u"Windows 10 Home", 10, 0, 22000, U"Windows 11 Home", U"10.0.22000"},
        {u"Windows 10", 10, 0, 26100, U"Windows 11", U"10.0.26100"},
        {u"Windows Server 2025 Datacenter", 10, 0, 26100, U"Windows Server 2025 Datacenter",
         U"10.0.26100"},
        {u"Windows 100 Pro", 10, 0, 22631, U"Windows 100 Pro", U"10.0.22631"},
        {u"Microsoft Windows 7", 6, 1, 7601, U"Microsoft Windows 7", U"6.1.7601"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.build);
        facts().productName = c.productName;
        facts().majorVersion = c.major;
        facts().minorVersion = c.minor;
        facts().buildNumber = c.build;
        const Row listed = row();
        EXPECT_EQ(listed[1], text(c.osName));
        EXPECT_EQ(listed[2], text(c.osVersion));
        EXPECT_EQ(listed[3], number(std::int32_t(c.build)));
    }
}

TEST_F(SystemInfoTest, TheArchitectureIsTheMachinesNotTheProcesss) {
    const struct {
        const char* what;
        bool hasIsWow64Process2;
        USHORT nativeMachine;
        WORD processorArchitecture;
        Cell expected;
    } cases[] = {
        {"x64", true, IMAGE_FILE_MACHINE_AMD64, PROCESSOR_ARCHITECTURE_AMD64, text(U"x64")},
        // An x64 process emulated on ARM64 is told x64 by GetNativeSystemInfo.
        {"ARM64 emulating x64", true, IMAGE_FILE_MACHINE_ARM64, PROCESSOR_ARCHITECTURE_AMD64,
         text(U"ARM64")},
        {"before IsWow64Process2, x64", false, 0, PROCESSOR_ARCHITECTURE_AMD64, text(U"x64")},
        {"before IsWow64Process2, ARM64", false, 0, PROCESSOR_ARCHITECTURE_ARM64, text(U"ARM64")},
        {"before IsWow64Process2, x86", false, 0, PROCESSOR_ARCHITECTURE_INTEL, text(U"x86")},
        {"an architecture of another kind", false, 0, 6, Cell{}},
        {"a machine IsWow64Process2 names otherwise", true, 0x0200, PROCESSOR_ARCHITECTURE_AMD64,
         text(U"x64")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        facts().hasIsWow64Process2 = c.hasIsWow64Process2;
        facts().nativeMachine = c.nativeMachine;
        facts().processorArchitecture = c.processorArchitecture;
        EXPECT_EQ(row()[4], c.expected);
    }
    fakewin::failCall(Call::IsWow64Process2, ERROR_INVALID_PARAMETER);
    facts().hasIsWow64Process2 = true;
    facts().processorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    EXPECT_EQ(row()[4], text(U"ARM64"));
    EXPECT_TRUE(takeReports().empty());
}

TEST_F(SystemInfoTest, ProcessorsOfEveryGroupAndMemoryBeyondTwoTerabytes) {
    facts().groupProcessors = {64, 64, 64, 32};
    facts().totalPhysicalBytes = ULONGLONG{6} << 40;      // 6 TB
    facts().availablePhysicalBytes = ULONGLONG{5} << 40;  // 5 TB
    const Row listed = row();
    EXPECT_EQ(listed[5], number(224));
    EXPECT_EQ(listed[6], number(6 * 1024 * 1024));
    EXPECT_EQ(listed[7], number(5 * 1024 * 1024));
}

// The boot time is the one Windows keeps, in UTC to the second, and the
// uptime the whole seconds from it to the time of day of the same answer.
TEST_F(SystemInfoTest, TheBootTimeIsTheOneWindowsKeepsInUtc) {
    const struct {
        ULONGLONG now;
        ULONGLONG sinceBootMs;
        const char32_t* bootTime;
        std::int32_t uptime;
    } cases[] = {
        {fileTimeOf(1'709'251'199), 0, U"2024-02-29T23:59:59Z", 0},
        {fileTimeOf(1'709'251'200), 1'000, U"2024-02-29T23:59:59Z", 1},
        {fileTimeOf(946'684'800), 999, U"1999-12-31T23:59:59Z", 1},  // a fraction is dropped
        {fileTimeOf(1'797'631'200), ULONGLONG{400} * 86'400'000, U"2025-11-13T22:00:00Z",
         400 * 86400},
        // Longer than 68 years up: the seconds stop at the largest integer.
        {fileTimeOf(4'102'444'800), ULONGLONG{2'200'000'000} * 1000, U"2030-04-15T00:53:20Z",
         0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bootTime, c.bootTime + 20));
        facts().systemTime = c.now;
        facts().bootTime = c.now - c.sinceBootMs * 10'000;
        facts().tickCount = 1;  // the tick count has no say
        const Row listed = row();
        EXPECT_EQ(listed[8], text(c.bootTime));
        EXPECT_EQ(listed[9], number(c.uptime));
    }
}

// Two calls a moment apart give one boot time, however the tick count runs
// against the clock (it counts in steps of about 16 ms and drifts), and the
// uptime grows with the clock.
TEST_F(SystemInfoTest, TheBootTimeStaysPutBetweenCalls) {
    facts().systemTime = fileTimeOf(1'797'631'200) + 9'000'000;  // 22:00:00.9
    facts().tickCount = 3'723'000;
    facts().bootTime = facts().systemTime - ULONGLONG{3'723'000} * 10'000;
    const Row first = row();
    facts().systemTime += 2'000'000;  // 0.2 s later by the clock, the tick count behind
    const Row second = row();
    EXPECT_EQ(first[8], text(U"2026-12-18T20:57:57Z"));
    EXPECT_EQ(second[8], first[8]);
    EXPECT_EQ(first[9], number(3723));
    EXPECT_EQ(second[9], number(3724));
}

TEST_F(SystemInfoTest, ABootTimeThatCannotBeReadLeavesBothCellsEmpty) {
    fakewin::failCall(Call::NtQuerySystemTimeOfDay, ERROR_ACCESS_DENIED);
    const Row listed = row();
    EXPECT_EQ(listed[8], Cell{});
    EXPECT_EQ(listed[9], Cell{});
    EXPECT_EQ(listed[7], number(9216));
    EXPECT_EQ(takeReports(),
              (std::vector<std::string>{
                  "5 NtQuerySystemInformation (time of day)/ Access is denied.\r\n"}));
}

// What cannot be read stays empty and is reported; the rest is filled.
TEST_F(SystemInfoTest, AValueThatCannotBeReadLeavesItsCellEmptyAndIsReported) {
    facts().productNameStatus = ERROR_FILE_NOT_FOUND;
    facts().computerName = std::u16string(16, u'L');  // no NetBIOS name is longer than 15
    const Row listed = row();
    EXPECT_EQ(listed[0], Cell{});
    EXPECT_EQ(listed[1], Cell{});
    EXPECT_EQ(listed[2], text(U"10.0.19045"));
    EXPECT_EQ(takeReports(), (std::vector<std::string>{"111 GetComputerNameW/ ",
                                                       "2 RegGetValueW (ProductName)/ "}));
}

// --- Windows-fault walk ------------------------------------------------------

// The fake's default machine. Called wrongly -1, with an integer for the list
// 0, and Windows is asked nothing. A failing call leaves its cells empty and
// is reported; IsWow64Process2 failing leaves the answer to
// GetNativeSystemInfo, unreported.
void walkSystemInfo(testing::Scenario& s, const testing::MessageCase& c) {
    using testing::CallShape;
    if (c.shape == CallShape::NoParameters || c.shape == CallShape::OneTooMany) {
        return testing::expectResult(s, Cell{-1});
    }
    if (c.shape == CallShape::IntegerForList) return testing::expectResult(s, Cell{0});
    s.expect = [](const std::optional<testing::Injection>& injection) {
        testing::WindowsCalls calls(injection);
        testing::Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.marked = true;
        expected.outcome.result = Cell{0};
        expected.outcome.list.columns = kSystemColumns;
        Row row(10);
        const auto failed = [&](const char16_t* api, DWORD error) {
            expected.outcome.reports.push_back(testing::expectedReport(api, error, true));
            calls.fails(Call::FormatMessage);
        };
        DWORD error = 0;
        if (calls.fails(Call::GetComputerName, error)) {
            failed(u"GetComputerNameW", error);
        } else {
            row[0] = text(U"FAKEPC");
        }
        const bool version = !calls.fails(Call::RtlGetVersion, error);
        if (!version) failed(u"RtlGetVersion", error);
        if (calls.fails(Call::RegGetValue, error)) {
            failed(u"RegGetValueW (ProductName)", error);
        } else {
            row[1] = text(U"Windows 10 Pro");
        }
        if (version) {
            row[2] = text(U"10.0.19045");
            row[3] = number(19045);
        }
        calls.fails(Call::IsWow64Process2);
        row[4] = text(U"x64");
        if (calls.fails(Call::GetActiveProcessorCount, error)) {
            failed(u"GetActiveProcessorCount", error);
        } else {
            row[5] = number(8);
        }
        if (calls.fails(Call::GlobalMemoryStatusEx, error)) {
            failed(u"GlobalMemoryStatusEx", error);
        } else {
            row[6] = number(16384);
            row[7] = number(9216);
        }
        if (calls.fails(Call::NtQuerySystemTimeOfDay, error)) {
            // Failed with a status: what it maps back to is reported.
            failed(u"NtQuerySystemInformation (time of day)",
                   RtlNtStatusToDosError(fakewin::statusForError(error)));
        } else {
            row[8] = text(U"2026-12-18T20:57:57Z");
            row[9] = number(3723);
        }
        expected.outcome.list.rows.push_back(std::move(row));
        expected.calls = calls.counts();
        return expected;
    };
}

[[maybe_unused]] const bool kFaultWalkScenario =
    testing::registerFaultWalkScenario("$getsysteminfo", walkSystemInfo);

}  // namespace
}  // namespace ludra
