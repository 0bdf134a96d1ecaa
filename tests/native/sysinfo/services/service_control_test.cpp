// $controlservice through the reference host over the fake service manager,
// whose services change state over the simulated clock, and its scenario
// for the Windows-fault walk.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "fakewin/fake_clock.h"
#include "fakewin/fake_machine.h"
#include "fakewin/services/fake_service_config.h"
#include "fakewin/services/fake_services.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/shared/message_cases.h"

namespace ludra {
namespace {

using fakewin::Call;
using fakewin::FakeService;
using fakewin::kNever;
using refhost::Cell;

constexpr std::int32_t kControlService = 1010;
constexpr DWORD kEveryServiceRight = 0x000F01FF;  // SERVICE_ALL_ACCESS
constexpr DWORD kDisabled = 4;

// The system's texts for the errors a service request meets.
void addServiceMessages() {
    auto& messages = fakewin::machine().messages;
    messages[ERROR_DEPENDENT_SERVICES_RUNNING] =
        u"A stop control has been sent to a service that other running services are dependent "
        u"on.\r\n";
    messages[ERROR_INVALID_SERVICE_CONTROL] =
        u"The requested control is not valid for this service.\r\n";
    messages[ERROR_SERVICE_REQUEST_TIMEOUT] =
        u"The service did not respond to the start or control request in a timely fashion.\r\n";
    messages[ERROR_SERVICE_ALREADY_RUNNING] = u"An instance of the service is already running.\r\n";
    messages[ERROR_SERVICE_DISABLED] =
        u"The service cannot be started, either because it is disabled or because it has no "
        u"enabled devices associated with it.\r\n";
    messages[ERROR_SERVICE_CANNOT_ACCEPT_CTRL] =
        u"The service cannot accept control messages at this time.\r\n";
    messages[ERROR_SERVICE_NOT_ACTIVE] = u"The service has not been started.\r\n";
    messages[1067] = u"The process terminated unexpectedly.\r\n";
    messages[ERROR_SERVICE_SPECIFIC_ERROR] =
        u"The service has returned a service-specific error code.\r\n";
}

ULONGLONG slept() {
    const auto& sleeps = fakewin::sleepsMade();
    return std::accumulate(sleeps.begin(), sleeps.end(), ULONGLONG{0});
}

class ServiceControlTest : public testing::HostTest {
protected:
    ServiceControlTest() {
        fakewin::resetMachine();
        addServiceMessages();
        fakewin::serviceManager().services = {
            {u"Print Spooler", u"Spooler", SERVICE_RUNNING, fakewin::kServiceWin32OwnProcess}};
        fakewin::serviceConfig(u"Spooler").processId = 2400;
        // An administrator's rights on every service.
        configs().grantableServiceAccess = kEveryServiceRight;
    }
    void TearDown() override {
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        EXPECT_EQ(fakewin::invalidCloseCount(), 0);
        HostTest::TearDown();
    }

    static fakewin::ServiceConfigs& configs() { return fakewin::machine().serviceConfigs; }
    static FakeService& spooler() { return fakewin::serviceManager().services.front(); }

