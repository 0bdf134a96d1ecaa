// $getmemoryinfo through the reference host over the fake machine's memory:
// the machine's row and its page files (none, one, three), commit near its
// limit, answers Windows does not give or gives malformed, each call
// failing in turn, a refused row, and its scenario for the Windows-fault walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakewin/fake_machine.h"
#include "platform/win_api.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/fault_walk_scenario.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using refhost::Cell;
using refhost::ColumnInfo;
using refhost::ListSnapshot;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetMemoryInfo = 1015;

const std::vector<ColumnInfo> kColumns = {
    {kTypeCharacter, 255, U"Name"},
    {kTypeInteger, 0, U"PhysicalTotalMB"},
    {kTypeInteger, 0, U"PhysicalAvailableMB"},
    {kTypeInteger, 0, U"MemoryLoadPercent"},
    {kTypeInteger, 0, U"CommitTotalMB"},
    {kTypeInteger, 0, U"CommitLimitMB"},
    {kTypeInteger, 0, U"CommitPeakMB"},
    {kTypeInteger, 0, U"SystemCacheMB"},
    {kTypeInteger, 0, U"KernelPagedMB"},
    {kTypeInteger, 0, U"KernelNonpagedMB"},
    {kTypeInteger, 0, U"HandleCount"},
    {kTypeInteger, 0, U"ProcessCount"},
    {kTypeInteger, 0, U"ThreadCount"},
    {kTypeInteger, 0, U"TotalMB"},
    {kTypeInteger, 0, U"UsedMB"},
    {kTypeInteger, 0, U"PeakMB"},
};
enum Column {
    kName,
    kPhysicalTotal = 1,
    kCommitTotal = 4,
    kCommitLimit = 5,
    kTotal = 13,
    kUsed,
    kPeak
};

const Cell kEmpty{};
Cell number(std::int64_t n) {
    return Cell{static_cast<std::int32_t>(n)};
}
Cell text(std::u32string_view characters) {
    return Cell{std::u32string(characters)};
}

fakewin::MemoryFacts& memory() {
    return fakewin::machine().memory;
}

// The fake's default machine: 16 GB, 9 GB of it free, and one page file of
// 1 GB with 10 MB in use (pages of 4 KB).
const Row kMachineFigures = {number(16384), number(9216),  number(44),   number(5859),
                             number(19531), number(7812),  number(2343), number(390),
                             number(195),   number(54321), number(123),  number(2345)};

Row machineRow(std::vector<Cell> pageFileSums) {
    Row row = {text(U"_Machine")};
    row.insert(row.end(), kMachineFigures.begin(), kMachineFigures.end());
    row.insert(row.end(), pageFileSums.begin(), pageFileSums.end());
    return row;
}

Row pageFileRow(std::u32string_view path, std::int32_t total, std::int32_t used,
                std::int32_t peak) {
    Row row = {text(path)};
    row.resize(13);
    row.push_back(number(total));
    row.push_back(number(used));
    row.push_back(number(peak));
    return row;
}

class MemoryInfoTest : public HostTest {
protected:
    MemoryInfoTest() { fakewin::resetMachine(); }
    void TearDown() override {
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        HostTest::TearDown();
    }

    std::int32_t run(const std::vector<HostValue>& params) {
        host.clearReports();
        return callForStatus(kGetMemoryInfo, params, changed_);
    }
    std::vector<Row> rows() {
        const HostValue list = host.makeList(kOldList);
        EXPECT_EQ(run({list}), 0);
        const ListSnapshot listed = host.readListOf(list);
        EXPECT_EQ(listed.columns, kColumns);
        return listed.rows;
    }
    bool changed_ = false;
};

