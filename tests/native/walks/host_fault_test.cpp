// Every host service that can give nothing is made to give nothing (NewValue,
// NewList, GetCell, GetList), at every one of its calls during a message and
// at all of them; AdjustText and GetText answer counts out of range; ClearList
// drops the column definitions and ColumnCount and RowCount say anything;
// AddRow refuses the row, DefineColumn defines nothing, and SetText, SetChars
// and SetLong store nothing. Across every
// message: no breach of the host's contract, nothing left unfreed once the
// host released the records, the message's usual reply, and results that
// make sense: what the fault took away is missing, everything else is as it
// is without the fault, and a list that got its rows keeps them. The
// messages are the shared cases (tests/shared/message_cases.h); what the
// message gives without the fault is the expectation for most of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/module_handle.h"
#include "bridge/script_functions.h"
#include "fakewin/fake_machine.h"
#include "fakewin/fake_module.h"
#include "fakewin/services/fake_services.h"
#include "fakewin/fault_points.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/message_outcome.h"

namespace ludra::testing {
namespace {

using refhost::Cell;
using refhost::Fault;
using refhost::FaultWhen;
using refhost::ListSnapshot;
using refhost::NestedList;
using refhost::ReferenceHost;

// --- The machine ----------------------------------------------------------

void describeMachine() {
    resetFakes();
    fakewin::machine().currentProcessId = 4000;
    fakewin::addProcess(0, u"[System Process]");
    fakewin::addProcess(4000, u"host.exe", 1200).modules = {{u"host.exe", u"C:\\Apps\\host.exe"},
                                                            {u"LUDRA.dll", u"C:\\Apps\\LUDRA.dll"}};
    fakewin::FakeProcess& worker = fakewin::addProcess(5000, u"worker.exe", 4000);
    worker.modules = {{u"worker.exe", u"C:\\Apps\\worker.exe"}};
    worker.answers.priorityClass = 0x80;
    fakewin::addThread(4000, 4001);
    fakewin::addThread(5000, 5001, 13);
    fakewin::addThread(4000, 4002, 10);
    fakewin::serviceManager().services = {{u"Event Log", u"eventlog", fakewin::kServiceRunning},
                                          {u"Print Spooler", u"spooler", fakewin::kServiceStopped}};
}

// --- Running a message with a fault ----------------------------------------

// Calls of the listings' Windows functions so far (string loads left out).
std::int64_t windowsCallCount() {
    std::int64_t calls = 0;
    for (int kind = 0; kind < fakewin::kCallKinds; ++kind) {
        const auto call = static_cast<fakewin::Call>(kind);
        if (call != fakewin::Call::LoadString) calls += fakewin::callCount(call);
    }
    return calls;
}

struct FaultSetting {
    Fault fault;
    std::int64_t answer = 0;
    FaultWhen when = FaultWhen::always();
};

std::string describe(const FaultSetting& setting) {
    static const char* const names[] = {
        "NewValueGivesNull", "NewListGivesNull", "GetCellGivesNone",      "GetListGivesNull",
        "AdjustTextAnswer",  "GetTextLength",    "ClearListDropsColumns", "ColumnCountAnswer",
        "GetBoolAnswer",     "AddRowRefused",    "DefineColumnFails",     "SetTextDropped",
        "SetCharsDropped",   "SetLongDropped",   "RowCountAnswer"};
    std::string text = names[static_cast<int>(setting.fault)];
    if (setting.answer != 0) text += " " + std::to_string(setting.answer);
    if (setting.when.callCount == -1) {
        return text + (setting.when.firstCall == 1
                           ? ", every call"
                           : ", from call " + std::to_string(setting.when.firstCall));
    }
    return text + ", call " + std::to_string(setting.when.firstCall) + " only";
}

struct FaultyRun {
    Outcome outcome;
    bool touched = false;  // the list parameter cleared, a column defined or a row added
    std::int64_t windowsCalls = 0;
    std::int64_t hits = 0;                             // calls the fault struck
    std::map<std::string, std::int64_t> serviceCalls;  // calls of the services faults strike
};

constexpr const char* kStruckServices[] = {"NewValue",   "NewList", "GetCell",      "GetList",
                                           "AdjustText", "GetText", "ClearList",    "ColumnCount",
                                           "GetBool",    "AddRow",  "DefineColumn", "SetText",
                                           "SetChars",   "SetLong", "RowCount"};

// The service each fault strikes, for counting its calls.
const char* serviceOf(Fault fault) {
    switch (fault) {
        case Fault::NewValueGivesNull: return "NewValue";
        case Fault::NewListGivesNull: return "NewList";
        case Fault::GetCellGivesNone: return "GetCell";
        case Fault::GetListGivesNull: return "GetList";
        case Fault::AdjustTextAnswer: return "AdjustText";
        case Fault::GetTextLength: return "GetText";
        case Fault::ClearListDropsColumns: return "ClearList";
        case Fault::ColumnCountAnswer: return "ColumnCount";
        case Fault::GetBoolAnswer: return "GetBool";
        case Fault::AddRowRefused: return "AddRow";
        case Fault::DefineColumnFails: return "DefineColumn";
        case Fault::SetTextDropped: return "SetText";
        case Fault::SetCharsDropped: return "SetChars";
        case Fault::SetLongDropped: return "SetLong";
        case Fault::RowCountAnswer: return "RowCount";
    }
    return "?";
}

// Sends the message on a fresh host and machine with the fault set, then the
// release; checks what must hold whatever the fault.
FaultyRun send(const MessageCase& c, const std::optional<FaultSetting>& fault) {
    describeMachine();
    // Each run as a fresh load finds the library: the machine's clock starts
    // afresh, and a sample kept from another run would be from its future.
    releaseKeptState();
    ReferenceHost host(&LudraProc);
    host.primeLibrary();
    const HostValue list = c.setUp(host);
    if (fault) host.setFault(fault->fault, fault->answer, fault->when);

    FaultyRun run;
    const std::int64_t windowsBefore = windowsCallCount();
    run.outcome = observe(host, host.send(c.message, 7, -9), list);
    run.windowsCalls = windowsCallCount() - windowsBefore;
    if (fault) run.hits = host.faultHits(fault->fault);
    for (const char* service : kStruckServices) run.serviceCalls[service] = host.callCount(service);
    run.touched =
        c.kind == MessageKind::Call && list != nullptr &&
        host.callCount("ClearList") + host.callCount("DefineColumn") + host.callCount("AddRow") > 0;
    // Whatever the host's failure, a list that was touched is marked, and
    // one that was not is not.
    if (c.kind == MessageKind::Call && list != nullptr) {
        EXPECT_EQ(run.outcome.marked, run.touched);
    }

    releaseAndExpectNothingLeft(host);
    EXPECT_EQ(host.hostFailures(), 0);
    return run;
}

// --- What makes sense ------------------------------------------------------

constexpr int kGained = -1;

// How many cells `faulty` lost against `clean`: cells left empty, lists
// left out. kGained when it holds anything `clean` does not, or a list of
// another shape: the fault may take away, never add or move.
int lostCells(const ListSnapshot& faulty, const ListSnapshot& clean);

int lostCells(const Cell& faulty, const Cell& clean) {
    if (faulty == clean) return 0;
    if (std::holds_alternative<std::monostate>(faulty)) return 1;
    const auto* faultyList = std::get_if<NestedList>(&faulty);
    const auto* cleanList = std::get_if<NestedList>(&clean);
    if (faultyList == nullptr || cleanList == nullptr || cleanList->list == nullptr) return kGained;
    if (faultyList->list == nullptr) return 1;
    return lostCells(*faultyList->list, *cleanList->list);
}

// The host adds a column when a cell beyond the last is asked for, so a list
// that missed such cells may lack columns at its end: their cells count as lost.
int lostCells(const ListSnapshot& faulty, const ListSnapshot& clean) {
    if (faulty.rows.size() != clean.rows.size() || faulty.columns.size() > clean.columns.size() ||
        !std::equal(faulty.columns.begin(), faulty.columns.end(), clean.columns.begin())) {
        return kGained;
    }
    static const Cell kEmpty{};
    int lost = 0;
    for (std::size_t r = 0; r < clean.rows.size(); ++r) {
        for (std::size_t k = 0; k < clean.rows[r].size(); ++k) {
            const Cell& faultyCell = k < faulty.rows[r].size() ? faulty.rows[r][k] : kEmpty;
            const int cell = lostCells(faultyCell, clean.rows[r][k]);
            if (cell == kGained) return kGained;
            lost += cell;
        }
    }
    return lost;
}

// NewValue, NewList or GetCell giving nothing: each call struck costs at most
// one cell (the list a failed NewList would have made counts as one). The
// listings still make their Windows calls and reports; a list handle that
// holds no list leaves the host's list as it was.
void expectLostAtMostOneCellPerHit(const MessageCase& c, const FaultyRun& faulty,
                                   const Outcome& clean) {
    EXPECT_EQ(faulty.outcome.reply, clean.reply);
    EXPECT_EQ(faulty.outcome.marked, clean.marked);
    EXPECT_EQ(faulty.outcome.reports, clean.reports);
    EXPECT_EQ(faulty.outcome.offered, clean.offered);
    const int resultLost = lostCells(faulty.outcome.result, clean.result);
    int listLost = lostCells(faulty.outcome.list, clean.list);
    if (listLost == kGained && faulty.outcome.list == c.original()) listLost = 1;
    EXPECT_NE(resultLost, kGained) << "the result holds what it would not hold without the fault";
    EXPECT_NE(listLost, kGained) << "the list holds what it would not hold without the fault";
    EXPECT_LE(resultLost + listLost, faulty.hits);
}

// A function that changes the machine, as its row in the table says.
bool acts(const MessageCase& c) {
    const FunctionDescriptor* row = findScriptFunction(c.functionId);
    return c.kind == MessageKind::Call && row != nullptr && row->effect == Effect::Acts;
}

// NewValue giving no result value to a function that acts: the script could
// not be told what it did, so it does nothing: no Windows call, no result.
void expectNothingDone(const FaultyRun& faulty) {
    EXPECT_EQ(faulty.outcome.reply, 0);
    EXPECT_EQ(faulty.outcome.result, Cell{});
    EXPECT_TRUE(faulty.outcome.reports.empty());
    EXPECT_EQ(faulty.windowsCalls, 0);
}

// NewList giving no handle on a listing's list: -2 without asking Windows,
// the list as it was and not marked.
void expectNoHandleOnTheList(const MessageCase& c, const FaultyRun& faulty, const Outcome& clean) {
    EXPECT_EQ(faulty.outcome.reply, clean.reply);
    EXPECT_EQ(faulty.outcome.result, Cell{std::int32_t{-2}});
    EXPECT_EQ(faulty.outcome.list, c.original());
    EXPECT_FALSE(faulty.outcome.marked);
    EXPECT_TRUE(faulty.outcome.reports.empty());
    EXPECT_EQ(faulty.windowsCalls, 0);
}

// GetList giving nothing: a listing finds no list in its parameter and does
// nothing; a catalogue reply offered a list in record 0 hands its rows back
// in a new list instead.
void expectNoListTaken(const MessageCase& c, const FaultyRun& faulty, const Outcome& clean) {
    EXPECT_EQ(faulty.outcome.reply, clean.reply);
    EXPECT_EQ(faulty.outcome.list, c.original()) << "a list no handle was taken on changed";
    if (c.kind == MessageKind::Call) {
        EXPECT_EQ(faulty.outcome.result, Cell{std::int32_t{0}});
        EXPECT_FALSE(faulty.outcome.marked);
        EXPECT_TRUE(faulty.outcome.reports.empty());
        return;
    }
    const auto* nested = std::get_if<NestedList>(&faulty.outcome.result);
    ASSERT_TRUE(nested != nullptr && nested->list != nullptr) << "no new list came back";
    const std::vector<std::vector<Cell>> added(
        clean.list.rows.begin() + std::ptrdiff_t(c.original().rows.size()), clean.list.rows.end());
    EXPECT_EQ(nested->list->rows, added);
}

// A text that AdjustText was answered for: as long as the answer says, cut at
// the capacity, and agreeing with the text loaded as far as both go.
bool agrees(const std::u32string& faulty, const std::u32string& clean) {
    const std::size_t common = std::min(faulty.size(), clean.size());
    return faulty.size() <= 255 && faulty.compare(0, common, clean, 0, common) == 0;
}

bool textsAgree(const Cell& faulty, const Cell& clean);

bool textsAgree(const ListSnapshot& faulty, const ListSnapshot& clean) {
    if (faulty.columns != clean.columns || faulty.rows.size() != clean.rows.size()) return false;
    for (std::size_t r = 0; r < clean.rows.size(); ++r) {
        for (std::size_t k = 0; k < clean.rows[r].size(); ++k) {
            if (!textsAgree(faulty.rows[r][k], clean.rows[r][k])) return false;
        }
    }
    return true;
}

bool textsAgree(const Cell& faulty, const Cell& clean) {
    const auto* faultyText = std::get_if<std::u32string>(&faulty);
    const auto* cleanText = std::get_if<std::u32string>(&clean);
    if (faultyText != nullptr && cleanText != nullptr) return agrees(*faultyText, *cleanText);
    const auto* faultyList = std::get_if<NestedList>(&faulty);
    const auto* cleanList = std::get_if<NestedList>(&clean);
    if (faultyList != nullptr && cleanList != nullptr && faultyList->list && cleanList->list) {
        return textsAgree(*faultyList->list, *cleanList->list);
    }
    return faulty == clean;
}

// Constants whose text came back with no characters get no row: the rows
// left are the clean ones in order, less those. Rows compare as if as wide
// as those of `of`: the host adds columns only for cells asked for.
bool isSubsequence(const std::vector<std::vector<Cell>>& rows,
                   const std::vector<std::vector<Cell>>& of) {
    std::size_t at = 0;
    for (std::vector<Cell> row : rows) {
        if (!of.empty() && row.size() < of.front().size()) row.resize(of.front().size());
        while (at < of.size() && !(of[at] == row)) ++at;
        if (at++ == of.size()) return false;
    }
    return true;
}

void expectTextsAsAnswered(const MessageCase& c, const FaultSetting& setting,
                           const FaultyRun& faulty, const Outcome& clean) {
    const Outcome& out = faulty.outcome;
    const bool nothing = setting.answer <= 0;  // every struck string loads as none
    const std::size_t capacity = c.kind == MessageKind::ConstantPrefix ? 80 : 255;
    const std::size_t expectedLength =
        nothing ? 0
                : std::min<std::size_t>(std::size_t(std::min<std::int64_t>(setting.answer, 255)),
                                        capacity);
    EXPECT_EQ(out.reply, clean.reply);
    EXPECT_EQ(out.marked, clean.marked);
    if (c.kind == MessageKind::Constants && nothing) {
        // The rows of the struck strings are left out, the others stay.
        const ListSnapshot& faultyRows =
            c.original().rows.empty() ? *std::get<NestedList>(out.result).list : out.list;
        const ListSnapshot& cleanRows =
            c.original().rows.empty() ? *std::get<NestedList>(clean.result).list : clean.list;
        EXPECT_TRUE(isSubsequence(faultyRows.rows, cleanRows.rows));
        EXPECT_GE(faultyRows.rows.size() + std::size_t(faulty.hits), cleanRows.rows.size());
        return;
    }
    EXPECT_TRUE(textsAgree(out.result, clean.result));
    EXPECT_TRUE(textsAgree(out.list, clean.list));
    if (setting.when.callCount == -1 && setting.when.firstCall == 1) {
        // Every string struck: each text is exactly as long as the answer allows.
        if (const auto* text = std::get_if<std::u32string>(&out.result)) {
            EXPECT_EQ(text->size(), expectedLength);
        }
        if (c.kind == MessageKind::OfferStrings) {
            EXPECT_EQ(out.offered.size(), nothing ? 0u : clean.offered.size());
            for (const auto& text : out.offered) EXPECT_EQ(text.size(), expectedLength);
        }
    }
    ASSERT_LE(out.offered.size(), clean.offered.size());
    if (out.offered.size() == clean.offered.size()) {
        for (std::size_t i = 0; i < out.offered.size(); ++i)
            EXPECT_TRUE(agrees(out.offered[i], clean.offered[i]));
    }
}

// $hextodec("1F2e3D4c") reads as many characters as GetText's length says,
// at most its 80; the host fills those beyond the text with '?', which ends
// the number.
std::int32_t hexOfPrefix(std::int64_t length) {
    const std::int64_t read = std::clamp<std::int64_t>(length, 0, 80);
    if (read == 0) return 0;
    if (read < 8)
        return static_cast<std::int32_t>(std::stoul(
            std::string("1F2e3D4c").substr(0, static_cast<std::size_t>(read)), nullptr, 16));
    return 0x1F2E3D4C;
}

void expectTextReadAsLong(const MessageCase& c, const FaultSetting& setting,
                          const FaultyRun& faulty, const Outcome& clean) {
    EXPECT_EQ(faulty.outcome.reply, clean.reply);
    if (c.isCallOf("$hextodec", CallShape::AsDescribed)) {
        EXPECT_EQ(faulty.outcome.result, Cell{hexOfPrefix(setting.answer)});
    }
}

// Rows as wide as `width` cells: the host makes a row only as wide as the
// columns it was asked for.
std::vector<std::vector<Cell>> widened(std::vector<std::vector<Cell>> rows, std::size_t width) {
    for (auto& row : rows) {
        if (row.size() < width) row.resize(width);
    }
    return rows;
}

// The rows with every list they hold taken out.
std::vector<std::vector<Cell>> withoutLists(std::vector<std::vector<Cell>> rows) {
    for (auto& row : rows) {
        for (Cell& cell : row) {
            if (std::holds_alternative<NestedList>(cell)) cell = Cell{};
        }
    }
    return rows;
}

// AddRow refusing a row: a listing ends there, -2 and marked, with the rows
// before it as they are without the fault and no report the clean run does
// not make before; any other message loses rows, never gains or moves one
// (a row may hold a list that lost rows of its own).
void expectRowsEndAtTheRefusedOne(const MessageCase& c, const FaultyRun& faulty,
                                  const Outcome& clean) {
    const Outcome& out = faulty.outcome;
    EXPECT_EQ(out.reply, clean.reply);
    EXPECT_EQ(out.offered, clean.offered);
    ASSERT_LE(out.reports.size(), clean.reports.size());
    EXPECT_TRUE(std::equal(out.reports.begin(), out.reports.end(), clean.reports.begin()));
    ASSERT_LE(out.list.rows.size(), clean.list.rows.size());
    if (c.kind == MessageKind::Call && c.givesList()) {
        EXPECT_EQ(out.result, Cell{std::int32_t{-2}});
        EXPECT_TRUE(out.marked);
        EXPECT_EQ(out.list.columns, clean.list.columns);
        EXPECT_TRUE(
            std::equal(out.list.rows.begin(), out.list.rows.end(), clean.list.rows.begin()));
        return;
    }
    const std::size_t width = clean.list.columns.size();
    EXPECT_TRUE(isSubsequence(withoutLists(widened(out.list.rows, width)),
                              withoutLists(widened(clean.list.rows, width))));
}

// The rows of a list, or of the list a cell holds; null for a cell with none.
const std::vector<std::vector<Cell>>* rowsOf(const Cell& cell) {
    const auto* nested = std::get_if<NestedList>(&cell);
    return nested != nullptr && nested->list != nullptr ? &nested->list->rows : nullptr;
}

// DefineColumn defining nothing: the cells are written all the same (the host
// makes the columns they are asked for in), so only the definitions differ.
void expectOnlyColumnsMissing(const FaultyRun& faulty, const Outcome& clean) {
    const Outcome& out = faulty.outcome;
    EXPECT_EQ(out.reply, clean.reply);
    EXPECT_EQ(out.marked, clean.marked);
    EXPECT_EQ(out.reports, clean.reports);
    EXPECT_EQ(out.offered, clean.offered);
    const std::size_t width = clean.list.columns.size();
    EXPECT_EQ(widened(out.list.rows, width), widened(clean.list.rows, width));
    if (rowsOf(clean.result) != nullptr) {
        ASSERT_NE(rowsOf(out.result), nullptr);
        EXPECT_EQ(*rowsOf(out.result), *rowsOf(clean.result));
    } else {
        EXPECT_EQ(out.result, clean.result);
    }
}

// RowCount answering 0 for a list with rows: the host says there is nothing
// to clear, so the rows it had stay before the new ones; any other answer
// clears, as the true count does.
void expectRowsAsCounted(const MessageCase& c, const FaultSetting& setting, const FaultyRun& faulty,
                         const Outcome& clean) {
    const Outcome& out = faulty.outcome;
    if (setting.answer != 0 || c.original().rows.empty()) {
        EXPECT_TRUE(out == clean) << describe(out);
        return;
    }
    EXPECT_EQ(out.reply, clean.reply);
    EXPECT_EQ(out.result, clean.result);
    EXPECT_EQ(out.reports, clean.reports);
    ASSERT_EQ(out.list.rows.size(), c.original().rows.size() + clean.list.rows.size());
    EXPECT_TRUE(std::equal(clean.list.rows.begin(), clean.list.rows.end(),
                           out.list.rows.begin() + std::ptrdiff_t(c.original().rows.size())));
}

// --- The walk --------------------------------------------------------------

constexpr std::int64_t kOutOfRange[] = {INT_MIN, -1000, -1,  0,   1,   3,    8,      79,
                                        80,      81,    254, 255, 256, 1000, INT_MAX};

// Every answer with the fault striking every call (and every call from the
// second on); some of them with each single call struck.
std::vector<FaultSetting> settingsFor(Fault fault, std::int64_t cleanCalls, MessageKind kind) {
    std::vector<std::int64_t> answers{0};
    std::vector<std::int64_t> answersEach{0};
    if (fault == Fault::AdjustTextAnswer || fault == Fault::GetTextLength) {
        answers.assign(std::begin(kOutOfRange), std::end(kOutOfRange));
        answersEach = {INT_MIN, 0, 3, 256, INT_MAX};
    } else if (fault == Fault::ColumnCountAnswer) {
        answers = answersEach = {-1, 0, 3, 8, 1000};
    } else if (fault == Fault::RowCountAnswer) {
        answers = answersEach = {-1, 0, 1, 1000};
    }
    if (cleanCalls == 0) return {{fault, answers.front(), FaultWhen::always()}};
    std::vector<std::int64_t> calls;
    if (kind == MessageKind::OfferStrings) {
        // Each run loads 32767 strings: a few stand for all.
        calls = {1, cleanCalls};
        answers = answersEach;
    } else {
        for (std::int64_t n = 1; n <= cleanCalls; ++n) calls.push_back(n);
    }
    std::vector<FaultSetting> settings;
    for (const std::int64_t answer : answers) {
        settings.push_back({fault, answer, FaultWhen::always()});
        if (cleanCalls > 1) settings.push_back({fault, answer, FaultWhen::fromCall(2)});
    }
    for (const std::int64_t answer : answersEach) {
        for (const std::int64_t n : calls)
            settings.push_back({fault, answer, FaultWhen::onlyCall(n)});
    }
    return settings;
}

class HostFaultWalk : public ::testing::TestWithParam<MessageCase> {
protected:
    ~HostFaultWalk() override { fakewin::resetMachine(); }
};

TEST_P(HostFaultWalk, EveryServiceGivingNothingOrOutOfRangeCountsIsSurvived) {
    const MessageCase& c = GetParam();
    const FaultyRun cleanRun = send(c, std::nullopt);
    const Outcome& clean = cleanRun.outcome;
    ASSERT_FALSE(HasFailure());

    const Fault faults[] = {
        Fault::NewValueGivesNull,     Fault::NewListGivesNull,  Fault::GetCellGivesNone,
        Fault::GetListGivesNull,      Fault::AdjustTextAnswer,  Fault::GetTextLength,
        Fault::ClearListDropsColumns, Fault::ColumnCountAnswer, Fault::AddRowRefused,
        Fault::DefineColumnFails,     Fault::SetTextDropped,    Fault::SetCharsDropped,
        Fault::SetLongDropped,        Fault::RowCountAnswer};
    int cases = 0;
    for (const Fault fault : faults) {
        // How often the message calls the service the fault strikes.
        const std::int64_t cleanCalls = cleanRun.serviceCalls.at(serviceOf(fault));
        for (const FaultSetting& setting : settingsFor(fault, cleanCalls, c.kind)) {
            SCOPED_TRACE(c.name + ", " + describe(setting));
            ++cases;
            const FaultyRun faulty = send(c, setting);
            if (faulty.hits == 0) {
                EXPECT_TRUE(faulty.outcome == clean)
                    << describe(faulty.outcome) << "without the fault:\n"
                    << describe(clean);
            } else if (fault == Fault::NewListGivesNull && c.kind == MessageKind::Call &&
                       c.givesList() && setting.when.firstCall == 1) {
                // The first NewList of a listing is the one on its list.
                expectNoHandleOnTheList(c, faulty, clean);
            } else if (fault == Fault::NewValueGivesNull && acts(c) &&
                       setting.when.firstCall == 1) {
                // The first NewValue is the result's.
                expectNothingDone(faulty);
            } else if (fault == Fault::GetListGivesNull) {
                expectNoListTaken(c, faulty, clean);
            } else if (fault == Fault::AdjustTextAnswer) {
                expectTextsAsAnswered(c, setting, faulty, clean);
            } else if (fault == Fault::GetTextLength) {
                expectTextReadAsLong(c, setting, faulty, clean);
            } else if (fault == Fault::AddRowRefused) {
                expectRowsEndAtTheRefusedOne(c, faulty, clean);
            } else if (fault == Fault::DefineColumnFails) {
                expectOnlyColumnsMissing(faulty, clean);
            } else if (fault == Fault::RowCountAnswer) {
                expectRowsAsCounted(c, setting, faulty, clean);
            } else if (fault == Fault::ClearListDropsColumns || fault == Fault::ColumnCountAnswer) {
                // Columns are defined afresh after clearing, and thread cells go
                // to the columns the listing defined, whatever the count says.
                EXPECT_TRUE(faulty.outcome == clean) << describe(faulty.outcome);
            } else {
                expectLostAtMostOneCellPerHit(c, faulty, clean);
            }
            if (HasFailure()) {
                ADD_FAILURE() << "got:\n"
                              << describe(faulty.outcome) << "without the fault:\n"
                              << describe(clean);
                return;
            }
        }
    }
    std::printf("  %s: %d host fault cases\n", c.name.c_str(), cases);
}

INSTANTIATE_TEST_SUITE_P(AllMessages, HostFaultWalk, ::testing::ValuesIn(nativeMessageCases()),
                         [](const ::testing::TestParamInfo<MessageCase>& param) {
                             return testName(param.param.name);
                         });

}  // namespace
}  // namespace ludra::testing
