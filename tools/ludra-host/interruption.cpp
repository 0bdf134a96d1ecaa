#include "interruption.h"

#include <windows.h>

#include "command.h"
#include "console_output.h"

namespace ludra::tool {
namespace {

volatile LONG g_stage = static_cast<LONG>(Stage::Starting);

const char* stageText(Stage stage) {
    switch (stage) {
        case Stage::Loading: return " while loading the library; nothing was printed\n";
        case Stage::Running: return " while the library was answering; nothing was printed\n";
        case Stage::Writing: return " while writing the output; it is incomplete\n";
        case Stage::Starting: break;
    }
    return "; nothing was printed\n";
}

void writeError(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    writeErrorNow(text, length);
}

BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    writeError(event == CTRL_C_EVENT ? "ludra-host: interrupted (Ctrl-C)"
                                     : "ludra-host: interrupted (Ctrl-Break)");
    writeError(stageText(static_cast<Stage>(InterlockedCompareExchange(&g_stage, 0, 0))));
    TerminateProcess(GetCurrentProcess(), kInterrupted);
    return TRUE;
}

}  // namespace

void installInterruptionHandler() {
    // A process started with Ctrl-C ignored (CREATE_NEW_PROCESS_GROUP) keeps
    // it so: the handler is not called then, as for any console program.
    SetConsoleCtrlHandler(onControl, TRUE);
}

void setStage(Stage stage) {
    InterlockedExchange(&g_stage, static_cast<LONG>(stage));
}

}  // namespace ludra::tool
