// $getservicedetails through the reference host over the fake service
// manager and its service configurations, and its scenario for the
// Windows-fault walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakewin/fake_machine.h"
#include "fakewin/services/fake_service_config.h"
#include "fakewin/services/fake_services.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/shared/message_cases.h"
#include "tests/shared/text_conversion.h"

namespace ludra {
namespace {

using fakewin::Call;
using fakewin::FakeService;
using fakewin::FakeServiceConfig;
using refhost::Cell;
using refhost::ColumnInfo;
using refhost::ListSnapshot;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetServiceDetails = 1006;

const std::vector<ColumnInfo> kDetailColumns = {
    {kTypeCharacter, 256, U"Name"},     {kTypeCharacter, 255, U"DisplayName"},
    {kTypeInteger, 0, U"Status"},       {kTypeInteger, 0, U"ProcessID"},
    {kTypeInteger, 0, U"ServiceType"},  {kTypeInteger, 0, U"StartType"},
    {kTypeInteger, 0, U"DelayedStart"}, {kTypeCharacter, 32767, U"BinaryPath"},
    {kTypeCharacter, 255, U"Account"},  {kTypeCharacter, 32767, U"Description"},
};

Cell text(const std::u16string& units) {
    return Cell{testing::toUtf32(units)};
}
Cell number(DWORD value) {
    return Cell{static_cast<std::int32_t>(value)};
}

struct Described {
    FakeService service;
    FakeServiceConfig config;
};

// "<prefix><i in four digits><padding n's>": names of a length of choice,
// told apart early (the fake compares names from their start).
std::u16string numbered(const std::u16string& prefix, int i, std::size_t padding) {
    std::u16string name = prefix;
    for (int unit = 1000; unit > 0; unit /= 10) name += char16_t(u'0' + i / unit % 10);
    return name + std::u16string(padding, u'n');
}

// The row the library must give for a service whose configuration it read.
Row rowOf(const Described& d) {
    const bool running = d.service.state != fakewin::kServiceStopped;
    return {text(d.service.name),
            text(d.service.displayName),
            number(d.service.state),
            number(running ? d.config.processId : 0),
            number(d.service.type),
            number(d.config.startType),
            number(d.config.startType == 2 && d.config.delayedStart ? 1 : 0),
            text(d.config.binaryPath),
            text(d.config.account),
            text(d.config.description)};
}

// The row of a service whose configuration could not be read.
Row withoutConfig(Row row) {
    for (std::size_t column = 5; column < row.size(); ++column) row[column] = Cell{};
    return row;
}

class ServiceDetailsTest : public testing::HostTest {
protected:
    ServiceDetailsTest() {
        fakewin::resetMachine();
        describeMachine(machine_);
    }
    void TearDown() override {
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        EXPECT_EQ(fakewin::invalidCloseCount(), 0);
        HostTest::TearDown();
    }

    static void describeMachine(const std::vector<Described>& services) {
        fakewin::serviceManager().services.clear();
        fakewin::machine().serviceConfigs.configs.clear();
        for (const Described& d : services) {
            fakewin::serviceManager().services.push_back(d.service);
            FakeServiceConfig& config = fakewin::serviceConfig(d.service.name);
            config = d.config;
            config.name = d.service.name;
        }
    }
    static fakewin::ServiceConfigs& configs() { return fakewin::machine().serviceConfigs; }

    std::int32_t call(const std::vector<HostValue>& params) {
        return callForStatus(kGetServiceDetails, params, changed_);
    }
    // Lists into a new list (with `name`, when given) and returns its rows.
    std::vector<Row> rows(std::int32_t status = 0, const char* name = nullptr) {
        const HostValue list = host.makeList(testing::kOldList);
        std::vector<HostValue> params{list};
        if (name != nullptr) params.push_back(host.makeText(name));
        EXPECT_EQ(call(params), status);
        const ListSnapshot listed = host.readListOf(list);
        EXPECT_EQ(listed.columns, kDetailColumns);
        return listed.rows;
    }

