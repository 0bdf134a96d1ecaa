// $controlservice on the real service manager: a service program of the
// test's own (ludra_test_service.exe), installed for the test and removed
// however it ends, is started, paused, continued, stopped and restarted,
// each call answering the state it reached and the service then being in
// it; told to take its time over a stop, a short wait times out within the
// wait. It runs while no other test runs (a service listing would see it).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/windows/dll_fixture.h"
#include "tests/windows/wmic_table.h"

namespace ludra {
namespace {

using refhost::Cell;

constexpr std::int32_t kControlService = 1010;
constexpr char kServiceName[] = "LudraControlProbe";
constexpr wchar_t kWideServiceName[] = L"LudraControlProbe";

// A program in the folder of the running executable.
std::wstring besideThisTest(const wchar_t* program) {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return (std::filesystem::path(std::wstring(exe, length)).parent_path() / program).wstring();
}

// Asks the service's state until it is `state`, for at most `mostMs`.
bool reaches(SC_HANDLE service, DWORD state, DWORD mostMs) {
    for (DWORD waited = 0;; waited += 50) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status)) return false;
        if (status.dwCurrentState == state) return true;
        if (waited >= mostMs) return false;
        Sleep(50);
    }
}

// Stops the service if it runs and waits until it has (its slow stop
// included), so that it can be removed.
void stopAndWait(SC_HANDLE service) {
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    reaches(service, SERVICE_STOPPED, 30000);
}

// ludra_test_service.exe installed on demand, as LocalSystem, told how long
// a stop takes; stopped and removed again however the test ends.
class ProbeService {
public:
    explicit ProbeService(DWORD stopMilliseconds, DWORD startExitCode = 0) {
        manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager_ == nullptr) return;
        removeLeftOver();
        const std::wstring command = L"\"" + besideThisTest(L"ludra_test_service.exe") + L"\" " +
                                     std::wstring(kWideServiceName) + L" " +
                                     std::to_wstring(stopMilliseconds) + L" " +
                                     std::to_wstring(startExitCode);
        service_ =
            CreateServiceW(manager_, kWideServiceName, L"Ludra control probe", SERVICE_ALL_ACCESS,
                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                           command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    ~ProbeService() {
        if (service_ != nullptr) {
            stopAndWait(service_);
            DeleteService(service_);
            CloseServiceHandle(service_);
        }
        if (manager_ != nullptr) CloseServiceHandle(manager_);
    }
    ProbeService(const ProbeService&) = delete;
    ProbeService& operator=(const ProbeService&) = delete;

    bool ready() const { return service_ != nullptr; }
    // Its state as the service manager tells it; 0 when it cannot be read.
    DWORD state() const {
        SERVICE_STATUS status{};
        return QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
    }
    SC_HANDLE handle() const { return service_; }
    // The id of the process it runs in; 0 when it does not run.
    DWORD processId() const {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        return QueryServiceStatusEx(service_, SC_STATUS_PROCESS_INFO,
                                    reinterpret_cast<LPBYTE>(&status), sizeof status, &needed)
                   ? status.dwProcessId
                   : 0;
    }

private:
    // One a broken earlier run left behind.
    void removeLeftOver() {
        const SC_HANDLE old =
            OpenServiceW(manager_, kWideServiceName, DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS);
        if (old == nullptr) return;
        stopAndWait(old);
        DeleteService(old);
        CloseServiceHandle(old);
    }

    SC_HANDLE manager_ = nullptr;
    SC_HANDLE service_ = nullptr;
};

class WindowsControlServiceTest : public testing::LudraDllTest {
protected:
    // $controlservice("LudraControlProbe", action, waitMs): its result.
    std::int32_t control(const char* action, std::int32_t waitMs = 20000) {
        std::int32_t result = call(action, waitMs);
        // Under load Wine once failed a first start with 1053 (the program
        // did not answer in time); such a start is asked once more.
        if (result == -12 && host.errorReports().size() == 1 &&
            host.errorReports().front().code == ERROR_SERVICE_REQUEST_TIMEOUT) {
            host.clearReports();
            result = call(action, waitMs);
        }
        return result;
    }

    // Without the retry: for a start that is meant to fail.
    std::int32_t call(const char* action, std::int32_t waitMs) {
        const refhost::CallResult called = host.call(
            kControlService,
            {host.makeText(kServiceName), host.makeText(action), host.makeInteger(waitMs)});
        EXPECT_EQ(called.reply, 1);
        const auto* result = std::get_if<std::int32_t>(&called.result);
        EXPECT_NE(result, nullptr) << describe(called);
        return result != nullptr ? *result : 99;
    }
};

TEST_F(WindowsControlServiceTest, EachActionAnswersTheStateTheServiceReached) {
    const ProbeService probe(0);
    ASSERT_TRUE(probe.ready()) << "could not install the probe service: " << GetLastError();
    const struct {
        const char* action;
        std::int32_t reached;
    } steps[] = {
        {"start", SERVICE_RUNNING}, {"pause", SERVICE_PAUSED},    {"continue", SERVICE_RUNNING},
        {"stop", SERVICE_STOPPED},  {"restart", SERVICE_RUNNING}, {"RESTART", SERVICE_RUNNING},
        {"Stop", SERVICE_STOPPED},  {"stop", SERVICE_STOPPED},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        EXPECT_EQ(control(step.action), step.reached);
        EXPECT_EQ(probe.state(), DWORD(step.reached));
        EXPECT_TRUE(host.errorReports().empty());
        host.clearReports();
    }
}

TEST_F(WindowsControlServiceTest, ASlowStopWithAShortWaitTimesOutWithinTheWait) {
    const ProbeService probe(3000);
    ASSERT_TRUE(probe.ready()) << "could not install the probe service: " << GetLastError();
    ASSERT_EQ(control("start"), SERVICE_RUNNING);

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(control("stop", 400), -11);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - asked)
                            .count();
    // The wait itself is 400 ms; the request and the last look at the
    // state take Wine a few milliseconds more.
    std::printf("  a stop with a wait of 400 ms timed out after %lld ms\n",
                static_cast<long long>(tookMs));
    EXPECT_GE(tookMs, 390);
    EXPECT_LT(tookMs, 1400);
    EXPECT_EQ(probe.state(), DWORD(SERVICE_STOP_PENDING));
    // Stopping on its own: waited for, not asked again.
    EXPECT_EQ(control("stop"), SERVICE_STOPPED);
    EXPECT_TRUE(host.errorReports().empty());
}

