// $getprocessdetails through the reference host over the fake Windows: the
// system process answer, the per-process calls and their failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakewin/fake_machine.h"
#include "fakewin/processes/fake_process_details.h"
#include "tests/native/host_fixture.h"
#include "tests/native/sysinfo/processes/process_details_model.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/shared/process_details_columns.h"
#include "tests/shared/text_conversion.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using fakewin::detailsOf;
using refhost::Cell;
using refhost::ColumnInfo;
using refhost::ListSnapshot;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetProcessDetails = 1005;
constexpr DWORD kHostPid = 4000;
constexpr DWORD kWorkerPid = 5000;
constexpr DWORD kSystemPid = 4;

const std::vector<unsigned char> kUserSid = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0,    0, 1, 0,
                                             0, 0, 2, 0, 0, 0, 3, 0, 0,  0, 0xE9, 3, 0, 0};

const std::vector<ColumnInfo>& kColumns = kProcessDetailsColumns;

Cell text(std::u32string_view characters) {
    return Cell{std::u32string(characters)};
}
Cell number(std::int64_t n) {
    return Cell{static_cast<std::int32_t>(n)};
}
const Cell kEmpty{};

// The machine: the idle process, the system (which the user may not open),
// the host and a worker it started, both run by VM\root.
void describeMachine() {
    fakewin::resetMachine();
    fakewin::machine().currentProcessId = kHostPid;
    fakewin::addProcess(0, u"").threadCount = 2;
    fakewin::addProcess(kSystemPid, u"System").access.openError = ERROR_ACCESS_DENIED;
    fakewin::FakeProcess& system = *fakewin::findProcess(kSystemPid);
    system.threadCount = 90;
    detailsOf(kSystemPid).handleCount = 1800;
    detailsOf(kSystemPid).creationTime = 134421000000000000;

    fakewin::addProcess(kHostPid, u"host.exe", 1200).answers.priorityClass = HIGH_PRIORITY_CLASS;
    fakewin::addThread(kHostPid, 4001);
    fakewin::addThread(kHostPid, 4002);
    fakewin::FakeProcessDetails& host = detailsOf(kHostPid);
    host.sessionId = 1;
    host.handleCount = 230;
    host.workingSetBytes = 12 * 1024 * 1024 + 1023;
    host.peakWorkingSetBytes = 20 * 1024 * 1024;
    host.pagefileUsageBytes = 8 * 1024 * 1024;
    host.kernelTime = 15'000'000;  // 1.5 s
    host.userTime = 22'509'999;    // 2250.9999 ms
    host.creationTime = 134421022141234567;
    host.imagePath = u"C:\\Apps\\host.exe";
    host.commandLine = u"\"C:\\Apps\\host.exe\" --script run.scr";
    host.userSid = kUserSid;

    fakewin::FakeProcess& workerProcess = fakewin::addProcess(kWorkerPid, u"worker.exe", kHostPid);
    workerProcess.threadCount = 1;
    workerProcess.answers.priorityClass = BELOW_NORMAL_PRIORITY_CLASS;
    fakewin::FakeProcessDetails& worker = detailsOf(kWorkerPid);
    worker.sessionId = 1;
    worker.imagePath = u"C:\\Apps\\worker.exe";
    worker.commandLine = u"worker.exe /q";
    worker.userSid = kUserSid;
    worker.creationTime = 125962560009990000;

    fakewin::machine().details.accounts.push_back({kUserSid, u"VM", u"root"});
}

// Windows names the idle process nowhere in its answer; it gets the name Tool
// Help gives it.
Row idleRow() {
    Row row = {number(0), number(0), kEmpty,    kEmpty,    kEmpty,    kEmpty,
               number(0), number(2), number(0), number(0), number(0), number(0),
               number(0), number(0), kEmpty,    kEmpty};
    row[kName] = text(U"[System Process]");
    return row;
}
Row systemRow() {
    return {number(4), number(0), text(U"System"), kEmpty,       kEmpty,
            kEmpty,    number(0), number(90),      number(1800), number(0),
            number(0), number(0), number(0),       number(0),    text(U"2026-12-18T20:40:00.000Z"),
            kEmpty};
}
Row hostRow() {
    return {number(kHostPid),
            number(1200),
            text(U"host.exe"),
            text(U"C:\\Apps\\host.exe"),
            text(U"\"C:\\Apps\\host.exe\" --script run.scr"),
            text(U"VM\\root"),
            number(1),
            number(2),
            number(230),
            number(12 * 1024),
            number(20 * 1024),
            number(8 * 1024),
            number(1500),
            number(2250),
            text(U"2026-12-18T21:16:54.123Z"),
            number(HIGH_PRIORITY_CLASS)};
}
Row workerRow() {
    return {number(kWorkerPid),
            number(kHostPid),
            text(U"worker.exe"),
            text(U"C:\\Apps\\worker.exe"),
            text(U"worker.exe /q"),
            text(U"VM\\root"),
            number(1),
            number(1),
            number(0),
            number(0),
            number(0),
            number(0),
            number(0),
            number(0),
            text(U"2000-02-29T00:00:00.999Z"),
            number(BELOW_NORMAL_PRIORITY_CLASS)};
}

