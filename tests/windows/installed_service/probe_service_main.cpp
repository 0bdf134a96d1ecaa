// The service program the $controlservice tests install: it takes stop,
// pause and continue and says each state at once, except that it can be
// told to take its time over a stop, saying "stop pending" meanwhile, or to
// fail to start, stopping with an exit code of its own.
//
//   ludra_test_service.exe SERVICE-NAME [stop-milliseconds [start-exit-code]]
//
// stop-milliseconds: default 0, at most 60000; start-exit-code: not 0, the
// service stops while starting with ERROR_SERVICE_SPECIFIC_ERROR and this
// as its own exit code.
//
// Run by the service manager only: started any other way it ends at once
// with status 2, as it does for a wrong command line. Exit status 0 once
// stopped.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

wchar_t serviceName[257];
DWORD stopMilliseconds = 0;
DWORD startExitCode = 0;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopAsked = nullptr;
SERVICE_STATUS status{};

void report(DWORD state, DWORD waitHint = 0) {
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    status.dwControlsAccepted = pending ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    status.dwWin32ExitCode = NO_ERROR;
    status.dwWaitHint = waitHint;
    status.dwCheckPoint = pending ? status.dwCheckPoint + 1 : 0;
    SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI handler(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            report(SERVICE_STOP_PENDING, stopMilliseconds + 1000);
            SetEvent(stopAsked);
            return NO_ERROR;
        case SERVICE_CONTROL_PAUSE: report(SERVICE_PAUSED); return NO_ERROR;
        case SERVICE_CONTROL_CONTINUE: report(SERVICE_RUNNING); return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
        default: return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI serviceMain(DWORD, wchar_t**) {
    statusHandle = RegisterServiceCtrlHandlerExW(serviceName, handler, nullptr);
    if (statusHandle == nullptr) return;
    report(SERVICE_START_PENDING, 3000);
    if (startExitCode != 0) {
        Sleep(200);
        status.dwCurrentState = SERVICE_STOPPED;
        status.dwControlsAccepted = 0;
        status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        status.dwServiceSpecificExitCode = startExitCode;
        status.dwCheckPoint = 0;
        status.dwWaitHint = 0;
        SetServiceStatus(statusHandle, &status);
        return;
    }
    report(SERVICE_RUNNING);
    WaitForSingleObject(stopAsked, INFINITE);
    // The slow stop: "stop pending" all the while, as a service that takes
    // its time says.
    for (DWORD waited = 0; waited < stopMilliseconds; waited += 100) {
        Sleep(100);
        report(SERVICE_STOP_PENDING, stopMilliseconds - waited + 1000);
    }
    report(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4 ||
        MultiByteToWideChar(CP_ACP, 0, argv[1], -1, serviceName, 257) == 0) {
        std::fprintf(stderr,
                     "usage: ludra_test_service SERVICE-NAME [stop-milliseconds "
                     "[start-exit-code]]\n");
        return 2;
    }
    const long stopMs = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    startExitCode = argc == 4 ? DWORD(std::strtoul(argv[3], nullptr, 10)) : 0;
    stopMilliseconds = stopMs > 0 && stopMs <= 60000 ? DWORD(stopMs) : 0;
    stopAsked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const SERVICE_TABLE_ENTRYW table[] = {{serviceName, serviceMain}, {nullptr, nullptr}};
    if (stopAsked == nullptr || !StartServiceCtrlDispatcherW(table)) {
        std::fprintf(stderr, "ludra_test_service: not run by the service manager (error %lu)\n",
                     GetLastError());
        return 2;
    }
    return 0;
}