    // Calls $controlservice(name, action[, waitMs]) and gives its result.
    std::int32_t control(const char* name, const char* action,
                         std::optional<std::int32_t> waitMs = std::nullopt) {
        std::vector<HostValue> params{host.makeText(name), host.makeText(action)};
        if (waitMs) params.push_back(host.makeInteger(*waitMs));
        return callWith(params);
    }
    std::int32_t callWith(const std::vector<HostValue>& params) {
        bool changed = false;
        const std::int32_t result = callForStatus(kControlService, params, changed);
        EXPECT_FALSE(changed);
        return result;
    }
    static int requestsMade() {
        return fakewin::callCount(Call::StartService) + fakewin::callCount(Call::ControlService);
    }
};

TEST_F(ServiceControlTest, AWrongParameterCountGivesMinusOneAndAsksWindowsNothing) {
    EXPECT_EQ(callWith({}), -1);
    EXPECT_EQ(callWith({host.makeText("Spooler")}), -1);
    EXPECT_EQ(callWith({host.makeText("Spooler"), host.makeText("stop"), host.makeInteger(0),
                        host.makeInteger(1)}),
              -1);
    EXPECT_EQ(fakewin::serviceManager().openCalls, 0);
}

// Nothing is asked of Windows for an argument it could misread: a name that
// may have been cut could name another service.
TEST_F(ServiceControlTest, AnArgumentOutOfRangeGivesMinusSixAndDoesNothing) {
    const struct {
        const char* what;
        std::u32string name;
        const char* action;
        std::optional<std::int32_t> waitMs;
    } cases[] = {
        {"an unknown action", U"Spooler", "reboot", {}},
        {"an empty action", U"Spooler", "", {}},
        {"an action cut short", U"Spooler", "sto", {}},
        {"an action with a blank", U"Spooler", "stop ", {}},
        {"a wait below 0", U"Spooler", "stop", -1},
        {"the lowest wait", U"Spooler", "stop", INT_MIN},
        {"a wait above two minutes", U"Spooler", "stop", 120001},
        {"a restart that may not wait", U"Spooler", "restart", 0},
        {"an empty name", U"", "stop", {}},
        {"a name that fills the host's text", std::u32string(255, U's'), "stop", {}},
        {"a name with a character 0", std::u32string(U"Spooler\0x", 9), "stop", {}},
        {"a name ending in a character 0", std::u32string(U"Spooler\0", 8), "stop", {}},
        {"an action ending in a character 0", U"Spooler", "stop\0", {}},
    };
    // The name cut at 255 characters would be this service's.
    fakewin::serviceManager().services.push_back({u"long", std::u16string(255, u's')});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string_view action =
            std::string_view(c.action) == "stop\0" ? std::string_view("stop\0", 5) : c.action;
        std::vector<HostValue> params{host.makeText(std::u32string_view(c.name)),
                                      host.makeText(action)};
        if (c.waitMs) params.push_back(host.makeInteger(*c.waitMs));
        EXPECT_EQ(callWith(params), -6);
        EXPECT_EQ(fakewin::serviceManager().openCalls, 0);
    }
    EXPECT_EQ(spooler().state, SERVICE_RUNNING);
}

// Each action from each state it meets: the state it leads to, and a
// request only when the service is not there already.
TEST_F(ServiceControlTest, EachActionInAnyCaseGivesTheStateReached) {
    const struct {
        DWORD from;
        const char* action;
        std::int32_t reached;
        int starts;
        int controls;
    } cases[] = {
        {SERVICE_STOPPED, "start", 4, 1, 0},    {SERVICE_RUNNING, "START", 4, 0, 0},
        {SERVICE_RUNNING, "stop", 1, 0, 1},     {SERVICE_STOPPED, "Stop", 1, 0, 0},
        {SERVICE_PAUSED, "stop", 1, 0, 1},      {SERVICE_RUNNING, "pause", 7, 0, 1},
        {SERVICE_PAUSED, "PAUSE", 7, 0, 0},     {SERVICE_PAUSED, "continue", 4, 0, 1},
        {SERVICE_RUNNING, "Continue", 4, 0, 0}, {SERVICE_RUNNING, "restart", 4, 1, 1},
        {SERVICE_PAUSED, "ReStart", 4, 1, 1},   {SERVICE_STOPPED, "restart", 4, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " from " + std::to_string(c.from));
        fakewin::resetFaults();
        spooler().state = c.from;
        EXPECT_EQ(control("spooler", c.action), c.reached);  // names match in any case
        EXPECT_EQ(spooler().state, DWORD(c.reached));
        EXPECT_EQ(fakewin::callCount(Call::StartService), c.starts);
        EXPECT_EQ(fakewin::callCount(Call::ControlService), c.controls);
        EXPECT_TRUE(takeReports().empty());
    }
}

// The manager only to connect; the service with its request's right and
// the right to read its state, nothing more.
TEST_F(ServiceControlTest, TheManagerAndTheServiceAreOpenedWithOnlyTheAccessTheActionNeeds) {
    fakewin::serviceManager().grantableAccess = fakewin::kManagerConnect;
    const struct {
        const char* action;
        DWORD from;
        DWORD access;
    } cases[] = {
        {"start", SERVICE_STOPPED, SERVICE_START | SERVICE_QUERY_STATUS},
        {"stop", SERVICE_RUNNING, SERVICE_STOP | SERVICE_QUERY_STATUS},
        {"pause", SERVICE_RUNNING, SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS},
        {"continue", SERVICE_PAUSED, SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS},
        {"restart", SERVICE_RUNNING, SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        spooler().state = c.from;
        configs().openServiceAccess.clear();
        configs().grantableServiceAccess = c.access;
        EXPECT_GT(control("Spooler", c.action), 0);
        EXPECT_EQ(configs().openServiceAccess, std::vector<DWORD>{c.access});
        EXPECT_TRUE(takeReports().empty());
    }
}

// The state is asked again at a tenth of the wait hint, within 100 ms and
// 1 s, until it comes.
TEST_F(ServiceControlTest, TheWaitAsksAgainAtThePaceOfTheWaitHint) {
    const struct {
        DWORD waitHint;
        DWORD pace;
    } cases[] = {{3000, 300}, {0, 100}, {500, 100}, {60000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waitHint);
        fakewin::resetMachine();
        configs().grantableServiceAccess = kEveryServiceRight;
        fakewin::serviceManager().services = {{u"Spooler", u"Spooler", SERVICE_RUNNING}};
        spooler().behaviour.stopMs = 2500;
        spooler().behaviour.waitHint = c.waitHint;
        EXPECT_EQ(control("Spooler", "stop"), 1);
        const std::vector<DWORD> expected((2500 + c.pace - 1) / c.pace, c.pace);
        EXPECT_EQ(fakewin::sleepsMade(), expected);
    }
}

// A service that never gets there: timed out once the wait is spent, and
// never later, whatever wait was given.
TEST_F(ServiceControlTest, AServiceThatNeverGetsThereTimesOutWithinTheWait) {
    const struct {
        const char* action;
        DWORD from;
        std::optional<std::int32_t> waitMs;
        ULONGLONG bound;
    } cases[] = {
        {"stop", SERVICE_RUNNING, 5000, 5000},      {"stop", SERVICE_RUNNING, {}, 20000},
        {"start", SERVICE_STOPPED, 120000, 120000}, {"pause", SERVICE_RUNNING, 1, 1},
        {"continue", SERVICE_PAUSED, 250, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        fakewin::resetMachine();
        configs().grantableServiceAccess = kEveryServiceRight;
        fakewin::serviceManager().services = {{u"Spooler", u"Spooler", c.from}};
        fakewin::ServiceBehaviour& never = spooler().behaviour;
        never.startMs = never.stopMs = never.pauseMs = never.continueMs = kNever;
        never.waitHint = 3000;
        EXPECT_EQ(control("Spooler", c.action, c.waitMs), -11);
        EXPECT_EQ(fakewin::clockMilliseconds(), c.bound);
        EXPECT_EQ(slept(), c.bound);
        for (const DWORD sleep : fakewin::sleepsMade()) EXPECT_LE(sleep, 300u);
        EXPECT_TRUE(takeReports().empty());
    }
}

// With no wait, the state right after the request, a pending one included.
TEST_F(ServiceControlTest, NoWaitGivesTheStateRightAfterTheRequest) {
    spooler().behaviour.stopMs = 1000;
    EXPECT_EQ(control("Spooler", "stop", 0), 3);
    EXPECT_EQ(control("Spooler", "stop", 0), 3);  // on its way: asked nothing more
    EXPECT_EQ(fakewin::callCount(Call::ControlService), 1);
    fakewin::advanceClock(1000);
    spooler().behaviour.startMs = 1000;
    EXPECT_EQ(control("Spooler", "start", 0), 2);
    EXPECT_TRUE(fakewin::sleepsMade().empty());
}

// A restart's stop and start share the one wait; a stop that times out
// leaves the service unstarted.
TEST_F(ServiceControlTest, ARestartWaitsForItsStopAndStartWithinOneWait) {
    spooler().behaviour.stopMs = 3000;
    spooler().behaviour.startMs = 3000;
    EXPECT_EQ(control("Spooler", "restart", 5000), -11);
    EXPECT_EQ(fakewin::clockMilliseconds(), 5000u);
    EXPECT_EQ(spooler().state, SERVICE_START_PENDING);

    fakewin::resetMachine();
    configs().grantableServiceAccess = kEveryServiceRight;
    fakewin::serviceManager().services = {{u"Spooler", u"Spooler", SERVICE_RUNNING}};
    spooler().behaviour.stopMs = kNever;
    EXPECT_EQ(control("Spooler", "restart", 2000), -11);
    EXPECT_EQ(fakewin::callCount(Call::StartService), 0);
    EXPECT_EQ(spooler().state, SERVICE_STOP_PENDING);
}

// A restart's start always follows its stop, however short the wait: the
// stop is waited for past it, the start asked, and the call answers -11
// with the service on its way up.
TEST_F(ServiceControlTest, ARestartAsksTheStartOnceItsStopIsReachedWhateverTheWait) {
    spooler().behaviour.stopMs = 50;
    spooler().behaviour.startMs = 100;
    EXPECT_EQ(control("Spooler", "restart", 1), -11);
    EXPECT_EQ(fakewin::callCount(Call::StartService), 1);
    EXPECT_EQ(spooler().state, SERVICE_START_PENDING);
    EXPECT_LT(fakewin::clockMilliseconds(), 200u);  // the start not waited for
    EXPECT_TRUE(takeReports().empty());
}

// A pause (or a continue) the service gives up, going back to where it
// was, is answered as soon as it is seen, not waited out.
TEST_F(ServiceControlTest, ARequestTheServiceGivesUpIsAnsweredAtOnce) {
    spooler().behaviour.pauseGivenUpAfterMs = 300;
    EXPECT_EQ(control("Spooler", "pause", 60000), -12);
    EXPECT_LT(fakewin::clockMilliseconds(), 1000u);
    EXPECT_EQ(spooler().state, SERVICE_RUNNING);

    spooler().state = SERVICE_PAUSED;
    spooler().behaviour.continueMs = kNever;
    fakewin::atClock(fakewin::clockMilliseconds() + 300, [] { spooler().state = SERVICE_PAUSED; });
    takeReports();
    EXPECT_EQ(control("Spooler", "continue", 60000), -12);
    EXPECT_EQ(takeReports(), std::vector<std::string>{
                                 "1061 Continue given up (paused again)/ The service cannot accept "
                                 "control messages at this time.\r\n"});
}

// A service on its way to the state asked for by itself, or put there by
// another program between the look and the request, is only waited for.
TEST_F(ServiceControlTest, AServiceOnItsWayIsWaitedForNotAskedAgain) {
    spooler().state = SERVICE_STOP_PENDING;
    fakewin::atClock(400, [] { spooler().state = SERVICE_STOPPED; });
    EXPECT_EQ(control("Spooler", "stop"), 1);
    EXPECT_EQ(fakewin::callCount(Call::ControlService), 0);

    // Continue pending leads to running too: a start only waits for it.
    spooler().state = SERVICE_CONTINUE_PENDING;
    fakewin::atClock(fakewin::clockMilliseconds() + 400, [] { spooler().state = SERVICE_RUNNING; });
    EXPECT_EQ(control("Spooler", "start"), 4);
    EXPECT_EQ(fakewin::callCount(Call::StartService), 0);
    EXPECT_TRUE(takeReports().empty());

    const struct {
        const char* action;
        DWORD from;
        DWORD meanwhile;
        std::int32_t reached;
    } cases[] = {
        {"start", SERVICE_STOPPED, SERVICE_START_PENDING, 4},
        {"stop", SERVICE_RUNNING, SERVICE_STOPPED, 1},
        {"stop", SERVICE_RUNNING, SERVICE_STOP_PENDING, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " meets " + std::to_string(c.meanwhile));
        spooler().state = c.from;
        spooler().behaviour.beforeNextRequest = [meanwhile = c.meanwhile,
                                                 reached = c.reached](FakeService& s) {
            s.state = meanwhile;
            const DWORD settled = DWORD(reached);
            fakewin::atClock(fakewin::clockMilliseconds() + 300,
                             [settled] { spooler().state = settled; });
        };
        EXPECT_EQ(control("Spooler", c.action), c.reached);
        EXPECT_TRUE(takeReports().empty());
    }
}

// What Windows refuses: its status, and the report with the call's name and
// the system's message; nothing is reported for a service that is not
// there.
TEST_F(ServiceControlTest, WhatWindowsRefusesGivesItsStatusAndIsReported) {
    static const std::string longestName(254, 'n');  // one short of all the host's text holds
    const struct {
        const char* what;
        void (*script)(FakeService& spooler);
        const char* name;
        const char* action;
        std::int32_t result;
        std::vector<std::string> reports;
    } cases[] = {
        {"no such service", [](FakeService&) {}, "nosuch", "start", -8, {}},
        {"a name Windows finds invalid",
         [](FakeService&) { fakewin::serviceConfig(u"Spooler").openError = ERROR_INVALID_NAME; },
         "Spooler",
         "stop",
         -8,
         {}},
        {"a display name", [](FakeService&) {}, "Print Spooler", "stop", -8, {}},
        {"the longest name asked for", [](FakeService&) {}, longestName.c_str(), "stop", -8, {}},
        {"the manager refused",
         [](FakeService&) { fakewin::serviceManager().openError = ERROR_ACCESS_DENIED; },
         "Spooler",
         "stop",
         -9,
         {"5 OpenSCManagerW/ Access is denied.\r\n"}},
        {"the service's rights refused",
         [](FakeService&) { configs().grantableServiceAccess = 0x2008D; },
         "Spooler",
         "stop",
         -9,
         {"5 OpenServiceW/ Access is denied.\r\n"}},
        {"dependents running",
         [](FakeService& s) { s.behaviour.dependentsRunning = true; },
         "Spooler",
         "stop",
         -12,
         {"1051 ControlService/ A stop control has been sent to a service that other running "
          "services are dependent on.\r\n"}},
        {"no pause taken",
         [](FakeService& s) { s.behaviour.controlsAccepted = SERVICE_ACCEPT_STOP; },
         "Spooler",
         "pause",
         -12,
         {"1052 ControlService/ The requested control is not valid for this service.\r\n"}},
        {"a pause of a stopped service",
         [](FakeService& s) { s.state = SERVICE_STOPPED; },
         "Spooler",
         "pause",
         -12,
         {"1062 ControlService/ The service has not been started.\r\n"}},
        {"a start of a paused service",
         [](FakeService& s) { s.state = SERVICE_PAUSED; },
         "Spooler",
         "start",
         -12,
         {"1056 StartServiceW/ An instance of the service is already running.\r\n"}},
        {"a stop while it starts",
         [](FakeService& s) { s.state = SERVICE_START_PENDING; },
         "Spooler",
         "stop",
         -12,
         {"1061 ControlService: the service is starting/ The service cannot accept control "
          "messages at this time.\r\n"}},
        {"disabled",
         [](FakeService& s) {
             s.state = SERVICE_STOPPED;
             fakewin::serviceConfig(s.name).startType = kDisabled;
         },
         "Spooler",
         "start",
         -12,
         {"1058 StartServiceW/ The service cannot be started, either because it is disabled or "
          "because it has no enabled devices associated with it.\r\n"}},
        {"its program does not answer",
         [](FakeService& s) {
             s.state = SERVICE_STOPPED;
             s.behaviour.startError = ERROR_SERVICE_REQUEST_TIMEOUT;
         },
         "Spooler",
         "restart",
         -12,
         {"1053 StartServiceW/ The service did not respond to the start or control request in a "
          "timely fashion.\r\n"}},
        {"it stops again while starting",
         [](FakeService& s) {
             s.state = SERVICE_STOPPED;
             s.behaviour.startMs = 700;
             s.behaviour.failsToStartWith = 1067;
         },
         "Spooler",
         "start",
         -12,
         {"1067 Stopped while start pending/ The process terminated unexpectedly.\r\n"}},
        {"it stops while pausing",
         [](FakeService& s) {
             s.behaviour.pauseMs = kNever;
             fakewin::atClock(500, [] { spooler().state = SERVICE_STOPPED; });
         },
         "Spooler",
         "pause",
         -12,
         {"1062 Stopped while pause pending/ The service has not been started.\r\n"}},
        {"a start while it stops",
         [](FakeService& s) { s.state = SERVICE_STOP_PENDING; },
         "Spooler",
         "start",
         -12,
         {"1061 StartServiceW: the service is stopping/ The service cannot accept control "
          "messages at this time.\r\n"}},
        {"it stops while starting with an exit code of its own",
         [](FakeService& s) {
             s.state = SERVICE_STOPPED;
             s.behaviour.startMs = 700;
             s.behaviour.failsToStartWith = ERROR_SERVICE_SPECIFIC_ERROR;
             s.behaviour.specificExitCode = 42;
         },
         "Spooler",
         "start",
         -12,
         {"1066 Stopped while start pending, its exit code 42/ The service has returned a "
          "service-specific error code.\r\n"}},
        {"a pause it gives up",
         [](FakeService& s) { s.behaviour.pauseGivenUpAfterMs = 300; },
         "Spooler",
         "pause",
         -12,
         {"1061 Pause given up (running again)/ The service cannot accept control messages at "
          "this time.\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakewin::resetMachine();
        addServiceMessages();
        configs().grantableServiceAccess = kEveryServiceRight;
        fakewin::serviceManager().services = {{u"Print Spooler", u"Spooler", SERVICE_RUNNING}};
        c.script(spooler());
        EXPECT_EQ(control(c.name, c.action), c.result);
        EXPECT_EQ(takeReports(), c.reports);
    }
}

// A driver is never acted on, whatever the action.
TEST_F(ServiceControlTest, ADriverIsRefusedWhateverTheAction) {
    fakewin::serviceManager().services = {
        {u"Disk Driver", u"disk", SERVICE_RUNNING, fakewin::kServiceKernelDriver},
        {u"File System", u"ntfs", SERVICE_STOPPED, 0x02}};  // SERVICE_FILE_SYSTEM_DRIVER
    for (const char* name : {"disk", "ntfs"}) {
        for (const char* action : {"start", "stop", "pause", "continue", "restart"}) {
            SCOPED_TRACE(std::string(name) + " " + action);
            EXPECT_EQ(control(name, action), -10);
        }
    }
    EXPECT_EQ(requestsMade(), 0);
    EXPECT_TRUE(takeReports().empty());
}

// The service the host itself runs in is not stopped or paused: the host
// would stop under the script. Starting and continuing it are harmless.
TEST_F(ServiceControlTest, TheServiceOfTheHostsOwnProcessIsNotStoppedOrPaused) {
    fakewin::serviceConfig(u"Spooler").processId = fakewin::machine().currentProcessId;
    for (const char* action : {"stop", "pause", "restart"}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(control("Spooler", action), -10);
        EXPECT_EQ(requestsMade(), 0);
        EXPECT_EQ(spooler().state, SERVICE_RUNNING);
    }
    EXPECT_EQ(control("Spooler", "start"), 4);
    spooler().state = SERVICE_PAUSED;
    EXPECT_EQ(control("Spooler", "continue"), 4);
    EXPECT_TRUE(takeReports().empty());
}

// The walks and the soak call every function with the shared arguments; for
// $controlservice none of them may act, even on a machine where a service
// has the name they pass: the soak runs on the real machine.
TEST_F(ServiceControlTest, TheSharedCasesOfTheWalksAndTheSoakActOnNoService) {
    int calls = 0;
    for (const testing::MessageCase& c : testing::messageCases(testing::readKnownFunctions(host))) {
        if (!c.function || c.function->name != "$controlservice") continue;
        SCOPED_TRACE(c.name);
        ++calls;
        fakewin::serviceManager().services = {{u"1F2e3D4c", u"1F2e3D4c", SERVICE_RUNNING}};
        host.resetChain();
        c.setUp(host);
        host.send(MSG_CALL_FUNCTION);
        host.send(MSG_RELEASE_RECORDS);
        EXPECT_EQ(fakewin::serviceManager().openCalls, 0);
        EXPECT_EQ(requestsMade(), 0);
    }
    EXPECT_GT(calls, 0);
}

// --- Windows-fault walk ------------------------------------------------------

// The walk restarts a running service, which is asked eight times for its
// state: before the stop, four times while it stops (250 ms, asked every
// 100 ms), three times while it starts (150 ms).
constexpr const char* kWalkedService = "walked";

void describeWalkedService() {
    testing::resetFakes();
    fakewin::machine().serviceConfigs.grantableServiceAccess = kEveryServiceRight;
    fakewin::serviceManager().services = {{u"Walked service", u"walked", SERVICE_RUNNING}};
    fakewin::ServiceBehaviour& walked = fakewin::serviceManager().services.front().behaviour;
    walked.stopMs = 250;
    walked.startMs = 150;
    walked.waitHint = 1000;
}

// Every call the restart makes, in order, with the name its failure is
// reported by.
struct WalkedCall {
    Call call;
    const char16_t* apiName;
};
const WalkedCall kRestartCalls[] = {
    {Call::OpenSCManager, u"OpenSCManagerW"},
    {Call::OpenService, u"OpenServiceW"},
    {Call::QueryServiceStatusEx, u"QueryServiceStatusEx"},
    {Call::ControlService, u"ControlService"},
    {Call::QueryServiceStatusEx, u"QueryServiceStatusEx"},
    {Call::QueryServiceStatusEx, u"QueryServiceStatusEx"},
    {Call::QueryServiceStatusEx, u"QueryServiceStatusEx"},
    {Call::QueryServiceStatusEx, u"QueryServiceStatusEx"},
    {Call::StartService, u"StartServiceW"},
    {Call::QueryServiceStatusEx, u"QueryServiceStatusEx"},
    {Call::QueryServiceStatusEx, u"QueryServiceStatusEx"},
    {Call::QueryServiceStatusEx, u"QueryServiceStatusEx"},
};

// Called wrongly, -1 and no Windows call. The shared arguments name no
// action (they must not: the soak sends them to the real machine), so the
// walk restarts the service of its own fake machine instead: the first call
// that fails ends it, reported, with -9 for a refusal of access and -12 for
// anything else; nothing failing, 4.
void walkServiceControl(testing::Scenario& s, const testing::MessageCase& c) {
    if (c.shape != testing::CallShape::AsDescribed) return testing::expectResult(s, Cell{-1});
    s.name = "$controlservice(\"walked\", \"restart\", 5000)";
    s.describeMachine = describeWalkedService;
    s.setUpChain = [](refhost::ReferenceHost& host) -> HostValue {
        host.setUpCall(kControlService, {host.makeText(kWalkedService), host.makeText("restart"),
                                         host.makeInteger(5000)});
        return nullptr;
    };
    s.expect = [](const std::optional<testing::Injection>& injection) {
        testing::WindowsCalls calls(injection);
        testing::Expected expected;
        expected.outcome.reply = 1;
        expected.outcome.result = Cell{std::int32_t{4}};
        for (const WalkedCall& walked : kRestartCalls) {
            DWORD error = 0;
            if (!calls.fails(walked.call, error)) continue;
            expected.outcome.reports.push_back(
                testing::expectedReport(walked.apiName, error, true));
            calls.fails(Call::FormatMessage);
            expected.outcome.result = Cell{error == ERROR_ACCESS_DENIED ? -9 : -12};
            break;
        }
        expected.calls = calls.counts();
        return expected;
    };
}

[[maybe_unused]] const bool kFaultWalkScenario =
    testing::registerFaultWalkScenario("$controlservice", walkServiceControl);

}  // namespace
}  // namespace ludra
