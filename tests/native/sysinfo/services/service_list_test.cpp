// $getservicelist through the reference host over the fake service manager.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fakewin/fake_machine.h"
#include "tests/native/failing_allocator.h"
#include "fakewin/services/fake_services.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/native/host_fixture.h"
#include "tests/shared/text_conversion.h"

namespace ludra {
namespace {

using fakewin::FakeService;
using refhost::Cell;
using refhost::ColumnInfo;
using refhost::ListSnapshot;

constexpr std::int32_t kGetServiceList = 1003;
constexpr DWORD kEntrySize = 48;

const std::vector<ColumnInfo> kServiceColumns = {
    {kTypeCharacter, 255, U"Display Name"},
    {kTypeCharacter, 255, U"Name"},
    {kTypeInteger, 0, U"Status"},
};

std::vector<Cell> rowOf(const FakeService& service) {
    return {Cell{testing::toUtf32(service.displayName)}, Cell{testing::toUtf32(service.name)},
            Cell{static_cast<std::int32_t>(service.state)}};
}

std::vector<std::vector<Cell>> rowsOf(const std::vector<FakeService>& services) {
    std::vector<std::vector<Cell>> rows;
    for (const FakeService& service : services) rows.push_back(rowOf(service));
    return rows;
}

// A list a script already used: one column and two rows of its own.
const ListSnapshot kOldList = {{{kTypeCharacter, 10, U"Old"}},
                               {{Cell{std::u32string(U"a")}}, {Cell{std::u32string(U"b")}}}};

class ServiceListTest : public testing::HostTest {
protected:
    ServiceListTest() {
        fakewin::resetMachine();
        manager().services = kServices;
    }
    void TearDown() override {
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        EXPECT_EQ(fakewin::invalidCloseCount(), 0);
        EXPECT_TRUE(host.errorReports().empty());
        HostTest::TearDown();
    }

    static fakewin::ServiceManager& manager() { return fakewin::serviceManager(); }

    std::int32_t listServices(const std::vector<HostValue>& params) {
        return callForStatus(kGetServiceList, params, changed_);
    }
    // Lists into `list` and returns what the list then holds.
    ListSnapshot listInto(HostValue list) {
        EXPECT_EQ(listServices({list}), 0);
        return host.readListOf(list);
    }

