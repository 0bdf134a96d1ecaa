// $getprocesslist against the reference host and the fake machine: parameter
// handling, columns, rows and their order, cut texts, and the Windows calls
// the listing makes.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/native/failing_allocator.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/native/sysinfo/processes/process_list_fixture.h"
#include "tests/native/sysinfo/processes/process_list_model.h"

namespace ludra::testing {
namespace {

using refhost::ColumnInfo;
using refhost::Fault;
using refhost::FaultWhen;

// A row of `columns` cells with only the given ones written.
std::vector<Cell> row(std::size_t columns,
                      std::initializer_list<std::pair<std::size_t, Cell>> cells) {
    // Columns count from 1, so column 1 goes to index 0 and a column of 0 would index far outside
    // the vector. Cells not named keep the default Cell, which is what an unwritten cell of a
    // listing is compared with.
    std::vector<Cell> out(columns);
    for (const auto& [column, cell] : cells) out[column - 1] = cell;
    return out;
}

// --- Parameters ------------------------------------------------------------

TEST_F(ProcessListTest, NoParameterGivesMinusOneAndCallsNoListOrValueService) {
    EXPECT_EQ(run({}), -1);
    // Only the dispatch's own result value is made, set and freed.
    const std::set<std::string> dispatchOnly{"NewValue", "SetLong", "FreeValue"};
    // This only limits what may be called: each recorded call must be to one of the three
    // services, but the loop does not demand that all three appear.
    for (const auto& call : host.calls())
        EXPECT_TRUE(dispatchOnly.count(call.service)) << call.text();
    EXPECT_TRUE(fakewin::machine().snapshotCalls.empty());
}

TEST_F(ProcessListTest, AFirstParameterWithoutAListDoesNothingAndIsNotMarked) {
    // The parameter is kept as a function, not as a value, because each value has to be made by
    // the host after that round has reset the machine and the faults.
    struct Case {
        const char* name;
        std::function<HostValue(refhost::ReferenceHost&)> param;
        bool listGivesNull = false;
    };
    const Case cases[] = {
        {"integer", [](auto& h) { return h.makeInteger(5); }},
        {"text", [](auto& h) { return h.makeText("list"); }},
        {"boolean", [](auto& h) { return h.makeBool(true); }},
        {"empty value", [](auto& h) { return h.makeEmpty(); }},
        {"list value yielding no list", [](auto& h) { return h.makeList(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUpStandardMachine();
        host.clearFaults();
        // The last case passes a genuine list value, so the type of the parameter alone does not
        // tell the library to stop; the null from GetList must. The fault is cleared at the start
        // of each round and once more after the loop, so that it does not outlive its case.
        if (c.listGivesNull) host.setFault(Fault::GetListGivesNull);
        const HostValue param = c.param(host);
        // Clearing here, after the parameter exists, leaves only the calls made by the message
        // itself for the counts below.
        host.clearCalls();
        EXPECT_EQ(run({param, host.makeBool(true), host.makeBool(true)}), 0);
        for (const char* service : {"NewList", "RowCount", "ClearList", "DefineColumn", "AddRow"}) {
            EXPECT_EQ(host.callsTo(service).size(), 0u) << service;
        }
        EXPECT_FALSE(host.paramChanged(1));
        EXPECT_TRUE(fakewin::machine().snapshotCalls.empty());
    }
    host.clearFaults();
}

TEST_F(ProcessListTest, AListWithRowsIsClearedBeforeItsColumnsAreDefinedAndIsMarked) {
    // With two rows alone, a check such as "more than one row" in the listing would pass
    // unnoticed; one row catches it.
    for (const std::size_t oldRows : {1u, 2u}) {  // a single row is cleared too
        SCOPED_TRACE(::testing::Message() << oldRows << " old row(s)");
        setUpStandardMachine();
        // The count of exactly one ClearList and the sequence searched below must cover this round
        // only, so the calls of the previous round are dropped first.
        host.clearCalls();
        ListSnapshot old{{ColumnInfo{kTypeCharacter, 10, U"old"}}, {}};
        old.rows.assign(oldRows, {refhost::textCell("x")});
        const HostValue list = host.makeList(old);
        EXPECT_EQ(run({list}), 0);
        EXPECT_EQ(host.callsTo("ClearList").size(), 1u);
        const std::string sequence = host.callSequence();
        // find gives the first occurrence of each name, so this holds only if the clearing comes
        // before the first column definition, not merely before one of the later ones.
        EXPECT_LT(sequence.find("ClearList"), sequence.find("DefineColumn"));
        // Three rows are the three processes of the standard machine; one or two more would mean
        // that old rows survived.
        EXPECT_EQ(host.readListOf(list).rows.size(), 3u);
        EXPECT_TRUE(host.paramChanged(1));
    }
}

TEST_F(ProcessListTest, AListWithoutRowsIsNotCleared) {
    const HostValue list = host.makeList({{ColumnInfo{kTypeCharacter, 10, U"old"}}, {}});
    EXPECT_EQ(run({list}), 0);
    // An old column without rows is no reason to clear: the list is still filled and marked as
    // changed.
    EXPECT_EQ(host.callCount("ClearList"), 0);
    EXPECT_TRUE(host.paramChanged(1));
}

// Only a boolean the host reads as true asks for modules or threads.
TEST_F(ProcessListTest, FlagsThatAreNotTrueBooleansListNoModulesOrThreads) {
    // Calling this both sets the fault and makes the value, so the host's odd answer is in force
    // from the moment the parameter is built until the clearFaults at the end of the round.
    auto boolReadAs = [&](std::int64_t answer) {
        host.setFault(refhost::Fault::GetBoolAnswer, answer);
        return host.makeBool(true);
    };
    // The answers 1, 3 and 0xFFFF rule out looser tests than equality with 2: all three are
    // nonzero, and 3 and 0xFFFF also have the bit of value 2 set, so neither "not zero" nor a mask
    // would give the expected six columns.
    const std::vector<std::pair<const char*, std::function<HostValue()>>> flags = {
        {"integer 1", [&] { return host.makeInteger(1); }},
        {"integer 2", [&] { return host.makeInteger(2); }},
        {"false", [&] { return host.makeBool(false); }},
        {"text true", [&] { return host.makeText("true"); }},
        {"empty", [&] { return host.makeEmpty(); }},
        // A host may answer GetBool with other numbers than 0 and 2: only 2 is true.
        {"true read as 1", [&] { return boolReadAs(1); }},
        {"true read as 3", [&] { return boolReadAs(3); }},
        {"true read as 0xFFFF", [&] { return boolReadAs(0xFFFF); }},
    };
    for (const auto& [name, flag] : flags) {
        for (const bool asThreadFlag : {false, true}) {
            SCOPED_TRACE(std::string(name) +
                         (asThreadFlag ? " as the thread flag" : " as the module flag"));
            setUpStandardMachine();
            const HostValue list = host.makeList();
            const HostValue other = host.makeBool(false);
            // flag() runs here and not when the table is built, since its fault must be set after
            // the list and the other flag have been made, and anew for each position.
            const std::vector<HostValue> params =
                asThreadFlag ? std::vector{list, other, flag()} : std::vector{list, flag(), other};
            EXPECT_EQ(run(params), 0);
            EXPECT_EQ(host.readListOf(list).columns.size(), 6u);
            EXPECT_EQ(host.readListOf(list).rows.size(), 3u);
            EXPECT_EQ(fakewin::machine().snapshotCalls.size(), 1u);  // the processes only
            host.clearFaults();
        }
    }
}

// --- Columns and rows ------------------------------------------------------

TEST_F(ProcessListTest, TheFlagsChooseTheColumnsAndTheRowsFollowTheirProcess) {
    // The outline has one word per row: P with the process id, M with the process id and module
    // name, T with the thread id. Under each process its modules come first, then its threads.
    struct Case {
        bool modules;
        bool threads;
        std::vector<std::string> columns;
        std::vector<std::string> outline;
    };
    const std::vector<std::string> base{"szExeFile",       "ProcessID",    "CntThreads",
                                        "ParentProcessID", "PriClassbase", "PriorityClass"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = base;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<std::string> moduleColumns{"ModuleName", "ImagePath", "ModuleProcID"};
    const std::vector<std::string> threadColumns{"ThreadID", "BasePriority"};
    std::vector<std::string> moduleAndThread = moduleColumns;
    moduleAndThread.insert(moduleAndThread.end(), threadColumns.begin(), threadColumns.end());

    const Case cases[] = {
        {false, false, base, {"P0", "P4000", "P5000"}},
        {false,
         true,
         with(threadColumns),
         {"P0", "T0", "P4000", "T4001", "T4002", "P5000", "T5001"}},
        {true,
         false,
         with(moduleColumns),
         {"P0", "P4000", "M4000:host.exe", "M4000:LUDRA.dll", "P5000", "M5000:worker.exe",
          "M5000:ntdll.dll"}},
        {true,
         true,
         with(moduleAndThread),
         {"P0", "T0", "P4000", "M4000:host.exe", "M4000:LUDRA.dll", "T4001", "T4002", "P5000",
          "M5000:worker.exe", "M5000:ntdll.dll", "T5001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "modules " << c.modules << ", threads " << c.threads);
        setUpStandardMachine();
        const ListSnapshot list = listWith(c.modules, c.threads);
        EXPECT_EQ(columnNames(list), c.columns);
        // When threads are listed, ThreadID is the last column but one, since only BasePriority
        // follows it: column 7 of 8 with threads alone, column 10 of 11 with modules too.
        EXPECT_EQ(rowOutline(list, c.columns.size() - 1), c.outline);
    }
}

// Enough threads, spread over the processes, for a sort that does not keep
// snapshot order within a process to show.
TEST_F(ProcessListTest, ManyInterleavedThreadsKeepTheirSnapshotOrderWithinTheirProcess) {
    // The standard threads go first, so that the 48 added below are the whole table and the
    // expected outline can be built from them alone.
    fakewin::machine().threads.clear();
    const DWORD owners[] = {kWorkerPid, 0, kHostPid};
    std::map<DWORD, std::vector<std::string>> threadsOf;
    for (DWORD i = 0; i < 48; ++i) {
        // 37 and 97 share no factor, so the remainders do not repeat within the 48 steps. The ids
        // begin 100, 137, 174, 114. The worker owns every third one, and its seventh and eighth
        // are 184 and 101, so sorting by id would show up as well as an unstable sort by owner.
        const DWORD id = 100 + (i * 37) % 97;  // distinct, in no order
        fakewin::addThread(owners[i % 3], id);
        threadsOf[owners[i % 3]].push_back("T" + std::to_string(id));
    }
    std::vector<std::string> expected;
    // Processes come in the order of the machine, 0, 4000, 5000, while the threads were dealt out
    // starting with the worker. The listing must therefore group threads by process without taking
    // its process order from them.
    for (const DWORD pid : {0u, kHostPid, kWorkerPid}) {
        expected.push_back("P" + std::to_string(pid));
        expected.insert(expected.end(), threadsOf[pid].begin(), threadsOf[pid].end());
    }
    const ListSnapshot list = listWith(false, true);
    // Column 7 is ThreadID: six process columns come before it when modules are not asked for.
    EXPECT_EQ(rowOutline(list, 7), expected);
}

TEST_F(ProcessListTest, EveryCellOfAListingWithModulesAndThreads) {
    const ListSnapshot list = listWith(true, true);

    const std::vector<ColumnInfo> columns{
        {kTypeCharacter, 260, U"szExeFile"},  {kTypeInteger, 0, U"ProcessID"},
        {kTypeInteger, 0, U"CntThreads"},     {kTypeInteger, 0, U"ParentProcessID"},
        {kTypeInteger, 0, U"PriClassbase"},   {kTypeInteger, 0, U"PriorityClass"},
        {kTypeCharacter, 260, U"ModuleName"}, {kTypeCharacter, 260, U"ImagePath"},
        {kTypeInteger, 0, U"ModuleProcID"},   {kTypeInteger, 0, U"ThreadID"},
        {kTypeInteger, 0, U"BasePriority"}};
    EXPECT_EQ(list.columns, columns);

    constexpr std::size_t n = 11;
    // Column 6, the priority class, is left out here because the idle process has none; the two
    // processes that have one get it after the rows are built.
    auto process = [](std::u16string_view exe, int pid, int threads, int parent, int base) {
        return row(n, {{1, textOf(exe)},
                       {2, number(pid)},
                       {3, number(threads)},
                       {4, number(parent)},
                       {5, number(base)}});
    };
    // A module row repeats its process id in column 2 and gives it again as ModuleProcID in column
    // 9.
    auto module = [](int pid, std::u16string_view name, std::u16string_view path, int owner) {
        return row(n, {{2, number(pid)}, {7, textOf(name)}, {8, textOf(path)}, {9, number(owner)}});
    };
    // A thread row carries no process id at all. Only its place below a process row tells whose
    // thread it is, which is why the order of rows matters so much in these tests.
    auto thread = [](int id, int priority) {
        return row(n, {{10, number(id)}, {11, number(priority)}});
    };

    std::vector<std::vector<Cell>> rows{
        // The idle process: no priority class and no modules, but its threads.
        process(u"[System Process]", 0, 1, 0, 0),
        thread(0, 0),
        process(u"host.exe", 4000, 2, 1200, 8),
        module(4000, u"host.exe", u"C:\\Apps\\host.exe", 4000),
        module(4000, u"LUDRA.dll", u"C:\\Apps\\LUDRA.dll", 4000),
        thread(4001, 8),
        thread(4002, 10),
        process(u"worker.exe", 5000, 1, 4000, 13),
        module(5000, u"worker.exe", u"C:\\Apps\\worker.exe", 5000),
        module(5000, u"ntdll.dll", u"C:\\Windows\\System32\\ntdll.dll", 5000),
        thread(5001, 13),
    };
    // Indexes count from 0: row 2 is host.exe, row 7 is worker.exe, and cell 5 is column 6,
    // PriorityClass. Adding or removing a row above means changing these two indexes.
    rows[2][5] = number(0x20);
    rows[7][5] = number(0x80);
    // The loop below indexes both vectors with the same r, so a difference in length has to end
    // the test here rather than read past the shorter one.
    ASSERT_EQ(list.rows.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(list.rows[r], rows[r]) << "row " << r + 1;

    EXPECT_TRUE(reportTexts().empty());
    // The columns are defined for 260 characters, yet each text is handed over with a limit of
    // 255.
    for (const auto& call : host.callsTo("SetText"))
        EXPECT_EQ(call.args.back(), "255") << call.text();
    for (const auto& call : host.callsTo("GetCell"))
        EXPECT_EQ(call.args.back(), "1") << call.text();
}

// Windows' fixed arrays hold 259 units (255 for a module name); the list gets
// 255 characters, counted as code points, not units.
TEST_F(ProcessListTest, TextsLongerThan255CharactersAreCut) {
    std::u16string longName;
    for (int i = 0; i < 259; ++i) longName.push_back(static_cast<char16_t>(u'a' + i % 26));
    const std::u16string cut = longName.substr(0, 255);
    // 254 letters, a character outside the BMP (two units), one more letter:
    // 256 characters in 257 units, of which the first 255 characters stay.
    const std::u16string withPair = std::u16string(254, u'q') + u"\U0001F600" + u"z";

    fakewin::resetMachine();
    fakewin::machine().currentProcessId = kHostPid;
    fakewin::FakeProcess& process = fakewin::addProcess(kHostPid, longName);
    // Each module is a name and a path. The first is too long in both, the second only in its
    // path, so each cut can be told from the others.
    process.modules = {{longName, longName}, {u"short.dll", withPair}};
    const ListSnapshot list = listWith(true, false);

    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(cellOf(list, 1, 1), textOf(cut));
    EXPECT_EQ(cellOf(list, 2, 7), textOf(cut));
    EXPECT_EQ(cellOf(list, 2, 8), textOf(cut));
    // The expected text is built in code points: 254 letters and the one character outside the BMP
    // make 255, and only the final z is lost. A cut after 255 UTF-16 units would instead split the
    // surrogate pair and leave half a character.
    std::u32string pairCut(254, U'q');
    pairCut.push_back(U'\U0001F600');
    EXPECT_EQ(cellOf(list, 3, 8), Cell{pairCut});
}

// A cell the host gives no value for stays unwritten; the next value must
// not land in the cell written before it.
TEST_F(ProcessListTest, ACellTheHostGivesNoValueForIsSkipped) {
    host.setFault(Fault::GetCellGivesNone, 0, FaultWhen::onlyCall(2));  // row 1, column 2
    const ListSnapshot list = listWith(false, false);
    host.clearFaults();
    // The process id 0 finds no cell and is dropped, while the thread count 1 still reaches column
    // 3. Had the library gone on with the cell it held before, the 0 would have replaced the name
    // in column 1.
    EXPECT_EQ(cellOf(list, 1, 1), textOf(u"[System Process]"));
    EXPECT_EQ(cellOf(list, 1, 2), kUnwritten);
    EXPECT_EQ(cellOf(list, 1, 3), number(1));
}

// The host may keep the column definitions a list had before, and its
// ColumnCount may say anything: the thread cells still go to the columns this
// listing defined for them.
TEST_F(ProcessListTest, ThreadCellsGoToTheColumnsTheListingDefined) {
    // A listing that worked out the thread columns from ColumnCount would aim near column 3, over
    // process data, or near column 40, beyond the list. The kept columns check the same for
    // definitions that really are there.
    struct Case {
        const char* name;
        std::size_t columnsBefore;
        std::int64_t columnCountAnswer;  // 0: the true count
    };
    const Case cases[] = {
        {"eleven columns kept", 11, 0},
        {"ColumnCount says 3", 0, 3},
        {"ColumnCount says 40", 12, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUpStandardMachine();
        host.clearFaults();
        if (c.columnCountAnswer != 0) host.setFault(Fault::ColumnCountAnswer, c.columnCountAnswer);
        ListSnapshot before;
        for (std::size_t i = 0; i < c.columnsBefore; ++i) {
            before.columns.push_back({kTypeInteger, 0, U"old"});
        }
        const HostValue list = host.makeList(before);
        EXPECT_EQ(run({list, host.makeBool(false), host.makeBool(true)}), 0);
        const ListSnapshot after = host.readListOf(list);
        // at(6) and at(7) count from 0 and mean columns 7 and 8, whereas cellOf below counts rows
        // and columns from 1.
        EXPECT_EQ(refhost::toUtf8(after.columns.at(6).name), "ThreadID");
        EXPECT_EQ(refhost::toUtf8(after.columns.at(7).name), "BasePriority");
        EXPECT_EQ(rowOutline(after, 7), (std::vector<std::string>{"P0", "T0", "P4000", "T4001",
                                                                  "T4002", "P5000", "T5001"}));
        // Row 5 is T4002 in the outline above, and column 8 is BasePriority.
        EXPECT_EQ(cellOf(after, 5, 8), number(10));  // thread 4002's base priority
        for (std::size_t r = 1; r <= after.rows.size(); ++r) {
            // Columns beyond the eighth exist only if the host kept older definitions, such as 9
            // to 11 in the first case. Without them this loop has nothing to visit.
            for (std::size_t column = 9; column <= after.columns.size(); ++column) {
                EXPECT_EQ(cellOf(after, r, column), kUnwritten)
                    << "row " << r << " column " << column;
            }
        }
    }
    host.clearFaults();
}

// --- The Windows calls -----------------------------------------------------

TEST_F(ProcessListTest, ProcessesAndThreadsComeFromOneSnapshot) {
    listWith(true, true);
    std::vector<DWORD> withThreads;
    for (const auto& call : fakewin::machine().snapshotCalls) {
        if ((call.flags & TH32CS_SNAPTHREAD) != 0) withThreads.push_back(call.flags);
    }
    // Comparing the whole vector checks two things at once: just one snapshot includes threads,
    // and that same snapshot includes the processes.
    EXPECT_EQ(withThreads, std::vector<DWORD>{TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD});
    // Two leaves room for the process snapshot to stay open while one module snapshot is read, but
    // not for module snapshots piling up.
    EXPECT_LE(fakewin::peakOpenSnapshots(), 2);

    setUpStandardMachine();
    listWith(true, false);
    EXPECT_EQ(fakewin::callCount(fakewin::Call::SnapshotThreads), 0);
}

// On a busy machine threads start and end between any two snapshots: each
// process row's CntThreads is still the number of thread rows under it.
TEST_F(ProcessListTest, EachProcessHasAsManyThreadRowsAsItsThreadCountSays) {
    // Ids from 4100 upwards do not collide with the standard threads 4001, 4002 and 5001.
    DWORD nextThread = 4100;
    // Every snapshot taken changes the thread table: the host process gains a thread and the
    // worker loses one while it has any. A listing that counted threads in one snapshot and listed
    // them from another would disagree with itself.
    fakewin::machine().snapshotTaken = [&](const fakewin::SnapshotCall&, HANDLE) {
        fakewin::addThread(kHostPid, nextThread++, 8);
        auto& threads = fakewin::machine().threads;
        const auto worker = std::find_if(threads.begin(), threads.end(),
                                         [](const auto& t) { return t.owner == kWorkerPid; });
        if (worker != threads.end()) threads.erase(worker);
    };
    // The machine is not set up again between the two rounds, so the second starts from the
    // threads the first one left. That is why the expected counts are read from the list itself
    // instead of being written out.
    for (const bool modules : {false, true}) {
        SCOPED_TRACE(modules ? "with modules" : "without modules");
        const ListSnapshot list = listWith(modules, true);
        const std::size_t threadIdColumn = list.columns.size() - 1;
        // Each process becomes its id followed by one plus per thread row, so 4000 with three
        // thread rows reads 4000+++. The expected words are made the same way from the ProcessID
        // and CntThreads cells, which makes the two directly comparable.
        std::vector<std::string> counted;  // "<pid> <CntThreads> <thread rows>" per process
        for (const std::string& word : rowOutline(list, threadIdColumn)) {
            if (word[0] == 'P') counted.push_back(word.substr(1));
            // This relies on a process row coming before the first thread row; otherwise there
            // would be no last element to add to.
            if (word[0] == 'T') counted.back() += "+";
        }
        std::vector<std::string> expected;
        for (std::size_t row = 1; row <= list.rows.size(); ++row) {
            // Column 1, the executable's name, is written in process rows and left unwritten in
            // module and thread rows, so it tells the rows apart.
            if (std::holds_alternative<std::monostate>(cellOf(list, row, 1))) continue;
            const auto count = std::get<std::int32_t>(cellOf(list, row, 3));
            expected.push_back(refhost::printCell(cellOf(list, row, 2)) +
                               std::string(static_cast<std::size_t>(count), '+'));
        }
        EXPECT_EQ(counted, expected);
        EXPECT_EQ(counted.size(), 3u);
    }
    // The hook refers to the local nextThread, so it must be removed before this function returns.
    fakewin::machine().snapshotTaken = nullptr;
}

TEST_F(ProcessListTest, ProcessesAreOpenedOnlyWithTheRightToQueryThem) {
    // A process that grants nothing more, as a protected or another user's one.
    fakewin::findProcess(kWorkerPid)->access.grantable = PROCESS_QUERY_LIMITED_INFORMATION;
    const ListSnapshot list = listWith(false, false);

    // The idle process is not opened: Windows refuses id 0, every time.
    const auto& opened = fakewin::machine().openProcessCalls;
    // Three processes are listed but only two are opened. The loop below indexes a vector of two
    // ids, so the size has to be settled first.
    ASSERT_EQ(opened.size(), 2u);
    for (std::size_t i = 0; i < opened.size(); ++i) {
        // 0x1000 is PROCESS_QUERY_LIMITED_INFORMATION, the one right the worker grants in this
        // test. Asking for more would be refused, which would leave its priority class unwritten
        // and add a report.
        EXPECT_EQ(opened[i].access, 0x1000u);
        EXPECT_EQ(opened[i].inherit, FALSE);
        EXPECT_EQ(opened[i].processId, (std::vector<DWORD>{kHostPid, kWorkerPid}[i]));
    }
    EXPECT_EQ(cellOf(list, 3, 6), number(0x80));
    EXPECT_TRUE(reportTexts().empty());
}

// A module snapshot of id 0 would list the calling process's modules: the
// idle process gets none, and no report.
TEST_F(ProcessListTest, ModuleSnapshotsAskForBothModuleKindsForEveryProcessButTheIdleOne) {
    listWith(true, false);
    std::vector<DWORD> ids;
    for (const auto& call : fakewin::machine().snapshotCalls) {
        if (call.flags == TH32CS_SNAPPROCESS) continue;
        // 0x18 is TH32CS_SNAPMODULE (0x08) with TH32CS_SNAPMODULE32 (0x10); without the second, a
        // 64-bit caller does not see the 32-bit modules of a 32-bit process.
        EXPECT_EQ(call.flags, 0x18u);
        ids.push_back(call.processId);
    }
    EXPECT_EQ(ids, (std::vector<DWORD>{kHostPid, kWorkerPid}));
    EXPECT_TRUE(reportTexts().empty());
}

// While a process's loader data changes, its module snapshot fails with
// ERROR_BAD_LENGTH and succeeds when asked again; a lasting failure is
// reported after a few tries.
TEST_F(ProcessListTest, AModuleSnapshotFailingWithBadLengthIsTriedAgainAFewTimes) {
    // Two failures and then a success make three tries for the worker, and the host process needs
    // one, hence the four snapshots counted below.
    fakewin::findProcess(kWorkerPid)->moduleSnapshot.badLengthFailures = 2;
    ListSnapshot list = listWith(true, false);
    EXPECT_EQ(rowOutline(list, 10).back(), "M5000:ntdll.dll");
    EXPECT_TRUE(host.errorReports().empty());
    EXPECT_EQ(fakewin::callCount(fakewin::Call::SnapshotModules), 4);  // 1 + 3 tries

    setUpStandardMachine();
    host.clearReports();
    // So many failures outlast any sensible number of tries, which turns the passing trouble into
    // a lasting one.
    fakewin::findProcess(kWorkerPid)->moduleSnapshot.badLengthFailures = 1'000'000;
    list = listWith(true, false);
    EXPECT_EQ(rowOutline(list, 10).back(), "P5000");
    EXPECT_EQ(reportTexts().back(),
              "24 CreateToolhelp32Snapshot (of modules)/ The program issued a command but the "
              "command length is incorrect.\r\n");
    // The host process's single successful snapshot is taken off. The bounds that follow accept
    // from 2 to 10 tries, so the exact number can change without breaking the test, but neither
    // giving up at once nor trying without end can.
    const int workerTries = fakewin::callCount(fakewin::Call::SnapshotModules) - 1;
    EXPECT_GE(workerTries, 2);
    EXPECT_LE(workerTries, 10);
}

// --- Failures --------------------------------------------------------------

TEST_F(ProcessListTest, EachWindowsFailureIsReportedAndHasItsEffect) {
    using fakewin::Call;
    const std::vector<std::string> everything{
        "P0",    "T0",    "P4000", "M4000:host.exe",   "M4000:LUDRA.dll",
        "T4001", "T4002", "P5000", "M5000:worker.exe", "M5000:ntdll.dll",
        "T5001"};
    // The rows a failure removes are named and the rest keep their order, so each case also checks
    // that nothing else disappears or moves.
    auto without = [&](std::initializer_list<const char*> gone) {
        std::vector<std::string> rows;
        for (const auto& r : everything) {
            if (std::find(gone.begin(), gone.end(), r) == gone.end()) rows.push_back(r);
        }
        return rows;
    };
    const Cell u = kUnwritten;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int32_t status;
        std::vector<std::string> reports;
        std::vector<std::string> outline;
        std::vector<Cell> priorityClasses;  // column 6 of the process rows, in order
    };
    // The code given to failCall comes back at the start of the report, and a trailing 1 picks the
    // first such call. For Module32First that is the host process's, because the idle process has
    // no module snapshot. Status -2 goes with having read no process at all; any later failure
    // leaves 0. A failing Module32Next or Process32Next just ends its list, without a report.
    const Case cases[] = {
        {"process snapshot not taken",
         [] { fakewin::failCall(Call::SnapshotProcesses, 8); },
         -2,
         {"8 CreateToolhelp32Snapshot (of processes)/ Not enough memory resources are available "
          "to process this command.\r\n"},
         {},
         {}},
        {"first process entry not read",
         [] { fakewin::failCall(Call::Process32First, 6); },
         -2,
         {"6 Process32First/ The handle is invalid.\r\n"},
         {},
         {}},
        {"no process at all",
         [] { fakewin::machine().processes.clear(); },
         -2,
         {"18 Process32First/ There are no more files.\r\n"},
         {},
         {}},
        {"process not opened",
         [] { fakewin::findProcess(kWorkerPid)->access.openError = 5; },
         0,
         {"5 OpenProcess/ Access is denied.\r\n"},
         everything,
         {u, number(0x20), u}},
        {"priority class read as 0",
         [] { fakewin::findProcess(kHostPid)->answers.priorityClass = 0; },
         0,
         {"5 GetPriorityClass/ Access is denied.\r\n"},
         everything,
         {u, u, number(0x80)}},
        {"module snapshot not taken",
         [] { fakewin::findProcess(kWorkerPid)->moduleSnapshot.error = ERROR_NOACCESS; },
         0,
         {"998 CreateToolhelp32Snapshot (of modules)/ Invalid access to memory location.\r\n"},
         without({"M5000:worker.exe", "M5000:ntdll.dll"}),
         {u, number(0x20), number(0x80)}},
        {"first module entry not read",
         [] { fakewin::failCall(Call::Module32First, 18, 1); },
         0,
         {"18 Module32First/ There are no more files.\r\n"},
         without({"M4000:host.exe", "M4000:LUDRA.dll"}),
         {u, number(0x20), number(0x80)}},
        {"module list ends early",
         [] { fakewin::failCall(Call::Module32Next, 6, 1); },
         0,
         {},
         without({"M4000:LUDRA.dll"}),
         {u, number(0x20), number(0x80)}},
        // The threads are in the process snapshot: it is not taken.
        {"snapshot of processes and threads not taken",
         [] { fakewin::failCall(Call::SnapshotThreads, 8, 1); },
         -2,
         {"8 CreateToolhelp32Snapshot (of processes)/ Not enough memory resources are available "
          "to process this command.\r\n"},
         {},
         {}},
        // The snapshot's threads are read once: no process gets thread rows.
        {"first thread entry not read",
         [] { fakewin::failCall(Call::Thread32First, 6, 1); },
         0,
         {"6 Thread32First/ The handle is invalid.\r\n"},
         without({"T0", "T4001", "T4002", "T5001"}),
         {u, number(0x20), number(0x80)}},
        {"process list ends early",
         [] { fakewin::failCall(Call::Process32Next, 6, 1); },
         0,
         {},
         {"P0", "T0"},
         {u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUpStandardMachine();
        host.clearReports();
        // The machine must be set up before this, since the arrangements change its processes or
        // plant a failure that a later set-up would undo.
        c.arrange();
        const HostValue list = host.makeList();
        EXPECT_EQ(run({list, host.makeBool(true), host.makeBool(true)}), c.status);
        const ListSnapshot listed = host.readListOf(list);
        // All eleven columns are expected in every case, even those answering -2 with no rows, and
        // so is the changed mark checked at the end.
        EXPECT_EQ(listed.columns.size(), 11u);
        EXPECT_EQ(reportTexts(), c.reports);
        EXPECT_EQ(rowOutline(listed, 10), c.outline);
        std::vector<Cell> priorityClasses;
        for (std::size_t r = 1; r <= listed.rows.size(); ++r) {
            if (!std::holds_alternative<std::monostate>(cellOf(listed, r, 1))) {
                priorityClasses.push_back(cellOf(listed, r, 6));
            }
        }
        EXPECT_EQ(priorityClasses, c.priorityClasses);
        EXPECT_TRUE(host.paramChanged(1));
    }
}

// The thread table is read while the snapshot of processes and threads is
// open: each allocation made while it is open is failed in turn. The message
// then fails (reply 0, no result), every snapshot, host value and list
// handle is released, and the list, which already lost its row and got its
// columns, is marked as changed and holds no rows.
TEST_F(ProcessListTest, RunningOutOfMemoryWhileReadingThreadsReleasesEverything) {
    // The loop fails the first allocation, then the second, and so on, with a fresh machine and
    // list each time. It ends at the first n that is not reached, where the listing has to succeed
    // in full.
    for (std::int64_t n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        setUpStandardMachine();
        for (DWORD id = 1; id <= 100; ++id) fakewin::addThread(kWorkerPid, 6000 + id);
        HANDLE threadSnapshot = nullptr;
        // Counting starts only when the snapshot with threads is taken, so n = 1 is the first
        // allocation after it and not one made while the message was being prepared.
        fakewin::machine().snapshotTaken = [&](const fakewin::SnapshotCall& call, HANDLE handle) {
            if ((call.flags & TH32CS_SNAPTHREAD) == 0) return;
            threadSnapshot = handle;
            failAllocation(n);
        };
        // Closing that same handle ends the counting. Handles of module snapshots are ignored, as
        // they may be closed while the thread snapshot is still of interest.
        fakewin::machine().handleClosed = [&](HANDLE handle) {
            if (handle == threadSnapshot) disarmAllocationFailure();
        };
        host.resetChain();
        // The list starts with a column and a row, so that a failure in the middle has something
        // visible to show: the old row must be gone and the change marked.
        const HostValue list = host.makeList(
            {{ColumnInfo{kTypeCharacter, 10, U"old"}}, {{refhost::textCell("old row")}}});
        // The message is sent directly because the test needs the raw reply, 0 on failure, as well
        // as whether a result record exists.
        host.setUpCall(kGetProcessList, {list, host.makeBool(true), host.makeBool(true)});
        const std::int64_t reply = host.send(MSG_CALL_FUNCTION);
        disarmAllocationFailure();
        // These three answers are taken before MSG_RELEASE_RECORDS, which ends the life of the
        // records they are about; the leak checks come after it, when nothing should be left.
        const bool failed = allocationFailureHappened();
        const bool marked = host.paramChanged(1);
        const bool resultGiven = host.resultRecord() != nullptr;
        // Both hooks refer to this round's n and threadSnapshot, so they are removed before those
        // go out of scope.
        fakewin::machine().snapshotTaken = nullptr;
        fakewin::machine().handleClosed = nullptr;
        host.send(MSG_RELEASE_RECORDS);

        EXPECT_EQ(fakewin::openHandleCount(), 0);
        EXPECT_EQ(host.liveLibraryValues(), 0);
        EXPECT_EQ(host.openListHandles(), 0);
        ASSERT_TRUE(host.breaches().empty()) << host.describeBreaches();
        EXPECT_TRUE(marked);
        if (!failed) {
            EXPECT_EQ(reply, 1);
            // The standard machine gives 11 rows with modules and threads, and each of the 100
            // added threads gives one more.
            EXPECT_EQ(host.readListOf(list).rows.size(), 11u + 100u);
            // Ending with n = 1 would mean that no allocation was ever failed, and the test would
            // have shown nothing.
            EXPECT_GT(n, 1) << "no allocation was made while reading the threads";
            break;
        }
        EXPECT_EQ(reply, 0);
        EXPECT_FALSE(resultGiven);
        EXPECT_TRUE(host.readListOf(list).rows.empty());
        // This bound stops the loop if the listing should keep failing however large n becomes.
        ASSERT_LT(n, 100);
    }
}

// --- Windows-fault walk ------------------------------------------------------

// The standard machine, and more: a third module for the worker, a process
// the user may not open, one whose priority class cannot be read and whose
// module list is empty, and threads of the guarded process and the worker.
void describeWalkedMachine() {
    resetFakes();
    setUpStandardMachine();
    fakewin::findProcess(kWorkerPid)
        ->modules.push_back({u"KERNEL32.DLL", u"C:\\Windows\\System32\\KERNEL32.DLL"});

    fakewin::FakeProcess& guarded = fakewin::addProcess(6000, u"guarded.exe", 4);
    guarded.access.openError = ERROR_ACCESS_DENIED;
    guarded.modules = {{u"guarded.exe", u"C:\\Secure\\guarded.exe"}};

    fakewin::FakeProcess& quiet = fakewin::addProcess(7000, u"quiet.exe", kHostPid);
    // A priority class of 0 is how GetPriorityClass says it failed; the next line chooses the
    // error that goes with it.
    quiet.answers.priorityClass = 0;
    quiet.answers.priorityClassError = ERROR_INVALID_HANDLE;

    // Thread 6001 is added between the worker's 5001 and 5002, so the worker's threads are not
    // next to each other in the table and have to be gathered.
    fakewin::addThread(6000, 6001, 9);
    fakewin::addThread(kWorkerPid, 5002, 12);
}

// Given a list, the model (process_list_model.h) tells what the listing must
// give with the flags the case passes (parameters after the third are not
// looked at). Without a parameter -1, with an integer for the list 0, and
// Windows is asked nothing.
[[maybe_unused]] const bool kFaultWalkScenario =
    registerFaultWalkScenario("$getprocesslist", [](Scenario& s, const MessageCase& c) {
        // These two shapes return early, so the model below is not consulted for them and needs no
        // case for a missing list.
        if (c.shape == CallShape::NoParameters) return expectResult(s, Cell{-1});
        if (c.shape == CallShape::IntegerForList) return expectResult(s, Cell{0});
        const bool modules = c.flag(2);
        const bool threads = c.flag(3);
        s.describeMachine = describeWalkedMachine;
        // The flags are captured by value, because this function is kept in the scenario and
        // called after the locals here are gone.
        s.expect = [=](const std::optional<Injection>& injection) {
            // The model reads the fake machine as it stands when called, so the machine is
            // described afresh for each injection and not taken as an earlier run left it.
            describeWalkedMachine();
            ExpectedListing listing = expectProcessListing(modules, threads, injection);
            Expected expected;
            // The reply is 1 even if the status is -2: a Windows failure is an answer of the
            // function, not a failure of the message. The list is marked in either case, since its
            // columns have been defined by then.
            expected.outcome.reply = 1;
            expected.outcome.result = Cell{listing.status};
            expected.outcome.list = std::move(listing.list);
            expected.outcome.marked = true;
            expected.outcome.reports = std::move(listing.reports);
            expected.calls = listing.calls;
            return expected;
        };
    });

}  // namespace
}  // namespace ludra::testing