    // An own-process service that runs, late after boot; a shared one on
    // demand, running; a stopped driver-like disabled one; and one the user
    // may not query.
    std::vector<Described> machine_ = {
        {{u"Windows Event Log", u"EventLog", fakewin::kServiceRunning,
          fakewin::kServiceWin32ShareProcess},
         {u"", 1200, 2, true,
          u"C:\\Windows\\System32\\svchost.exe -k LocalServiceNetworkRestricted -p",
          u"NT AUTHORITY\\LocalService", u"This service manages events and event logs."}},
        {{u"Print Spooler", u"Spooler", fakewin::kServiceRunning, fakewin::kServiceWin32OwnProcess},
         {u"", 2400, 3, false, u"C:\\Windows\\System32\\spoolsv.exe", u"LocalSystem",
          u"This service spools print jobs and handles interaction with the printer."}},
        {{u"Fax", u"Fax", fakewin::kServiceStopped, fakewin::kServiceWin32OwnProcess},
         {u"", 0, 4, false, u"C:\\Windows\\system32\\fxssvc.exe", u"NT AUTHORITY\\NetworkService",
          u"Enables you to send and receive faxes."}},
        {{u"Updater", u"Updater", fakewin::kServicePaused, fakewin::kServiceWin32OwnProcess},
         {u"", 3600, 2, false, u"\"C:\\Program Files\\Updater\\updater.exe\" /service",
          u".\\updater", u""}},
    };
    bool changed_ = false;
};

TEST_F(ServiceDetailsTest, AWrongParameterCountGivesMinusOneAndAsksWindowsNothing) {
    EXPECT_EQ(call({}), -1);
    EXPECT_EQ(
        call({host.makeList(testing::kOldList), host.makeText("EventLog"), host.makeInteger(1)}),
        -1);
    EXPECT_EQ(host.callCount("ClearList"), 0);
    EXPECT_EQ(fakewin::serviceManager().openCalls, 0);
}

TEST_F(ServiceDetailsTest, AParameterWithoutAListGivesZeroAndIsNotMarked) {
    EXPECT_EQ(call({host.makeInteger(7), host.makeText("EventLog")}), 0);
    EXPECT_FALSE(changed_);
    EXPECT_EQ(fakewin::serviceManager().openCalls, 0);
}

TEST_F(ServiceDetailsTest, EveryColumnOfEveryServiceInWindowsOrder) {
    fakewin::serviceManager().services.push_back(
        {u"Disk Driver", u"disk", fakewin::kServiceRunning, fakewin::kServiceKernelDriver});
    std::vector<Row> expected;
    for (const Described& d : machine_) expected.push_back(rowOf(d));
    EXPECT_EQ(rows(), expected);  // the driver left out
    EXPECT_TRUE(changed_);
    EXPECT_EQ(host.callCount("ClearList"), 1);
    EXPECT_TRUE(takeReports().empty());
}

TEST_F(ServiceDetailsTest, TheManagerAndEachServiceAreOpenedWithTheLeastAccess) {
    // Connecting and enumerating, nothing more; querying the configuration only.
    fakewin::serviceManager().grantableAccess =
        fakewin::kManagerConnect | fakewin::kManagerEnumerateService;
    configs().grantableServiceAccess = SERVICE_QUERY_CONFIG;
    EXPECT_EQ(rows().size(), machine_.size());
    EXPECT_TRUE(takeReports().empty());
    EXPECT_EQ(configs().openServiceAccess,
              std::vector<DWORD>(machine_.size(), SERVICE_QUERY_CONFIG));
    ASSERT_FALSE(configs().pageCalls.empty());
    for (const auto& page : configs().pageCalls) {
        EXPECT_EQ(page.infoLevel, SC_ENUM_PROCESS_INFO);
        EXPECT_EQ(page.serviceType, SERVICE_WIN32);
        EXPECT_EQ(page.serviceState, SERVICE_STATE_ALL);
        EXPECT_FALSE(page.group);
    }
}

TEST_F(ServiceDetailsTest, ANameGivesOnlyThatServiceWhateverItsCase) {
    const struct {
        const char* name;
        std::vector<Row> expected;
        int opened;  // services whose configuration is read
    } cases[] = {
        {"Spooler", {rowOf(machine_[1])}, 1},
        {"spooler", {rowOf(machine_[1])}, 1},
        {"EVENTLOG", {rowOf(machine_[0])}, 1},
        {"Spool", {}, 0},
        {"Print Spooler", {}, 0},  // a display name is no service name
        {"", {rowOf(machine_[0]), rowOf(machine_[1]), rowOf(machine_[2]), rowOf(machine_[3])}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configs().openServiceAccess.clear();
        EXPECT_EQ(rows(0, c.name), c.expected);
        EXPECT_EQ(configs().openServiceAccess.size(), std::size_t(c.opened));
    }
}

TEST_F(ServiceDetailsTest, TextsAreGivenWholeNotCutAt255Characters) {
    machine_[1].config.description = std::u16string(3000, u'd') + u"end";
    machine_[1].config.binaryPath = u"C:\\" + std::u16string(400, u'p') + u".exe";
    machine_[2].config.description = std::u16string(255, u'x');
    machine_[3].config.description = std::u16string(256, u'y');
    describeMachine(machine_);
    const std::vector<Row> listed = rows();
    ASSERT_EQ(listed.size(), machine_.size());
    for (std::size_t i = 0; i < machine_.size(); ++i) EXPECT_EQ(listed[i], rowOf(machine_[i])) << i;
}

// Past 256 KB of entries, the pages are carried on with the resume handle,
// none asked with more room than one answer holds; the rows are those of
// one listing, in order.
TEST_F(ServiceDetailsTest, ServicesBeyondOnePageAreListedPageAfterPage) {
    std::vector<Described> many;
    for (int i = 0; i < 600; ++i) {
        const std::u16string name = numbered(u"service", i, 200);
        many.push_back({{name + u" display name of some length", name, DWORD(1 + i % 7),
                         fakewin::kServiceWin32OwnProcess},
                        {u"", DWORD(1000 + i), 3, false, u"C:\\svc.exe", u"LocalSystem", u"d"}});
    }
    describeMachine(many);
    std::vector<Row> expected;
    for (const Described& d : many) expected.push_back(rowOf(d));
    EXPECT_EQ(rows(), expected);
    const auto& pages = configs().pageCalls;
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(pages[0].resumeHandle, 0u);
    EXPECT_GT(pages.back().resumeHandle, 0u);
    for (std::size_t i = 1; i < pages.size(); ++i) {
        EXPECT_LE(pages[i].bufferSize, fakewin::kMostAnswerBytes);
        EXPECT_GE(pages[i].resumeHandle, pages[i - 1].resumeHandle);
    }
}

// Services installed and removed between pages: none is given twice, every
// one present throughout is given once, with its own cells, and one removed
// meanwhile is not seen again.
TEST_F(ServiceDetailsTest, ServicesInstalledOrRemovedBetweenPagesGiveNoRowTwice) {
    std::vector<Described> many;
    for (int i = 0; i < 500; ++i) {
        const std::u16string name = numbered(u"service", i, 200);
        many.push_back(
            {{name + u" display", name, fakewin::kServiceRunning, fakewin::kServiceWin32OwnProcess},
             {u"", DWORD(1 + i), 3, false, u"C:\\svc.exe", u"LocalSystem", u"d"}});
    }
    describeMachine(many);
    // After the first page (the probe is call 1): two installed at the
    // front of the manager's list, the last one removed.
    fakewin::serviceManager().afterEachCall = [](fakewin::ServiceManager& m, int call) {
        if (call != 2) return;
        m.services.insert(
            m.services.begin(),
            {{u"New One", u"newone", fakewin::kServiceRunning, fakewin::kServiceWin32OwnProcess},
             {u"New Two", u"newtwo", fakewin::kServiceRunning, fakewin::kServiceWin32OwnProcess}});
        m.services.pop_back();
    };

    const std::vector<Row> listed = rows();
    ASSERT_GE(configs().pageCalls.size(), 3u);
    std::vector<std::u32string> names;
    for (const Row& row : listed) names.push_back(std::get<std::u32string>(row[0]));
    std::vector<std::u32string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a row twice";
    // Every service that stayed is listed, with its own cells, and those
    // installed come after them.
    ASSERT_GE(listed.size(), many.size() - 1);
    for (std::size_t i = 0; i + 1 < many.size(); ++i) EXPECT_EQ(listed[i], rowOf(many[i])) << i;
    for (std::size_t i = many.size() - 1; i < listed.size(); ++i) {
        const std::u32string name = std::get<std::u32string>(listed[i][0]);
        EXPECT_TRUE(name == U"newone" || name == U"newtwo") << refhost::toUtf8(name);
    }
}

// A service's calls failing: its configuration cells stay empty (only those
// of the failing call), the listing goes on, and only a refusal of access or
// a service gone meanwhile goes unreported.
TEST_F(ServiceDetailsTest, AFailingCallOfOneServiceEmptiesItsCellsAndIsReportedUnlessDenied) {
    const struct {
        const char* what;
        void (*script)(FakeServiceConfig& spooler);
        std::vector<std::size_t> emptied;  // columns of the spooler's row left empty (from 0)
        std::vector<std::string> reports;
    } cases[] = {
        {"open denied", [](auto& c) { c.openError = ERROR_ACCESS_DENIED; }, {5, 6, 7, 8, 9}, {}},
        {"removed meanwhile",
         [](auto& c) { c.openError = ERROR_SERVICE_DOES_NOT_EXIST; },
         {5, 6, 7, 8, 9},
         {}},
        {"open fails otherwise",
         [](auto& c) { c.openError = ERROR_INVALID_HANDLE; },
         {5, 6, 7, 8, 9},
         {"6 OpenServiceW/ The handle is invalid.\r\n"}},
        {"configuration denied",
         [](auto& c) { c.configError = ERROR_ACCESS_DENIED; },
         {5, 6, 7, 8, 9},
         {}},
        {"configuration fails",
         [](auto& c) { c.configError = ERROR_NOT_ENOUGH_MEMORY; },
         {5, 6, 7, 8, 9},
         {"8 QueryServiceConfigW/ Not enough memory resources are available to process this "
          "command.\r\n"}},
        {"description denied", [](auto& c) { c.descriptionError = ERROR_ACCESS_DENIED; }, {9}, {}},
        {"description fails",
         [](auto& c) { c.descriptionError = 1722; },
         {9},
         {"1722 QueryServiceConfig2W (description)/ "}},
        // Marked for deletion between the open and the query: removed meanwhile.
        {"configuration of a service being removed",
         [](auto& c) { c.configError = ERROR_SERVICE_MARKED_FOR_DELETE; },
         {5, 6, 7, 8, 9},
         {}},
        {"description of a service being removed",
         [](auto& c) { c.descriptionError = ERROR_SERVICE_MARKED_FOR_DELETE; },
         {9},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        describeMachine(machine_);
        c.script(fakewin::serviceConfig(u"Spooler"));
        std::vector<Row> expected;
        for (const Described& d : machine_) expected.push_back(rowOf(d));
        for (const std::size_t column : c.emptied) expected[1][column] = Cell{};
        EXPECT_EQ(rows(), expected);
        EXPECT_EQ(takeReports(), c.reports);
    }
}

// A description whose resource is gone (common once an uninstall left the
// service behind) is no description: empty, and nothing failed.
TEST_F(ServiceDetailsTest, ADescriptionWhoseResourceIsGoneIsEmptyAndUnreported) {
    for (const DWORD error :
         {ERROR_MUI_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND,
          ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_MR_MID_NOT_FOUND, ERROR_NOT_FOUND}) {
        SCOPED_TRACE(error);
        describeMachine(machine_);
        fakewin::serviceConfig(u"Spooler").descriptionError = error;
        std::vector<Row> expected;
        for (const Described& d : machine_) expected.push_back(rowOf(d));
        expected[1][9] = Cell{};
        EXPECT_EQ(rows(), expected);
        EXPECT_TRUE(takeReports().empty());
    }
}

// A block grown for a larger answer holds zeros where Windows wrote nothing:
// a description pointing there reads as none, not as what the heap held.
TEST_F(ServiceDetailsTest, ADescriptionInTheUnwrittenPartOfAGrownBlockIsEmpty) {
    FakeServiceConfig& spooler = fakewin::serviceConfig(u"Spooler");
    spooler.claimedDescriptionBytes = 8192;
    spooler.unwrittenDescriptionOffset = 1024;
    EXPECT_EQ(rows()[1][9], text(u""));
    EXPECT_TRUE(takeReports().empty());
}

// Names compare as the service manager compares them: ordinal, the case
// folded beyond ASCII, the whole name and nothing but the name.
TEST_F(ServiceDetailsTest, NamesMatchAsTheServiceManagerMatchesThem) {
    machine_[0].service.name = u"Caf\u00e9Svc";
    machine_[1].service.name = u"Spooler";
    machine_[2].service.name = u"fuzz";
    describeMachine(machine_);
    const struct {
        std::u32string name;
        int row;  // -1: none
    } cases[] = {
        {U"CAF\u00c9SVC", 0},  // folded beyond ASCII
        {U"FUZZ", 2},          // the last letter folds too
        {U"SpoolerX", -1},     // longer than the name it starts with
        {U"Spoole", -1},       // shorter
        {U"Spooler" + std::u32string(1, U'\0') + U"junk", -1},  // U+0000 inside
        {std::u32string(1, U'\0'), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(refhost::toUtf8(c.name));
        const HostValue list = host.makeList(testing::kOldList);
        EXPECT_EQ(call({list, host.makeText(c.name)}), 0);
        const std::vector<Row> listed = host.readListOf(list).rows;
        EXPECT_EQ(listed, c.row < 0 ? std::vector<Row>{}
                                    : std::vector<Row>{rowOf(machine_[std::size_t(c.row)])});
    }
}

// A host text holds at most 255 characters: a name that fills them may be a
// longer one cut, and matches nothing. The service manager's names go to
// 256 characters, shown whole.
TEST_F(ServiceDetailsTest, ANameAtTheHostsLimitMatchesNothingAndLongNamesShowWhole) {
    machine_[0].service.name = std::u16string(255, u'L');
    machine_[1].service.name = std::u16string(256, u'M');
    machine_[2].service.name = std::u16string(254, u'N');
    describeMachine(machine_);
    EXPECT_EQ(rows(0, std::string(255, 'L').c_str()), std::vector<Row>{});
    EXPECT_EQ(rows(0, (std::string(255, 'L') + "XYZ").c_str()), std::vector<Row>{});
    EXPECT_EQ(rows(0, std::string(254, 'n').c_str()), std::vector<Row>{rowOf(machine_[2])});
    const std::vector<Row> all = rows();
    ASSERT_EQ(all.size(), machine_.size());
    EXPECT_EQ(all[1][0], text(std::u16string(256, u'M')));
}

// The host refusing a row ends the listing with -2; no service after it is
// opened.
TEST_F(ServiceDetailsTest, ARowTheHostRefusesEndsTheListingWithMinusTwo) {
    host.setFault(refhost::Fault::AddRowRefused, 0, refhost::FaultWhen::fromCall(2));
    const std::vector<Row> listed = rows(-2);
    EXPECT_EQ(listed, std::vector<Row>{rowOf(machine_[0])});
    EXPECT_TRUE(changed_);
    EXPECT_EQ(configs().openServiceAccess.size(), 2u);  // the refused row's service was read first
}

TEST_F(ServiceDetailsTest, ADelayedStartThatCannotBeReadLeavesItsCellEmpty) {
    for (const DWORD error : {ERROR_ACCESS_DENIED, DWORD{1722}}) {
        SCOPED_TRACE(error);
        describeMachine(machine_);
        fakewin::serviceConfig(u"EventLog").delayedStartError = error;
        std::vector<Row> expected;
        for (const Described& d : machine_) expected.push_back(rowOf(d));
        expected[0][6] = Cell{};
        EXPECT_EQ(rows(), expected);
        const std::vector<std::string> reports = takeReports();
        EXPECT_EQ(reports.size(), error == ERROR_ACCESS_DENIED ? 0u : 1u);
    }
}

// A Windows without the delayed-start level (Wine 8) delays nothing, and is
// asked once per listing, not once per automatic service.
TEST_F(ServiceDetailsTest, AWindowsWithoutDelayedStartGivesZeroAndIsAskedOnce) {
    configs().delayedStartLevelKnown = false;
    machine_[0].config.delayedStart = false;
    std::vector<Row> expected;
    for (const Described& d : machine_) expected.push_back(rowOf(d));
    EXPECT_EQ(rows(), expected);
    EXPECT_TRUE(takeReports().empty());
    EXPECT_EQ(fakewin::callCount(Call::QueryServiceConfig2DelayedStart), 1);
}

// The configuration and the description are asked with the block at hand
// and asked again with the size Windows gives; one that keeps growing
// between the two is given up after a few tries and reported.
TEST_F(ServiceDetailsTest, ConfigurationsThatGrowBetweenSizingAndFetchingAreReadWhole) {
    machine_[1].config.binaryPath = u"C:\\" + std::u16string(3000, u'p');
    machine_[1].config.description = std::u16string(3000, u'd');
    describeMachine(machine_);
    FakeServiceConfig& grows = fakewin::serviceConfig(u"Spooler");
    grows.growths = 2;
    grows.growthUnits = 2000;
    const std::vector<Row> listed = rows();
    ASSERT_EQ(listed.size(), machine_.size());
    EXPECT_EQ(listed[1][7], text(grows.binaryPath));
    EXPECT_EQ(listed[1][9], text(grows.description));
    EXPECT_EQ(std::get<std::u32string>(listed[1][7]).size(), 3u + 3000 + 2 * 2000);
    EXPECT_TRUE(takeReports().empty());

    describeMachine(machine_);
    FakeServiceConfig& keepsGrowing = fakewin::serviceConfig(u"Spooler");
    keepsGrowing.growths = 1000;
    keepsGrowing.growthUnits = 2000;
    std::vector<Row> expected;
    for (const Described& d : machine_) expected.push_back(rowOf(d));
    expected[1] = withoutConfig(expected[1]);
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(takeReports(), std::vector<std::string>{
                                 "122 QueryServiceConfigW/ The data area passed to a system call "
                                 "is too small.\r\n"});

    // A size no configuration needs is not allocated for.
    describeMachine(machine_);
    fakewin::serviceConfig(u"Spooler").reportedBytesNeeded = 0xFFFFFFF0;
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(takeReports().size(), 1u);
}

// The services could not be listed: reported, -2, and the list holds its
// columns and no rows, also when a later page failed after others came.
TEST_F(ServiceDetailsTest, AListingThatCannotBeMadeIsReportedAndHoldsNoRows) {
    std::vector<Described> many;
    for (int i = 0; i < 400; ++i) {
        const std::u16string name = numbered(u"svc", i, 200);
        many.push_back({{name, name, fakewin::kServiceRunning, fakewin::kServiceWin32OwnProcess},
                        {u"", 7, 3, false, u"x.exe", u"LocalSystem", u"d"}});
    }
    const struct {
        const char* what;
        void (*script)();
        std::string report;
    } cases[] = {
        {"manager refused", [] { fakewin::serviceManager().openError = ERROR_ACCESS_DENIED; },
         "5 OpenSCManagerW/ Access is denied.\r\n"},
        {"the probe fails",
         [] { fakewin::failCall(Call::EnumServicesStatusEx, ERROR_INVALID_HANDLE, 1); },
         "6 EnumServicesStatusExW/ The handle is invalid.\r\n"},
        {"the first page fails",
         [] { fakewin::failCall(Call::EnumServicesStatusEx, ERROR_INVALID_HANDLE, 2); },
         "6 EnumServicesStatusExW/ The handle is invalid.\r\n"},
        {"a later page fails",
         [] { fakewin::failCall(Call::EnumServicesStatusEx, ERROR_INVALID_HANDLE, 3); },
         "6 EnumServicesStatusExW/ The handle is invalid.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakewin::resetMachine();
        describeMachine(many);
        c.script();
        EXPECT_TRUE(rows(-2).empty());
        EXPECT_TRUE(changed_);
        EXPECT_EQ(takeReports(), std::vector<std::string>{c.report});
    }
}

// --- Windows-fault walk ------------------------------------------------------

// An automatic service started late that runs, and a stopped one on demand.
std::vector<Described> walkedServices() {
    return {
        {{u"Event Log", u"eventlog", fakewin::kServiceRunning, fakewin::kServiceWin32ShareProcess},
         {u"", 1200, 2, true, u"C:\\Windows\\System32\\svchost.exe -k LocalService",
          u"NT AUTHORITY\\LocalService", u"Keeps the events of the system."}},
        {{u"Print Spooler", u"spooler", fakewin::kServiceStopped, fakewin::kServiceWin32OwnProcess},
         {u"", 0, 3, false, u"C:\\Windows\\System32\\spoolsv.exe", u"LocalSystem",
          u"Queues the print jobs."}},
    };
}

void describeWalkedServices() {
    testing::resetFakes();
    for (const Described& d : walkedServices()) {
        fakewin::serviceManager().services.push_back(d.service);
        FakeServiceConfig& config = fakewin::serviceConfig(d.service.name);
        config = d.config;
        config.name = d.service.name;
    }
}

// Called wrongly -1, with an integer for the list 0, and Windows is asked
// nothing. Listing: the manager, the probe and the one page; a failing one
// of them is reported and gives -2 with no rows. Then, per service, its
// calls: a failing one leaves the cells it would fill empty, reported unless
// it is a refusal of access. The name the shared case passes is no
// service's: the services are listed, none is queried, no row.
void walkServiceDetails(testing::Scenario& s, const testing::MessageCase& c) {
    using testing::CallShape;
    if (c.shape == CallShape::NoParameters || c.shape == CallShape::OneTooMany) {
        return testing::expectResult(s, Cell{-1});
    }
    if (c.shape == CallShape::IntegerForList) return testing::expectResult(s, Cell{0});
    const bool named = c.shape == CallShape::AsDescribed;
    s.describeMachine = describeWalkedServices;
    s.expect = [named](const std::optional<testing::Injection>& injection) {
        testing::WindowsCalls calls(injection);
        testing::Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.marked = true;
        expected.outcome.list.columns = kDetailColumns;
        const auto failed = [&](const char16_t* api, DWORD error, bool quietWhenDenied) {
            if (quietWhenDenied && error == ERROR_ACCESS_DENIED) return;
            expected.outcome.reports.push_back(testing::expectedReport(api, error, true));
            calls.fails(Call::FormatMessage);
        };
        const auto finish = [&](std::int32_t status) {
            expected.outcome.result = Cell{status};
            expected.calls = calls.counts();
            return expected;
        };
        DWORD error = 0;
        if (calls.fails(Call::OpenSCManager, error)) {
            failed(u"OpenSCManagerW", error, false);
            return finish(-2);
        }
        if (calls.fails(Call::EnumServicesStatusEx, error) ||
            calls.fails(Call::EnumServicesStatusEx, error)) {
            failed(u"EnumServicesStatusExW", error, false);
            return finish(-2);
        }
        if (named) return finish(0);
        for (const Described& d : walkedServices()) {
            Row row = withoutConfig(rowOf(d));
            if (calls.fails(Call::OpenService, error)) {
                failed(u"OpenServiceW", error, true);
            } else if (calls.fails(Call::QueryServiceConfig, error)) {
                failed(u"QueryServiceConfigW", error, true);
            } else {
                const Row whole = rowOf(d);
                for (const std::size_t column : {5u, 7u, 8u}) row[column] = whole[column];
                if (calls.fails(Call::QueryServiceConfig2Description, error)) {
                    failed(u"QueryServiceConfig2W (description)", error, true);
                } else {
                    row[9] = whole[9];
                }
                if (d.config.startType != SERVICE_AUTO_START) {
                    row[6] = whole[6];
                } else if (calls.fails(Call::QueryServiceConfig2DelayedStart, error)) {
                    failed(u"QueryServiceConfig2W (delayed start)", error, true);
                } else {
                    row[6] = whole[6];
                }
            }
            expected.outcome.list.rows.push_back(std::move(row));
        }
        return finish(0);
    };
}

[[maybe_unused]] const bool kFaultWalkScenario =
    testing::registerFaultWalkScenario("$getservicedetails", walkServiceDetails);

}  // namespace
}  // namespace ludra