class ProcessDetailsTest : public HostTest {
protected:
    ProcessDetailsTest() { describeMachine(); }
    void TearDown() override {
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        EXPECT_EQ(fakewin::invalidCloseCount(), 0);
        HostTest::TearDown();
    }

    // Runs the function with `params`, returns its status; the list lands in list_.
    std::int32_t run(const std::vector<HostValue>& params) {
        host.clearReports();
        return callForStatus(kGetProcessDetails, params, changed_);
    }
    ListSnapshot listAll() {
        const HostValue list = host.makeList();
        EXPECT_EQ(run({list}), 0);
        return host.readListOf(list);
    }
    std::vector<Row> rowsListed() {
        const ListSnapshot list = listAll();
        EXPECT_EQ(list.columns, kColumns);
        return list.rows;
    }
    std::vector<std::string> reports() {
        std::vector<std::string> texts;
        for (const auto& report : host.errorReports()) {
            texts.push_back(std::to_string(report.code) + " " + refhost::toUtf8(report.text));
        }
        return texts;
    }

    bool changed_ = false;
};

TEST_F(ProcessDetailsTest, EveryProcessGetsItsRowWithEveryColumn) {
    for (const bool commandLineClass : {false, true}) {
        SCOPED_TRACE(commandLineClass ? "command line class" : "command line through the PEB");
        describeMachine();
        fakewin::machine().details.knowsCommandLineClass = commandLineClass;
        EXPECT_EQ(rowsListed(), (std::vector<Row>{idleRow(), systemRow(), hostRow(), workerRow()}));
        EXPECT_TRUE(changed_);
        EXPECT_TRUE(reports().empty()) << reports().front();
        // One system answer; each process but the idle one opened once, with
        // no more access than the command line's way needs (the system,
        // which refuses it, once more with query access alone).
        EXPECT_EQ(fakewin::callCount(Call::NtQuerySystemInformation), 1);
        const DWORD limited = PROCESS_QUERY_LIMITED_INFORMATION;
        const DWORD access = commandLineClass ? limited : limited | PROCESS_VM_READ;
        std::vector<std::pair<DWORD, DWORD>> opened;
        for (const auto& open : fakewin::machine().openProcessCalls) {
            opened.emplace_back(open.processId, open.access);
        }
        std::vector<std::pair<DWORD, DWORD>> expected = {{kSystemPid, access}};
        if (!commandLineClass) expected.emplace_back(kSystemPid, limited);
        expected.insert(expected.end(), {{kHostPid, access}, {kWorkerPid, access}});
        EXPECT_EQ(opened, expected);
        // Both processes run as one user: its SID is looked up once.
        EXPECT_EQ(fakewin::callCount(Call::LookupAccountSid), 1);
    }
}

TEST_F(ProcessDetailsTest, AListWithRowsIsClearedFirst) {
    const HostValue list = host.makeList({{{kTypeCharacter, 10, U"Old"}}, {{text(U"a")}}});
    EXPECT_EQ(run({list}), 0);
    EXPECT_EQ(host.callCount("ClearList"), 1);
    EXPECT_EQ(host.readListOf(list).rows.size(), 4u);
}

TEST_F(ProcessDetailsTest, TheSecondParameterListsOneProcessOnly) {
    struct Case {
        std::int32_t processId;
        std::vector<Row> rows;
        int opens;
    };
    const Case cases[] = {
        {static_cast<std::int32_t>(kWorkerPid), {workerRow()}, 1},
        {0, {idleRow(), systemRow(), hostRow(), workerRow()}, 4},
        {4242, {}, 0},  // no such process: no row, nothing opened
        {-5, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processId);
        describeMachine();
        const HostValue list = host.makeList();
        EXPECT_EQ(run({list, host.makeInteger(c.processId)}), 0);
        EXPECT_EQ(host.readListOf(list).rows, c.rows);
        EXPECT_EQ(host.readListOf(list).columns, kColumns);
        EXPECT_EQ(static_cast<int>(fakewin::machine().openProcessCalls.size()), c.opens);
    }
}

