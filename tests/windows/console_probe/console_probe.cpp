// Runs one command on the console it is attached to, as cmd.exe would, and
// reports what the command left behind: its exit status, the console's
// output code page before and after (the code page belongs to the console,
// which the shell shares with every program it starts), the window's width
// and the text on the screen. The ludra-host tests start it under a
// pseudo-terminal, which gives Wine a console.
//
//   ludra_console_probe.exe REPORT run|run-wide-buffer|interrupt COMMAND-LINE
//
// "interrupt" sends Ctrl-C to the console three seconds after the command's
// start, as a person pressing it does; "run-wide-buffer" makes the screen
// buffer 200 columns wide, wider than the window, before the command. The
// report (UTF-8) reads:
//   status N
//   codepage BEFORE AFTER
//   width W
//   then one line a screen row, trailing blanks cut.
// Exit status 0 when the report was written, 2 for a wrong command line, 3
// without a console, 4 when the command did not start or end within a
// minute.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The probe stays through the Ctrl-C it sends to the whole console. A
// handler of its own, unlike ignoring Ctrl-C, is not inherited.
BOOL WINAPI stayThroughCtrlC(DWORD event) {
    return event == CTRL_C_EVENT ? TRUE : FALSE;
}

std::string utf8Of(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            length, nullptr, nullptr);
    }
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: ludra_console_probe REPORT run|run-wide-buffer|interrupt "
                     "COMMAND-LINE\n");
        return 2;
    }
    const std::wstring mode = argv[2];
    const HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info)) return 3;
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    // Rows enough for a listing, the screen cleared, the cursor at the top.
    const SHORT columns = mode == L"run-wide-buffer" ? SHORT{200} : info.dwSize.X;
    SetConsoleScreenBufferSize(screen, COORD{columns, 2000});
    DWORD written = 0;
    FillConsoleOutputCharacterW(screen, L' ', static_cast<DWORD>(columns) * 2000, COORD{0, 0},
                                &written);
    SetConsoleCursorPosition(screen, COORD{0, 0});

    SetConsoleOutputCP(850);  // what a Western European cmd.exe starts with
    const UINT before = GetConsoleOutputCP();

    std::wstring commandLine = argv[3];
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    SetConsoleCtrlHandler(stayThroughCtrlC, TRUE);
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 4;
    }
    if (mode == L"interrupt") {
        Sleep(3000);
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        return 4;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const UINT after = GetConsoleOutputCP();

    std::string report = "status " + std::to_string(status) + "\ncodepage " +
                         std::to_string(before) + " " + std::to_string(after) + "\nwidth " +
                         std::to_string(width) + "\n";
    GetConsoleScreenBufferInfo(screen, &info);
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y},
                                    &read);
        std::wstring shown = row.substr(0, read);
        while (!shown.empty() && shown.back() == L' ') shown.pop_back();
        report += utf8Of(shown) + "\n";
    }
    FILE* file = _wfopen(argv[1], L"wb");
    if (file == nullptr) return 4;
    std::fwrite(report.data(), 1, report.size(), file);
    std::fclose(file);
    return 0;
}