TEST_F(MemoryInfoTest, TheMachineThenEachPageFileWithItsOwnSizes) {
    const std::vector<Row> expected = {
        machineRow({number(1024), number(10), number(20)}),
        pageFileRow(U"C:\\pagefile.sys", 1024, 10, 20),
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_TRUE(changed_);
    EXPECT_TRUE(takeReports().empty());
}

// No page file is a machine row alone with sums of 0, status 0; each page
// file of several is a row of its own, and _Machine holds their sums.
TEST_F(MemoryInfoTest, NoneOneOrThreePageFiles) {
    const std::vector<fakewin::FakePageFile> three = {
        {u"\\??\\C:\\pagefile.sys", 262'144, 2'560, 5'120},
        {u"\\??\\D:\\pagefile.sys", 524'288, 262'144, 524'288},
        {u"E:\\swap\\pagefile.sys", 25'600, 0, 256},  // no NT prefix to drop
    };
    const struct {
        std::size_t files;
        Row sums;
    } cases[] = {
        {0, {number(0), number(0), number(0)}},
        {1, {number(1024), number(10), number(20)}},
        {3, {number(1024 + 2048 + 100), number(10 + 1024), number(20 + 2048 + 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        memory().pageFiles.assign(three.begin(), three.begin() + static_cast<long>(c.files));
        const std::vector<Row> listed = rows();
        ASSERT_EQ(listed.size(), 1 + c.files);
        EXPECT_EQ(listed[0], machineRow(c.sums));
        if (c.files == 3) {
            EXPECT_EQ(listed[2], pageFileRow(U"D:\\pagefile.sys", 2048, 1024, 2048));
            EXPECT_EQ(listed[3], pageFileRow(U"E:\\swap\\pagefile.sys", 100, 0, 1));
        }
        EXPECT_TRUE(takeReports().empty());
    }
}

// What is used never reads more than its total, even when Windows' two
// figures of one answer disagree (commit near its limit moves between them).
TEST_F(MemoryInfoTest, UsedNeverExceedsTotal) {
    memory().commitTotalPages = 5'000'100;  // a moment past the limit
    memory().pageFiles = {{u"\\??\\C:\\pagefile.sys", 2'560, 3'000, 3'000}};
    fakewin::machine().system.availablePhysicalBytes = ULONGLONG{17} << 30;
    const std::vector<Row> listed = rows();
    EXPECT_EQ(listed[0][kCommitTotal], number(19531));
    EXPECT_EQ(listed[0][kCommitLimit], number(19531));
    EXPECT_EQ(listed[0][kPhysicalTotal + 1], number(16384));
    EXPECT_EQ(listed[1][kUsed], number(10));
    EXPECT_EQ(listed[1][kTotal], number(10));
    EXPECT_EQ(listed[0][kUsed], number(10));

    memory().commitTotalPages = 4'999'000;  // just below it
    EXPECT_EQ(rows()[0][kCommitTotal], number(19527));
}

// A Windows without the page-file answer (Wine) gives the machine's row with
// its page-file cells empty and reports nothing; a page-file answer that
// fails is reported.
TEST_F(MemoryInfoTest, APageFileAnswerWindowsDoesNotKnowIsNoFailure) {
    memory().pageFileStatus = win::kStatusInvalidInfoClass;
    EXPECT_EQ(rows(), (std::vector<Row>{machineRow({kEmpty, kEmpty, kEmpty})}));
    EXPECT_TRUE(takeReports().empty());

    memory().pageFileStatus = win::kStatusAccessDenied;
    EXPECT_EQ(rows(), (std::vector<Row>{machineRow({kEmpty, kEmpty, kEmpty})}));
    EXPECT_EQ(takeReports(), std::vector<std::string>{
                                 "5 NtQuerySystemInformation (page files)/ Access is denied.\r\n"});
}

// Each call failing in turn leaves its own cells empty and is reported; the
// others are still filled.
TEST_F(MemoryInfoTest, EachCallFailingInTurn) {
    const struct {
        Call call;
        std::vector<int> emptyColumns;
        std::string reported;
    } cases[] = {
        {Call::GlobalMemoryStatusEx, {1, 2, 3}, "GlobalMemoryStatusEx"},
        {Call::K32GetPerformanceInfo, {4, 5, 6, 7, 8, 9, 10, 11, 12}, "GetPerformanceInfo"},
        {Call::NtQueryPageFiles, {13, 14, 15}, "NtQuerySystemInformation (page files)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fakewin::callName(c.call)));
        fakewin::resetMachine();
        fakewin::failCall(c.call, ERROR_ACCESS_DENIED);
        const std::vector<Row> listed = rows();
        ASSERT_EQ(listed.size(), c.call == Call::NtQueryPageFiles ? 1u : 2u);
        for (int column = 1; column < 16; ++column) {
            const bool empty = std::find(c.emptyColumns.begin(), c.emptyColumns.end(), column) !=
                               c.emptyColumns.end();
            EXPECT_EQ(listed[0][static_cast<std::size_t>(column)] == kEmpty, empty) << column;
        }
        EXPECT_EQ(takeReports(),
                  std::vector<std::string>{"5 " + c.reported + "/ Access is denied.\r\n"});
    }
}

// A page-file answer that grows between the sizing and the reading is asked
// again with more room.
TEST_F(MemoryInfoTest, APageFileAnswerTooLargeForTheFirstBlockIsAskedAgain) {
    memory().pageFiles.assign(3, {std::u16string(200, u'x'), 256, 0, 0});
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(fakewin::callCount(Call::NtQueryPageFiles), 2);
}

// Answers no described machine gives: a name outside the answer is no name,
// a chain that points back or past the end stops the walk.
TEST_F(MemoryInfoTest, AMalformedPageFileAnswerGivesNoTextFromOutsideIt) {
    const auto record = [](unsigned char* at, ULONG next, const void* name, USHORT nameBytes) {
        std::memset(at, 0, 32);
        std::memcpy(at, &next, 4);
        const ULONG total = 256;
        const ULONG used = 128;
        std::memcpy(at + 4, &total, 4);
        std::memcpy(at + 8, &used, 4);
        std::memcpy(at + 16, &nameBytes, 2);
        std::memcpy(at + 24, &name, sizeof name);
    };
    static const char16_t kOutside[] = u"outside";
    const struct {
        const char* what;
        ULONG secondNext;
        bool nameInside;
        std::size_t rows;
    } cases[] = {
        {"a name outside the answer", 0, false, 3},
        {"a chain pointing back to itself", 0xFFFFFFE0u, true, 3},
        {"a chain past the end", 4096, true, 3},
        {"a chain not moving on", 8, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memory().rawPageFileAnswer = [&c, &record](unsigned char* block, ULONG length,
                                                   ULONG* written) -> NTSTATUS {
            if (length < 96) return win::kStatusInfoLengthMismatch;
            static const char16_t kName[] = u"\\??\\C:\\p.sys";
            std::memcpy(block + 64, kName, sizeof kName - 2);
            record(block, 32, block + 64, sizeof kName - 2);
            if (c.nameInside) {
                record(block + 32, c.secondNext, block + 64, sizeof kName - 2);
            } else {
                record(block + 32, c.secondNext, kOutside, sizeof kOutside - 2);
            }
            *written = 96;
            return win::kStatusSuccess;
        };
        const std::vector<Row> listed = rows();
        ASSERT_EQ(listed.size(), c.rows);
        EXPECT_EQ(listed[1][kName], text(U"C:\\p.sys"));
        EXPECT_EQ(listed[2][kName], c.nameInside ? text(U"C:\\p.sys") : kEmpty);
        EXPECT_EQ(listed[0][kTotal], number(2));
        EXPECT_EQ(listed[0][kUsed], number(1));
    }
}

TEST_F(MemoryInfoTest, ARefusedRowOrAWrongCall) {
    for (const int refused : {1, 2}) {
        host.setFault(refhost::Fault::AddRowRefused, 0, refhost::FaultWhen::onlyCall(refused));
        const HostValue list = host.makeList();
        EXPECT_EQ(run({list}), -2);
        EXPECT_EQ(host.readListOf(list).rows.size(), static_cast<std::size_t>(refused - 1));
        host.clearFaults();
    }
    EXPECT_EQ(run({}), -1);
    EXPECT_EQ(run({host.makeList(), host.makeInteger(1)}), -1);
    EXPECT_EQ(run({host.makeInteger(3)}), 0);
    EXPECT_FALSE(changed_);
}

// --- Windows-fault walk ----------------------------------------------------

// The fake's default machine. Called wrongly -1, with an integer for the list
// 0, and Windows is asked nothing. A failing call leaves its cells empty and
// is reported.
void walkMemoryInfo(Scenario& s, const MessageCase& c) {
    if (expectListingRefusal(s, c)) return;
    s.expect = [](const std::optional<Injection>& injection) {
        WindowsCalls calls(injection);
        Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.marked = true;
        expected.outcome.result = Cell{0};
        expected.outcome.list.columns = kColumns;
        const auto failed = [&](const char16_t* api, DWORD error) {
            expected.outcome.reports.push_back(
                expectedReport(api, error, !calls.fails(Call::FormatMessage)));
        };
        DWORD error = 0;
        Row machine = machineRow({number(1024), number(10), number(20)});
        const auto empty = [&machine](int first, int last) {
            for (int column = first; column <= last; ++column) {
                machine[static_cast<std::size_t>(column)] = kEmpty;
            }
        };
        const bool pageFiles = !calls.fails(Call::NtQueryPageFiles, error);
        if (!pageFiles) {
            failed(u"NtQuerySystemInformation (page files)",
                   RtlNtStatusToDosError(fakewin::statusForError(error)));
            empty(13, 15);
        }
        if (calls.fails(Call::GlobalMemoryStatusEx, error)) {
            failed(u"GlobalMemoryStatusEx", error);
            empty(1, 3);
        }
        if (calls.fails(Call::K32GetPerformanceInfo, error)) {
            failed(u"GetPerformanceInfo", error);
            empty(4, 12);
        }
        expected.outcome.list.rows.push_back(std::move(machine));
        if (pageFiles) {
            expected.outcome.list.rows.push_back(pageFileRow(U"C:\\pagefile.sys", 1024, 10, 20));
        }
        expected.calls = calls.counts();
        return expected;
    };
}

[[maybe_unused]] const bool kFaultWalkScenario =
    registerFaultWalkScenario("$getmemoryinfo", walkMemoryInfo);

}  // namespace
}  // namespace ludra::testing