    const std::vector<FakeService> kServices = {
        {u"Windows Event Log", u"eventlog", fakewin::kServiceRunning},
        {u"Print Spooler", u"Spooler", fakewin::kServiceStopped,
         fakewin::kServiceWin32ShareProcess},
        {u"Remote Procedure Call", u"RpcSs", fakewin::kServicePaused},
    };
    bool changed_ = false;
};

TEST_F(ServiceListTest, AWrongParameterCountGivesMinusOneAndTouchesNothing) {
    EXPECT_EQ(listServices({}), -1);
    EXPECT_EQ(listServices({host.makeList(kOldList), host.makeList(kOldList)}), -1);
    for (const char* service : {"GetType", "GetList", "NewList", "ClearList", "DefineColumn"}) {
        EXPECT_EQ(host.callCount(service), 0) << service;
    }
    EXPECT_EQ(manager().openCalls, 0);
}

TEST_F(ServiceListTest, AParameterWithoutAListGivesZeroAndIsNotMarked) {
    EXPECT_EQ(listServices({host.makeInteger(7)}), 0);
    EXPECT_FALSE(changed_);
    // The value is asked its type first: a value that is no list is never
    // asked for one.
    EXPECT_EQ(host.callCount("GetList"), 0);
    EXPECT_EQ(host.callCount("NewList"), 0);

    host.setFault(refhost::Fault::GetListGivesNull);
    const HostValue list = host.makeList(kOldList);
    EXPECT_EQ(listServices({list}), 0);
    EXPECT_FALSE(changed_);
    EXPECT_EQ(host.callCount("NewList"), 0);
    host.clearFaults();
    EXPECT_EQ(host.readListOf(list), kOldList);
    EXPECT_EQ(manager().openCalls, 0);
}

TEST_F(ServiceListTest, AListWithRowsIsClearedAndGetsOneRowPerWin32Service) {
    manager().services.push_back(
        {u"Disk Driver", u"disk", fakewin::kServiceRunning, fakewin::kServiceKernelDriver});
    const ListSnapshot list = listInto(host.makeList(kOldList));
    EXPECT_TRUE(changed_);
    EXPECT_EQ(list.columns, kServiceColumns);
    EXPECT_EQ(list.rows, rowsOf(kServices));    // in Windows' order, drivers left out
    EXPECT_EQ(host.callCount("ClearList"), 1);  // the host checks its constant argument
}

TEST_F(ServiceListTest, AListWithColumnsButNoRowsIsNotCleared) {
    const ListSnapshot list = listInto(host.makeList({kOldList.columns, {}}));
    EXPECT_EQ(host.callCount("ClearList"), 0);
    EXPECT_EQ(list.columns, kServiceColumns);
    EXPECT_EQ(list.rows, rowsOf(kServices));
}

TEST_F(ServiceListTest, AllOfManyServicesAreListedInOrder) {
    std::vector<FakeService> many;
    for (int i = 0; i < 600; ++i) {
        // Service names are unique on a machine.
        const std::u16string n(u"svc" + std::u16string(std::size_t(i % 40), u'x') +
                               char16_t(u'A' + i / 40));
        many.push_back({n + u" display", n, DWORD(1 + i % 7)});
    }
    manager().services = many;
    EXPECT_EQ(listInto(host.makeList()).rows, rowsOf(many));
}

TEST_F(ServiceListTest, NamesAreCutAt255Characters) {
    const std::u16string smile = u"\U0001F600";
    const std::vector<std::u16string> names = {
        std::u16string(254, u'a'),         std::u16string(255, u'b'),
        std::u16string(256, u'c'),         std::u16string(300, u'd'),
        std::u16string(254, u'e') + smile,  // 256 units, 255 characters: all kept
        std::u16string(255, u'f') + smile,  // the pair is the 256th character
    };
    std::vector<FakeService> services;
    for (const std::u16string& name : names) services.push_back({name, name + u"!"});
    manager().services = services;

    const ListSnapshot list = listInto(host.makeList());
    ASSERT_EQ(list.rows.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::u32string full = testing::toUtf32(names[i]);
        EXPECT_EQ(list.rows[i][0], Cell{full.substr(0, 255)}) << i;
        EXPECT_EQ(list.rows[i][1], Cell{(full + U"!").substr(0, 255)}) << i;
    }
    for (const refhost::ServiceCall& call : host.callsTo("SetText")) {
        if (call.args.size() == 3 && call.args[0].front() == 'c') {
            EXPECT_EQ(call.args[2], "255");
        }
    }
}

TEST_F(ServiceListTest, AServiceWithoutDisplayNameGetsAnEmptyCell) {
    manager().services[1].noDisplayName = true;
    const ListSnapshot list = listInto(host.makeList());
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[1][0], Cell{std::u32string()});
    EXPECT_EQ(list.rows[1][1], Cell{std::u32string(U"Spooler")});
    EXPECT_EQ(list.rows[2], rowOf(kServices[2]));
}

// A listing that could not be made: the failed call is reported, the status
// is -2, and the list, cleared, holds the columns and none of its old rows.
TEST_F(ServiceListTest, AManagerThatDoesNotOpenIsReportedAndLeavesNoOldRows) {
    const struct {
        const char* how;
        void (*refuse)();
        const char* report;
    } cases[] = {
        {"access denied", [] { fakewin::serviceManager().openError = ERROR_ACCESS_DENIED; },
         "5 OpenSCManagerW/ Access is denied.\r\n"},
        {"injected, no system message",
         [] { fakewin::failCall(fakewin::Call::OpenSCManager, 1722, 1); }, "1722 OpenSCManagerW/ "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        manager().openError = 0;
        c.refuse();
        const HostValue list = host.makeList(kOldList);
        EXPECT_EQ(listServices({list}), -2);
        EXPECT_EQ(host.readListOf(list), (ListSnapshot{kServiceColumns, {}}));
        EXPECT_TRUE(changed_);
        EXPECT_EQ(takeReports(), std::vector<std::string>{c.report});
        EXPECT_TRUE(manager().enumCalls.empty());
    }
}

TEST_F(ServiceListTest, AMachineWithoutWin32ServicesGetsTheColumnsAndNoRows) {
    manager().services = {
        {u"Disk Driver", u"disk", fakewin::kServiceRunning, fakewin::kServiceKernelDriver}};
    const ListSnapshot list = listInto(host.makeList(kOldList));
    EXPECT_EQ(host.callCount("ClearList"), 1);
    EXPECT_EQ(list, (ListSnapshot{kServiceColumns, {}}));
    EXPECT_EQ(manager().enumCalls.size(), 1u);  // the probe sufficed
}

TEST_F(ServiceListTest, TheProbeLearnsTheSizeAndTheFetchHasOneEntryOfSlack) {
    listInto(host.makeList());
    DWORD needed = 0;
    for (const FakeService& service : kServices) needed += fakewin::serviceEntryBytes(service);
    ASSERT_EQ(manager().enumCalls.size(), 2u);
    const auto& probe = manager().enumCalls[0];
    const auto& fetch = manager().enumCalls[1];
    EXPECT_TRUE(probe.probe);
    EXPECT_EQ(probe.serviceType, SERVICE_WIN32);
    EXPECT_EQ(probe.serviceState, SERVICE_STATE_ALL);
    EXPECT_EQ(probe.bufferSize, kEntrySize);
    EXPECT_EQ(probe.resumeHandle, 0u);
    EXPECT_EQ(fetch.serviceType, SERVICE_WIN32);
    EXPECT_EQ(fetch.serviceState, SERVICE_STATE_ALL);
    EXPECT_EQ(fetch.bufferSize, needed + kEntrySize);
    EXPECT_EQ(fetch.resumeHandle, 0u);
    EXPECT_EQ(manager().openCalls, 1);
}

// Windows failing part way: the call is reported, the status is -2, the list
// holds its columns and no rows (none of the partial answer), and nothing
// stays open.
TEST_F(ServiceListTest, AFailedEnumerationIsReportedAndListsNoRows) {
    const struct {
        const char* what;
        void (*script)();
        std::size_t calls;  // enumeration calls made
        const char* report;
    } cases[] = {
        {"probe fails with access denied",
         [] { fakewin::failCall(fakewin::Call::EnumServicesProbe, ERROR_ACCESS_DENIED, 1); }, 1,
         "5 EnumServicesStatusW/ Access is denied.\r\n"},
        {"fetch fails",
         [] { fakewin::failCall(fakewin::Call::EnumServicesFetch, ERROR_NOT_ENOUGH_MEMORY, 1); }, 2,
         "8 EnumServicesStatusW/ Not enough memory resources are available to process this "
         "command.\r\n"},
        {"a later page fails",
         [] {
             fakewin::serviceManager().afterEachCall = [](fakewin::ServiceManager& m, int call) {
                 if (call == 2)
                     fakewin::failCall(fakewin::Call::EnumServicesFetch, ERROR_ACCESS_DENIED, 1);
                 if (call == 1) m.services.push_back({u"Late", u"late"});
             };
         },
         3, "5 EnumServicesStatusW/ Access is denied.\r\n"},
        {"pages that deliver nothing are asked again a few times only",
         // Windows asks for less room than the next entry takes, every time.
         [] { fakewin::serviceManager().reportedBytesNeeded = 10; }, 3,
         "234 EnumServicesStatusW/ More data is available.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakewin::resetMachine();
        manager().services = kServices;
        c.script();
        const HostValue list = host.makeList(kOldList);
        EXPECT_EQ(listServices({list}), -2);
        EXPECT_EQ(host.readListOf(list), (ListSnapshot{kServiceColumns, {}}));
        EXPECT_TRUE(changed_);
        EXPECT_EQ(takeReports(), std::vector<std::string>{c.report});
        EXPECT_EQ(manager().enumCalls.size(), c.calls);
        EXPECT_EQ(fakewin::openHandleCount(), 0);
    }
}

// A service installed between the probe and the fetch makes the fetch answer
// "more data" with the entries that fit: the next page goes on from the
// resume handle with room for what is missing, and every service is listed.
TEST_F(ServiceListTest, AServiceInstalledAfterTheProbeIsListedOnTheNextPage) {
    const FakeService late{u"New Service", u"NewSvc", fakewin::kServiceRunning};
    manager().appearAfterProbe = {late};
    std::vector<FakeService> all = kServices;
    all.push_back(late);
    EXPECT_EQ(listInto(host.makeList(kOldList)), (ListSnapshot{kServiceColumns, rowsOf(all)}));

    DWORD needed = 0;
    for (const FakeService& service : kServices) needed += fakewin::serviceEntryBytes(service);
    const auto& calls = manager().enumCalls;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].bufferSize, needed + kEntrySize);
    EXPECT_EQ(calls[1].resumeHandle, 0u);
    EXPECT_EQ(calls[2].bufferSize, fakewin::serviceEntryBytes(late) + kEntrySize);
    EXPECT_EQ(calls[2].resumeHandle, 3u);  // the place of the fourth service
}

// Services of `nameLength` characters each (names and display names), all of
// the same size.
std::vector<FakeService> servicesOfSize(std::size_t count, std::size_t nameLength) {
    std::vector<FakeService> services;
    for (std::size_t i = 0; i < count; ++i) {
        std::u16string name = u"svc" + std::u16string(nameLength - 3 - 5, u'_');
        for (std::size_t n = i, k = 0; k < 5; ++k, n /= 10) name += char16_t(u'0' + n % 10);
        services.push_back({u"D" + name.substr(1), name, DWORD(1 + i % 7)});
    }
    return services;
}

// One answer holds at most 256 KB of entries, however large the buffer: a
// machine with thousands of services is read page after page, each call
// with at most one answer's room, and every service is listed once, in order.
TEST_F(ServiceListTest, ThousandsOfServicesAreReadPageByPage) {
    const struct {
        const char* what;
        std::size_t count;
        std::size_t nameLength;
    } cases[] = {
        {"5,000 services", 5000, 40},
        // 148 + 2 * 2 * 41 bytes = 212 each: 1,236 fit in an answer, and
        // the last of three pages holds one.
        {"the last page holds one", 2 * (fakewin::kMostAnswerBytes / 212) + 1, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakewin::resetMachine();
        manager().services = servicesOfSize(c.count, c.nameLength);
        const DWORD entryBytes = fakewin::serviceEntryBytes(manager().services.front());
        const ListSnapshot list = listInto(host.makeList(kOldList));
        EXPECT_EQ(list.rows, rowsOf(manager().services));
        const std::size_t perAnswer = fakewin::kMostAnswerBytes / entryBytes;
        const std::size_t pages = (c.count + perAnswer - 1) / perAnswer;
        ASSERT_EQ(manager().enumCalls.size(), 1 + pages);  // the probe, then each page once
        for (const auto& call : manager().enumCalls) {
            EXPECT_LE(call.bufferSize, fakewin::kMostAnswerBytes);
        }
        if (std::string(c.what) == "the last page holds one") {
            EXPECT_EQ(c.count % perAnswer, 1u);
            EXPECT_EQ(manager().enumCalls.back().bufferSize, entryBytes + kEntrySize);
        }
    }
}

// Services installed and removed between pages: a service present
// throughout is listed once, no row is listed twice, and every row is one
// service's whole entry.
TEST_F(ServiceListTest, ServicesInstalledAndRemovedBetweenPagesMoveNoOther) {
    const std::vector<FakeService> start = servicesOfSize(3000, 40);
    manager().services = start;
    manager().afterEachCall = [](fakewin::ServiceManager& m, int call) {
        if (call < 2) return;  // from the first page on
        // One removed before the resume point, one behind it, one installed.
        m.services.erase(m.services.begin() + 10 * call);
        m.services.erase(m.services.end() - 10 * call);
        m.services.push_back({u"Installed " + std::u16string(1, char16_t(u'A' + call)),
                              u"inst" + std::u16string(1, char16_t(u'A' + call))});
    };
    const ListSnapshot list = listInto(host.makeList());
    ASSERT_GE(manager().enumCalls.size(), 4u) << "not read in pages";

    std::map<std::u32string, int> seen;
    for (const auto& row : list.rows) {
        const auto& name = std::get<std::u32string>(row[1]);
        ++seen[name];
        // The display name is the one of the same service.
        const auto& display = std::get<std::u32string>(row[0]);
        if (name.rfind(U"svc", 0) == 0) {
            EXPECT_EQ(display, U"D" + name.substr(1));
        }
    }
    for (const auto& [name, times] : seen) EXPECT_EQ(times, 1) << refhost::toUtf8(name);
    for (const FakeService& service : manager().services) {
        // Present from start to end (or installed before the last page): once.
        if (service.name.rfind(u"svc", 0) == 0) {
            EXPECT_EQ(seen.count(testing::toUtf32(service.name)), 1u);
        }
    }
}

// The block for the entries comes from the same allocator as everything else:
// when it cannot be had, the message gets its failure reply (0, no result),
// as for any other allocation of the listing, and nothing is left open.
TEST_F(ServiceListTest, AnEntryBlockThatCannotBeHadFailsTheMessage) {
    bool blockFailed = false;
    for (std::int64_t n = 1; n < 20; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        manager().enumCalls.clear();
        host.resetChain();
        const HostValue list = host.makeList(kOldList);
        host.setUpCall(kGetServiceList, {list});
        std::int64_t reply = 0;
        bool failed = false;
        {
            testing::AllocationFailure failure(n);
            reply = host.send(MSG_CALL_FUNCTION);
            failed = failure.happened();
        }
        const bool noResult = std::holds_alternative<std::monostate>(host.resultValue());
        host.send(MSG_RELEASE_RECORDS);
        EXPECT_EQ(host.liveLibraryValues(), 0);
        EXPECT_EQ(host.openListHandles(), 0);
        if (!failed) break;
        EXPECT_EQ(reply, 0);
        EXPECT_TRUE(noResult);
        // The probe was made and no fetch followed: the block was the one.
        blockFailed = blockFailed || manager().enumCalls.size() == 1;
    }
    EXPECT_TRUE(blockFailed) << "no allocation failed between the probe and the fetch";
}

TEST_F(ServiceListTest, ACountBeyondTheBufferListsOnlyWhatTheBufferHolds) {
    manager().servicesReturnedOverstatement = 1000;
    DWORD needed = 0;
    for (const FakeService& service : kServices) needed += fakewin::serviceEntryBytes(service);
    const ListSnapshot list = listInto(host.makeList());
    ASSERT_EQ(manager().enumCalls.size(), 2u);
    EXPECT_GE(manager().enumCalls[1].bufferSize, needed + kEntrySize);
    ASSERT_EQ(list.rows.size(), manager().enumCalls[1].bufferSize / kEntrySize);
    for (std::size_t i = 0; i < kServices.size(); ++i) EXPECT_EQ(list.rows[i], rowOf(kServices[i]));
}

// However much Windows says it needs, a page is asked with one answer's room
// at most: no buffer beyond what one answer fills is ever made.
TEST_F(ServiceListTest, ASizeBeyondOneAnswerIsAskedWithOneAnswersRoom) {
    for (const DWORD needed :
         {fakewin::kMostAnswerBytes, 0xFFFFFFFFu - kEntrySize + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(needed);
        manager().reportedBytesNeeded = needed;
        manager().enumCalls.clear();
        EXPECT_EQ(listInto(host.makeList()).rows, rowsOf(kServices));
        ASSERT_EQ(manager().enumCalls.size(), 2u);
        EXPECT_EQ(manager().enumCalls[1].bufferSize, fakewin::kMostAnswerBytes);
    }
}

TEST_F(ServiceListTest, CellsTheHostGivesNoValueForAreLeftUnwritten) {
    host.setFault(refhost::Fault::GetCellGivesNone);
    const ListSnapshot list = listInto(host.makeList());
    EXPECT_EQ(list.rows.size(), kServices.size());
    EXPECT_EQ(host.callCount("SetText") + host.callCount("SetLong"), 1);  // the status only
    EXPECT_EQ(host.liveLibraryValues(), 0);
}

// --- Windows-fault walk ------------------------------------------------------

const std::vector<FakeService> kWalkedServices = {
    {u"Event Log", u"eventlog", fakewin::kServiceRunning},
    {u"Print Spooler", u"spooler", fakewin::kServiceStopped},
    {u"Remote Registry", u"RemoteRegistry", fakewin::kServicePaused},
};

void describeWalkedServices() {
    testing::resetFakes();
    fakewin::serviceManager().services = kWalkedServices;
}

// A failing Windows call of the listing is reported and the status is -2;
// the list, cleared first, then holds its columns and no rows. A failing
// probe or fetch makes no further call. Called wrongly -1, with an integer
// for the list 0, and Windows is asked nothing.
void walkServiceListing(testing::Scenario& s, const testing::MessageCase& c) {
    using fakewin::Call;
    using testing::CallShape;
    using testing::Expected;
    using testing::Injection;
    if (c.shape == CallShape::NoParameters || c.shape == CallShape::OneTooMany) {
        return testing::expectResult(s, Cell{-1});
    }
    if (c.shape == CallShape::IntegerForList) return testing::expectResult(s, Cell{0});
    s.describeMachine = describeWalkedServices;
    s.expect = [](const std::optional<Injection>& injection) {
        const Call failing = injection ? injection->call : Call::Count;
        Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.marked = true;
        expected.outcome.list.columns = kServiceColumns;
        const bool managerFails = failing == Call::OpenSCManager;
        const bool enumerationFails =
            failing == Call::EnumServicesProbe || failing == Call::EnumServicesFetch;
        if (managerFails || enumerationFails) {
            expected.outcome.result = Cell{-2};
            expected.outcome.reports = {testing::expectedReport(
                managerFails ? u"OpenSCManagerW" : u"EnumServicesStatusW", injection->error, true)};
            expected.calls =
                testing::countsOf({{Call::OpenSCManager, 1},
                                   {Call::EnumServicesProbe, managerFails ? 0 : 1},
                                   {Call::EnumServicesFetch, failing == Call::EnumServicesFetch},
                                   {Call::FormatMessage, 1}});
            return expected;
        }
        expected.outcome.result = Cell{0};
        expected.outcome.list.rows = rowsOf(kWalkedServices);
        expected.calls = testing::countsOf(
            {{Call::OpenSCManager, 1}, {Call::EnumServicesProbe, 1}, {Call::EnumServicesFetch, 1}});
        return expected;
    };
}

[[maybe_unused]] const bool kFaultWalkScenario =
    testing::registerFaultWalkScenario("$getservicelist", walkServiceListing);

}  // namespace
}  // namespace ludra