// A protected process lets itself be queried but not read: where the command
// line must be read from its memory, it shows its path and user without it.
TEST_F(ProcessDetailsTest, AProcessThatRefusesToBeReadStillShowsItsPathAndUser) {
    for (const bool commandLineClass : {false, true}) {
        SCOPED_TRACE(commandLineClass ? "command line class" : "command line through the PEB");
        describeMachine();
        fakewin::machine().details.knowsCommandLineClass = commandLineClass;
        fakewin::findProcess(kWorkerPid)->access.grantable = PROCESS_QUERY_LIMITED_INFORMATION;
        Row expected = workerRow();
        if (!commandLineClass) expected[kCommandLine] = kEmpty;
        EXPECT_EQ(rowsListed()[3], expected);
        EXPECT_TRUE(reports().empty());
    }
}

TEST_F(ProcessDetailsTest, AWrongCallGivesMinusOneAndAParameterWithoutAListZero) {
    EXPECT_EQ(run({}), -1);
    EXPECT_EQ(run({host.makeList(), host.makeInteger(1), host.makeInteger(2)}), -1);
    EXPECT_EQ(host.callCount("NewList"), 0);
    EXPECT_EQ(run({host.makeInteger(7)}), 0);
    EXPECT_FALSE(changed_);
    EXPECT_EQ(host.callCount("NewList"), 0);
    EXPECT_EQ(fakewin::callCount(Call::NtQuerySystemInformation), 0);
}

TEST_F(ProcessDetailsTest, AnAnswerTooLargeForTheFirstBlockIsAskedForAgainBigger) {
    fakewin::machine().details.answerPadding = 1024 * 1024;
    EXPECT_EQ(rowsListed().size(), 4u);
    const auto& sizes = fakewin::machine().details.systemQuerySizes;
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_GT(sizes[1], 1024u * 1024u);
    EXPECT_TRUE(reports().empty());
}

// A call asks first for what the last answer needed, with room to spare:
// past the first block, every later call asks once, also when a few
// processes started meanwhile, and a machine that shrinks is asked into the
// first block again.
TEST_F(ProcessDetailsTest, LaterCallsAskOnceWhateverTheAnswersSize) {
    auto& details = fakewin::machine().details;
    for (const ULONG padding : {1024u * 1024, 20u * 1024 * 1024}) {
        SCOPED_TRACE(padding);
        details.answerPadding = padding;
        EXPECT_EQ(rowsListed().size(), 4u);
        for (int call = 0; call < 2; ++call) {
            details.systemQuerySizes.clear();
            details.answerPadding += padding / 20;
            EXPECT_EQ(rowsListed().size(), 4u);
            EXPECT_EQ(details.systemQuerySizes.size(), 1u);
        }
    }
    const ULONG large = details.systemQuerySizes[0];
    details.answerPadding = 0;
    EXPECT_EQ(rowsListed().size(), 4u);
    details.systemQuerySizes.clear();
    EXPECT_EQ(rowsListed().size(), 4u);
    ASSERT_EQ(details.systemQuerySizes.size(), 1u);
    EXPECT_LT(details.systemQuerySizes[0], large);
    EXPECT_TRUE(reports().empty());
}

TEST_F(ProcessDetailsTest, AnAnswerThatCannotBeHadGivesMinusTwoAndColumnsOnly) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string report;
    };
    const Case cases[] = {
        {"outgrows every block",
         [] {
             fakewin::machine().details.answerPadding = 1024 * 1024;
             fakewin::machine().details.paddingGrowth = 1024 * 1024;
         },
         "24 NtQuerySystemInformation/ The program issued a command but the command length is "
         "incorrect.\r\n"},
        {"fails", [] { fakewin::failCall(Call::NtQuerySystemInformation, ERROR_ACCESS_DENIED); },
         "5 NtQuerySystemInformation/ Access is denied.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeMachine();
        c.fail();
        const HostValue list = host.makeList({{{kTypeCharacter, 10, U"Old"}}, {{text(U"a")}}});
        EXPECT_EQ(run({list}), -2);
        EXPECT_TRUE(changed_);
        EXPECT_EQ(host.readListOf(list), (ListSnapshot{kColumns, {}}));
        EXPECT_EQ(reports(), std::vector<std::string>{c.report});
        EXPECT_TRUE(fakewin::machine().openProcessCalls.empty());
    }
    EXPECT_EQ(fakewin::callCount(Call::NtQuerySystemInformation), 1);
}