// A restart's start follows its stop however short the wait: with 1 ms and
// a stop that takes a second, the call answers -11 and the service comes
// back up.
TEST_F(WindowsControlServiceTest, ARestartWithAShortWaitStillStartsTheService) {
    const ProbeService probe(1000);
    ASSERT_TRUE(probe.ready()) << "could not install the probe service: " << GetLastError();
    ASSERT_EQ(control("start"), SERVICE_RUNNING);
    // -11, on its way up; 4 where the start is taken at once (Wine's start
    // returns once the service said it runs).
    const std::int32_t restarted = control("restart", 1);
    EXPECT_TRUE(restarted == -11 || restarted == SERVICE_RUNNING) << restarted;
    EXPECT_TRUE(reaches(probe.handle(), SERVICE_RUNNING, 10000)) << probe.state();
    EXPECT_TRUE(host.errorReports().empty());
}

// A service that stops while starting with an exit code of its own: that
// code is reported, with the state it stopped in.
TEST_F(WindowsControlServiceTest, AServicesOwnExitCodeIsReported) {
    const ProbeService probe(0, 42);
    ASSERT_TRUE(probe.ready()) << "could not install the probe service: " << GetLastError();
    EXPECT_EQ(call("start", 20000), -12);
    ASSERT_EQ(host.errorReports().size(), 1u);
    EXPECT_EQ(host.errorReports()[0].code, DWORD{ERROR_SERVICE_SPECIFIC_ERROR});
    EXPECT_EQ(refhost::toUtf8(host.errorReports()[0].text)
                  .rfind("Stopped while start pending, its exit code 42/", 0),
              0u)
        << refhost::toUtf8(host.errorReports()[0].text);
}

// A process hosting a running service whose failure restarts the machine
// is not ended (where Windows tells the failure actions).
TEST_F(WindowsControlServiceTest, TheHostOfAServiceWhoseFailureRestartsTheMachineIsNotEnded) {
    const ProbeService probe(0);
    ASSERT_TRUE(probe.ready()) << "could not install the probe service: " << GetLastError();
    ASSERT_EQ(control("start"), SERVICE_RUNNING);
    SC_ACTION actions[] = {{SC_ACTION_RESTART, 1000}, {SC_ACTION_REBOOT, 60000}};
    SERVICE_FAILURE_ACTIONSW failure{};
    failure.dwResetPeriod = 86400;
    failure.cActions = 2;
    failure.lpsaActions = actions;
    ASSERT_TRUE(ChangeServiceConfig2W(probe.handle(), SERVICE_CONFIG_FAILURE_ACTIONS, &failure))
        << GetLastError();
    BYTE kept[256];
    DWORD needed = 0;
    if (!QueryServiceConfig2W(probe.handle(), SERVICE_CONFIG_FAILURE_ACTIONS, kept, sizeof kept,
                              &needed) &&
        GetLastError() == ERROR_INVALID_LEVEL) {
        // Wine 8 takes the actions but does not tell them: no Windows to
        // show the refusal on (the library takes such a Windows for one
        // without failure actions).
        GTEST_SKIP() << "this Windows does not tell a service's failure actions";
    }
    const DWORD processId = probe.processId();
    ASSERT_NE(processId, 0u);
    const refhost::CallResult ended = host.call(1009, {host.makeInteger(std::int32_t(processId))});
    EXPECT_EQ(ended.result, Cell{std::int32_t{-10}});
    EXPECT_EQ(probe.state(), DWORD(SERVICE_RUNNING));
    EXPECT_TRUE(host.errorReports().empty());
}

// What a person types: ludra-host call controlservice NAME restart.
TEST_F(WindowsControlServiceTest, LudraHostRestartsTheServiceFromTheCommandLine) {
    const ProbeService probe(0);
    ASSERT_TRUE(probe.ready()) << "could not install the probe service: " << GetLastError();
    ASSERT_EQ(control("start"), SERVICE_RUNNING);
    const std::wstring output = std::filesystem::temp_directory_path() / L"ludra-control.txt";
    ASSERT_TRUE(testing::wmic_detail::runToFile(L"\"" + besideThisTest(L"ludra-host.exe") +
                                                    L"\" -q call controlservice " +
                                                    std::wstring(kWideServiceName) + L" restart",
                                                output, 60000));
    std::ifstream printed(std::filesystem::path(output), std::ios::binary);
    std::string result;
    std::getline(printed, result);
    printed.close();
    DeleteFileW(output.c_str());
    EXPECT_EQ(result.substr(0, result.find_last_not_of("\r\n") + 1), "4");
    EXPECT_EQ(probe.state(), DWORD(SERVICE_RUNNING));
}

}  // namespace
}  // namespace ludra