// Offsets of the first entry's fields, and the first entry's size in this machine.
constexpr std::size_t kFirstEntryBytes = 0x100 + 2 * 0x50 + 8;

void writeAt(unsigned char* block, std::size_t offset, std::uint64_t value, std::size_t size) {
    std::memcpy(block + offset, &value, size);
}

TEST_F(ProcessDetailsTest, AMalformedAnswerIsTrustedOnlyUpToItsFirstBadEntry) {
    struct Case {
        const char* name;
        std::function<void(unsigned char*, ULONG)> tamper;
        std::size_t rows;  // entries before the bad one
    };
    const Case cases[] = {
        {"next offset beyond the answer",
         [](unsigned char* block, ULONG written) { writeAt(block, 0, written + 64, 4); }, 0},
        {"the second entry's next offset beyond the answer",
         [](unsigned char* block, ULONG written) { writeAt(block, kFirstEntryBytes, written, 4); },
         1},
        {"next offset inside its own entry",
         [](unsigned char* block, ULONG) { writeAt(block, 0, 0x40, 4); }, 0},
        {"more threads than the entry holds",
         [](unsigned char* block, ULONG) { writeAt(block, 4, 3, 4); }, 0},
        {"more threads than fit anywhere",
         [](unsigned char* block, ULONG) { writeAt(block, 4, 0xFFFFFFFF, 4); }, 0},
        {"a name outside the answer",
         [](unsigned char* block, ULONG) {
             writeAt(block, kFirstEntryBytes + 0x38, 12, 2);
             writeAt(block, kFirstEntryBytes + 0x40, 0x10, 8);
         },
         1},
        {"a name running past the answer's end",
         [](unsigned char* block, ULONG written) {
             writeAt(block, kFirstEntryBytes + 0x38, 0xFFFE, 2);
             writeAt(block, kFirstEntryBytes + 0x40,
                     reinterpret_cast<std::uintptr_t>(block) + written - 4, 8);
         },
         1},
        {"a name of an odd length",
         [](unsigned char* block, ULONG) { writeAt(block, kFirstEntryBytes + 0x38, 5, 2); }, 1},
        {"an answer shorter than one entry", [](unsigned char*, ULONG) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeMachine();
        fakewin::machine().details.tamper = c.tamper;
        if (std::string(c.name) == "an answer shorter than one entry") {
            fakewin::machine().processes.clear();
        }
        const std::vector<Row> rows = rowsListed();
        const std::vector<Row> all = {idleRow(), systemRow(), hostRow(), workerRow()};
        EXPECT_EQ(rows, std::vector<Row>(all.begin(), all.begin() + long(c.rows)));
        EXPECT_TRUE(reports().empty());
    }
}

// Each call about one process failing: with an error that says only "you
// may not look" its cells stay empty silently; with any other it is reported.
TEST_F(ProcessDetailsTest, AFailingCallAboutOneProcessEmptiesItsCells) {
    struct Case {
        Call call;
        std::string name;
        std::vector<ProcessDetailsColumn> empty;  // of the worker's row
    };
    const Case cases[] = {
        {Call::OpenProcess, "OpenProcess", {kPath, kCommandLine, kUser, kPriority}},
        {Call::QueryFullProcessImageName, "QueryFullProcessImageNameW", {kPath}},
        {Call::NtQueryInformationProcess, "NtQueryInformationProcess", {kCommandLine}},
        {Call::ReadProcessMemory, "ReadProcessMemory", {kCommandLine}},
        {Call::OpenProcessToken, "OpenProcessToken", {kUser}},
        {Call::GetTokenInformation, "GetTokenInformation", {kUser}},
        {Call::GetPriorityClass, "GetPriorityClass", {kPriority}},
    };
    const std::string noMemory =
        "Not enough memory resources are available to process this command.\r\n";
    for (const Case& c : cases) {
        for (const DWORD error : {ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER, ERROR_PARTIAL_COPY,
                                  ERROR_INVALID_HANDLE, ERROR_NOT_ENOUGH_MEMORY}) {
            SCOPED_TRACE(c.name + " failing with " + std::to_string(error));
            describeMachine();
            // The worker's calls are the last of their kind (the probe of the
            // command line class counts as the first NtQueryInformationProcess).
            const int occurrence = c.call == Call::NtQueryInformationProcess ? 3
                                   : c.call == Call::ReadProcessMemory       ? 4
                                   : c.call == Call::OpenProcess             ? 4
                                                                             : 2;
            fakewin::failCall(c.call, error, occurrence);
            const std::vector<Row> rows = rowsListed();
            Row expected = workerRow();
            // Refused the access to read its memory, the process is opened
            // again with query access alone.
            const bool reopened = c.call == Call::OpenProcess && error == ERROR_ACCESS_DENIED;
            for (const ProcessDetailsColumn column :
                 reopened ? std::vector<ProcessDetailsColumn>{kCommandLine} : c.empty) {
                expected[column] = kEmpty;
            }
            ASSERT_EQ(rows.size(), 4u);
            EXPECT_EQ(rows[2], hostRow());
            EXPECT_EQ(rows[3], expected);
            // An invalid handle from a call through the handle just opened
            // speaks of the process; OpenProcess gives no handle to speak of.
            const bool reported = error == ERROR_NOT_ENOUGH_MEMORY ||
                                  (error == ERROR_INVALID_HANDLE && c.call == Call::OpenProcess);
            if (reported) {
                const std::string message =
                    error == ERROR_INVALID_HANDLE ? "The handle is invalid.\r\n" : noMemory;
                EXPECT_EQ(reports(), std::vector<std::string>{std::to_string(error) + " " + c.name +
                                                              "/ " + message});
            } else {
                EXPECT_TRUE(reports().empty()) << reports().front();
            }
        }
    }
}

// Windows answers a call about a process that ended after it was opened
// with whichever error its path ends in: the
// cells stay empty, and nothing is reported of a process that is gone.
TEST_F(ProcessDetailsTest, ACallAboutAProcessThatEndedMeanwhileIsNotReported) {
    for (const Call call :
         {Call::QueryFullProcessImageName, Call::NtQueryInformationProcess, Call::ReadProcessMemory,
          Call::OpenProcessToken, Call::GetTokenInformation}) {
        SCOPED_TRACE(fakewin::callName(call));
        describeMachine();
        detailsOf(kWorkerPid).ended = true;
        fakewin::failCall(call, ERROR_NOT_ENOUGH_MEMORY,
                          call == Call::NtQueryInformationProcess ? 3
                          : call == Call::ReadProcessMemory       ? 4
                                                                  : 2);
        EXPECT_EQ(rowsListed().size(), 4u);
        EXPECT_TRUE(reports().empty()) << reports().front();
    }
}

TEST_F(ProcessDetailsTest, AnAccountLookupFailureIsReportedOncePerSid) {
    fakewin::failCall(Call::LookupAccountSid, ERROR_NOT_ENOUGH_MEMORY);
    const std::vector<Row> rows = rowsListed();
    EXPECT_EQ(rows[2][kUser], kEmpty);
    EXPECT_EQ(rows[3][kUser], kEmpty);
    EXPECT_EQ(reports(), std::vector<std::string>{"8 LookupAccountSidW/ Not enough memory "
                                                  "resources are available to process this "
                                                  "command.\r\n"});
    EXPECT_EQ(fakewin::callCount(Call::LookupAccountSid), 1);
}

// A deleted user, or a domain account while the domain cannot be asked: the
// SID as Windows writes it, and nothing failed.
TEST_F(ProcessDetailsTest, AnAccountThatCannotBeNamedShowsItsSid) {
    for (const DWORD error : {ERROR_NONE_MAPPED, ERROR_TRUSTED_RELATIONSHIP_FAILURE}) {
        SCOPED_TRACE(error);
        describeMachine();
        fakewin::machine().details.accounts.back().lookupError = error;
        const std::vector<Row> rows = rowsListed();
        EXPECT_EQ(rows[2][kUser], text(U"S-1-5-21-1-2-3-1001"));
        EXPECT_EQ(rows[3][kUser], text(U"S-1-5-21-1-2-3-1001"));
        EXPECT_TRUE(reports().empty()) << reports().front();
    }
    // An authority of 2^32 or more is written in hexadecimal.
    describeMachine();
    detailsOf(kWorkerPid).userSid = {1, 1, 0, 1, 0, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(rowsListed()[3][kUser], text(U"S-1-0x000100000000-7"));
}

// Two users whose SIDs differ in their last sub-authority alone are two
// users: the names looked up are kept by the whole SID.
TEST_F(ProcessDetailsTest, SidsThatDifferOnlyAtTheEndGetTheirOwnNames) {
    std::vector<unsigned char> otherSid = kUserSid;
    otherSid.back() = 1;  // the last sub-authority 1001 becomes 0x010003E9
    detailsOf(kWorkerPid).userSid = otherSid;
    fakewin::machine().details.accounts.push_back({otherSid, u"VM", u"guest"});
    const std::vector<Row> rows = rowsListed();
    EXPECT_EQ(rows[2][kUser], text(U"VM\\root"));
    EXPECT_EQ(rows[3][kUser], text(U"VM\\guest"));
    EXPECT_EQ(fakewin::callCount(Call::LookupAccountSid), 2);
}

// One-character names are names: an image "A" and a domain "A".
TEST_F(ProcessDetailsTest, OneCharacterNamesAreShown) {
    fakewin::findProcess(kWorkerPid)->exeFile = u"w";
    fakewin::machine().details.accounts.back().domain = u"A";
    const std::vector<Row> rows = rowsListed();
    EXPECT_EQ(rows[3][kName], text(U"w"));
    EXPECT_EQ(rows[3][kUser], text(U"A\\root"));
}

TEST_F(ProcessDetailsTest, LongCommandLinesAndPathsComeWhole) {
    std::u16string longLine =
        u"\"C:\\Program Files\\Tools\\worker.exe\" --name=\"caf\u00e9 \U0001F600\"";
    while (longLine.size() < 4000) longLine += u" --option \"with spaces\" \u00fc\u00df";
    std::u16string longPath = u"\\\\?\\C:\\";
    while (longPath.size() < 600) longPath += u"deep\u00e9\\";
    longPath += u"worker.exe";
    std::u16string longest(32767, u'x');
    std::u16string longestPath = u"C:\\" + std::u16string(32764, u'x');
    struct Case {
        const char* name;
        std::u16string commandLine;
        std::u16string imagePath;
    };
    const Case cases[] = {
        {"over 255 characters, quotes, non-ASCII and non-BMP", longLine, longPath},
        {"the longest Windows counts", longest, longestPath},
        {"empty", u"", u"C:\\a.exe"},
    };
    for (const bool commandLineClass : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (commandLineClass ? ", class" : ", PEB"));
            describeMachine();
            fakewin::machine().details.knowsCommandLineClass = commandLineClass;
            detailsOf(kWorkerPid).commandLine = c.commandLine;
            detailsOf(kWorkerPid).imagePath = c.imagePath;
            const std::vector<Row> rows = rowsListed();
            ASSERT_EQ(rows.size(), 4u);
            EXPECT_EQ(rows[3][kCommandLine],
                      c.commandLine.empty() ? text(U"") : text(toUtf32(c.commandLine)));
            EXPECT_EQ(rows[3][kPath], text(toUtf32(c.imagePath)));
        }
    }
}

// What a process's parameters claim is bounded by what can be read.
TEST_F(ProcessDetailsTest, ACommandLineThatCannotBeReadWholeStaysEmpty) {
    struct Case {
        const char* name;
        std::function<void(fakewin::FakeProcessDetails&)> describe;
        Cell commandLine;
    };
    const Case cases[] = {
        {"no PEB", [](auto& d) { d.noPeb = true; }, kEmpty},
        {"no parameters yet", [](auto& d) { d.noParameters = true; }, kEmpty},
        {"a length beyond the characters", [](auto& d) { d.commandLineBytes = 0xFFFF; }, kEmpty},
        {"an odd length", [](auto& d) { d.commandLineBytes = 7; }, text(U"wor")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeMachine();
        c.describe(detailsOf(kWorkerPid));
        const std::vector<Row> rows = rowsListed();
        EXPECT_EQ(rows[3][kCommandLine], c.commandLine);
        EXPECT_EQ(rows[3][kUser], text(U"VM\\root"));
        EXPECT_TRUE(reports().empty());
    }
}

TEST_F(ProcessDetailsTest, FiguresBeyond32BitsReadTheLargestIntegerAndTimesNeedACreation) {
    fakewin::FakeProcessDetails& worker = detailsOf(kWorkerPid);
    worker.workingSetBytes = std::uint64_t{3} << 40;               // 3 TB
    worker.peakWorkingSetBytes = (std::uint64_t{2} << 40) - 1024;  // 2 TB less 1 KB: still fits
    worker.pagefileUsageBytes = ~std::uint64_t{0};
    worker.kernelTime = std::int64_t{25} * 24 * 3600 * 10'000'000;  // 25 days
    worker.userTime = -1;
    worker.creationTime = 0;
    worker.handleCount = 0xFFFFFFFF;
    const Row row = rowsListed()[3];
    EXPECT_EQ(row[kWorkingSet], number(2147483647));
    EXPECT_EQ(row[kPeak], number(2147483647));
    EXPECT_EQ(row[kPrivate], number(2147483647));
    EXPECT_EQ(row[kKernel], number(2147483647));
    EXPECT_EQ(row[kUserTime], number(0));
    EXPECT_EQ(row[kHandles], number(2147483647));
    EXPECT_EQ(row[kCreated], kEmpty);
}

TEST_F(ProcessDetailsTest, CreationTimesAreUtcWithMilliseconds) {
    struct Case {
        std::int64_t fileTime;
        Cell expected;
    };
    const Case cases[] = {
        {10'000, text(U"1601-01-01T00:00:00.001Z")},
        {9'999, text(U"1601-01-01T00:00:00.000Z")},
        {125962560009990000, text(U"2000-02-29T00:00:00.999Z")},
        {2650467743999999999, text(U"9999-12-31T23:59:59.999Z")},
        {2650467744000000000, kEmpty},  // past the year 9999
        {-1, kEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileTime);
        describeMachine();
        detailsOf(kWorkerPid).creationTime = c.fileTime;
        EXPECT_EQ(rowsListed()[3][kCreated], c.expected);
    }
}

// Where Windows simply has nothing to give, the cells stay empty and nothing
// is reported: the pseudo-processes of Windows 10 and 11 (Registry, Memory
// Compression) have no command line (STATUS_NOT_FOUND) and no image file
// (error 31, or a bare name for a path); a process may point its command line
// at an address it does not have (error 998).
TEST_F(ProcessDetailsTest, WhatAProcessDoesNotHaveLeavesItsCellsEmptyUnreported) {
    struct Case {
        const char* name;
        bool commandLineClass;
        std::function<void(fakewin::FakeProcessDetails&)> describe;
        std::vector<ProcessDetailsColumn> empty;
    };
    const Case cases[] = {
        {"no process parameters",
         true,
         [](auto& d) { d.queryStatus = static_cast<NTSTATUS>(0xC0000225); },
         {kCommandLine}},
        {"no image file", false, [](auto& d) { d.imagePathError = ERROR_GEN_FAILURE; }, {kPath}},
        {"a bare name for a path", true, [](auto& d) { d.imagePath = u"Registry"; }, {kPath}},
        {"a command line at an address the process lacks",
         false,
         [](auto& d) { d.commandLineAddress = 0x10; },
         {kCommandLine}},
        // A read that succeeds with fewer bytes than asked is no command line.
        {"memory reads that stop short",
         false,
         [](auto& d) { d.shortReads = true; },
         {kCommandLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describeMachine();
        fakewin::machine().details.knowsCommandLineClass = c.commandLineClass;
        c.describe(detailsOf(kWorkerPid));
        Row expected = workerRow();
        for (const ProcessDetailsColumn column : c.empty) expected[column] = kEmpty;
        EXPECT_EQ(rowsListed()[3], expected);
        EXPECT_TRUE(reports().empty()) << reports().front();
    }
}

// A Windows that knows the command line class may answer a probe without
// room other than "length mismatch"; only "invalid class" (or "not
// implemented") means it does not know it. Knowing it, the command line needs
// query access alone, so a process that refuses to be read still shows it.
TEST_F(ProcessDetailsTest, TheCommandLineClassIsUnknownOnlyWhenWindowsSaysSo) {
    struct Case {
        NTSTATUS probeAnswer;
        bool throughClass;
    };
    const Case cases[] = {
        {static_cast<NTSTATUS>(0xC0000004), true},  // length mismatch
        {static_cast<NTSTATUS>(0xC0000023), true},  // buffer too small
        {static_cast<NTSTATUS>(0x80000005), true},  // buffer overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probeAnswer);
        describeMachine();
        fakewin::machine().details.knowsCommandLineClass = true;
        fakewin::machine().details.tooSmallStatus = c.probeAnswer;
        fakewin::findProcess(kWorkerPid)->access.grantable = PROCESS_QUERY_LIMITED_INFORMATION;
        EXPECT_EQ(rowsListed()[3], workerRow());
        EXPECT_EQ(fakewin::machine().openProcessCalls.back().access,
                  DWORD{PROCESS_QUERY_LIMITED_INFORMATION});
        EXPECT_TRUE(reports().empty());
    }
}

// The class's answer may end with the command line's last character.
TEST_F(ProcessDetailsTest, AClassAnswerSizedExactlyForItsCharactersIsRead) {
    fakewin::machine().details.knowsCommandLineClass = true;
    fakewin::machine().details.classAnswerUnterminated = true;
    EXPECT_EQ(rowsListed()[3], workerRow());
}

// The process listed may end, and Windows give its id to a new process,
// between the system answer and the open: the handle's creation time tells.
// The row keeps the answer's figures and shows nothing of the new process.
TEST_F(ProcessDetailsTest, AnIdGivenToANewProcessMeanwhileFillsNoCellOfTheRow) {
    fakewin::machine().details.tamper = [](unsigned char*, ULONG) {
        fakewin::FakeProcessDetails& next = detailsOf(kWorkerPid);
        next.creationTime += 1;  // a new process, started just after the old one ended
        next.imagePath = u"C:\\Other\\newcomer.exe";
        next.commandLine = u"newcomer.exe";
    };
    Row expected = workerRow();
    expected[kPath] = expected[kCommandLine] = expected[kUser] = expected[kPriority] = kEmpty;
    const std::vector<Row> rows = rowsListed();
    EXPECT_EQ(rows[3], expected);
    EXPECT_EQ(rows[2][kPath], text(U"C:\\Apps\\host.exe"));  // unchanged ones keep theirs
    EXPECT_TRUE(reports().empty());
}

TEST_F(ProcessDetailsTest, AHandleWhoseTimesCannotBeReadFillsNoCell) {
    for (const DWORD error : {ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY}) {
        SCOPED_TRACE(error);
        describeMachine();
        fakewin::failCall(Call::GetProcessTimes, error, 2);  // the worker's
        Row expected = workerRow();
        expected[kPath] = expected[kCommandLine] = expected[kUser] = expected[kPriority] = kEmpty;
        EXPECT_EQ(rowsListed()[3], expected);
        EXPECT_EQ(reports().size(), error == ERROR_ACCESS_DENIED ? 0u : 1u);
    }
}

// A malformed unit hides nothing behind it: each shows as U+FFFD.
TEST_F(ProcessDetailsTest, MalformedUtf16ShowsAsReplacementCharacters) {
    fakewin::findProcess(kWorkerPid)->exeFile = u"w\xDC00.exe";
    detailsOf(kWorkerPid).commandLine =
        u"before\xD800"
        u"after --more-arguments \xDC00\xD800";
    detailsOf(kWorkerPid).imagePath = u"C:\\\xD800\\w.exe";
    const Row row = rowsListed()[3];
    EXPECT_EQ(row[kName], text(U"w\uFFFD.exe"));
    EXPECT_EQ(row[kCommandLine], text(U"before\uFFFDafter --more-arguments \uFFFD\uFFFD"));
    EXPECT_EQ(row[kPath], text(U"C:\\\uFFFD\\w.exe"));
}

// A name may end exactly where the answer does.
TEST_F(ProcessDetailsTest, ANameEndingAtTheEndOfTheAnswerIsRead) {
    fakewin::machine().details.tamper = [](unsigned char* block, ULONG written) {
        std::memcpy(block + written - 6, u"end", 6);
        writeAt(block, 0x38, 6, 2);
        writeAt(block, 0x40, reinterpret_cast<std::uintptr_t>(block) + written - 6, 8);
    };
    const std::vector<Row> rows = rowsListed();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][kName], text(U"end"));
}

// The host refusing a row ends the listing: -2, the rows before it stand,
// and no process after it is opened.
TEST_F(ProcessDetailsTest, ARowTheHostRefusesEndsTheListingWithMinusTwo) {
    const HostValue list = host.makeList();
    host.setFault(refhost::Fault::AddRowRefused, 0, refhost::FaultWhen::fromCall(3));
    EXPECT_EQ(run({list}), -2);
    EXPECT_TRUE(changed_);
    EXPECT_EQ(host.readListOf(list).rows, (std::vector<Row>{idleRow(), systemRow()}));
    for (const auto& open : fakewin::machine().openProcessCalls) {
        EXPECT_EQ(open.processId, kSystemPid);
    }
}

// --- Windows-fault walk ----------------------------------------------------

// A failing call about one process empties its cells and is reported unless
// it only says the process may not be looked into; a failing system answer
// gives -2 and the columns alone. Called wrongly -1, with an integer for the
// list 0, and Windows is asked nothing.
[[maybe_unused]] const bool kFaultWalkScenario =
    registerFaultWalkScenario("$getprocessdetails", [](Scenario& s, const MessageCase& c) {
        if (expectListingRefusal(s, c)) return;
        const DWORD onlyPid = processIdArgument(c);
        s.describeMachine = describeDetailsWalkMachine;
        s.expect = [onlyPid](const std::optional<Injection>& injection) {
            describeDetailsWalkMachine();
            return expectProcessDetails(injection, onlyPid);
        };
    });

}  // namespace
}  // namespace ludra::testing
