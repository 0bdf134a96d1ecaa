#include "interruption.h"

#include <windows.h>

#include "command.h"
#include "console_output.h"

namespace ludra::tool {
namespace {

volatile LONG g_stage = static_cast<LONG>(Stage::Starting);
HANDLE g_stop = nullptr;  // a watch's: set by a Ctrl-C it ends at
volatile LONG g_breakKey = 0;

// How long a Ctrl-C waits for the round being written to be whole.
constexpr DWORD kRoundWriteGraceMs = 3000;

Stage stageNow() {
    return static_cast<Stage>(InterlockedCompareExchange(&g_stage, 0, 0));
}

const char* stageText(Stage stage) {
    const bool watch = g_stop != nullptr;
    switch (stage) {
        case Stage::Loading: return " while loading the library; nothing was printed\n";
        case Stage::Running:
            return watch ? " while the library was answering; the rounds before were printed "
                           "whole\n"
                         : " while the library was answering; nothing was printed\n";
        case Stage::Writing: return " while writing the output; it is incomplete\n";
        case Stage::Starting:
        case Stage::Waiting:
        case Stage::Ending: break;
    }
    return "; nothing was printed\n";
}

void writeError(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    writeErrorNow(text, length);
}

// A watch between rounds, or writing one (given a moment to finish it),
// ends at the next wait rather than here.
bool stopsWatch() {
    if (g_stop == nullptr) return false;
    SetEvent(g_stop);
    for (DWORD waited = 0;; waited += 10) {
        const Stage stage = stageNow();
        if (stage == Stage::Waiting || stage == Stage::Ending) return true;
        if (stage != Stage::Writing || waited >= kRoundWriteGraceMs) return false;
        Sleep(10);
    }
}

BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&g_breakKey, event == CTRL_BREAK_EVENT ? 1 : 0);
    if (stopsWatch()) return TRUE;
    writeError(event == CTRL_C_EVENT ? "ludra-host: interrupted (Ctrl-C)"
                                     : "ludra-host: interrupted (Ctrl-Break)");
    writeError(stageText(stageNow()));
    TerminateProcess(GetCurrentProcess(), kInterrupted);
    return TRUE;
}

}  // namespace

void installInterruptionHandler() {
    // A process started with Ctrl-C ignored (CREATE_NEW_PROCESS_GROUP) keeps
    // it so: the handler is not called then, as for any console program.
    SetConsoleCtrlHandler(onControl, TRUE);
}

// Call before the work of a stage begins, or an interruption names the previous one.
void setStage(Stage stage) {
    InterlockedExchange(&g_stage, static_cast<LONG>(stage));
}

void enableWatchStop() {
    if (g_stop == nullptr) g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

bool waitOrStop(unsigned long ms) {
    setStage(Stage::Waiting);
    if (g_stop == nullptr) {
        Sleep(ms);
        return true;
    }
    return WaitForSingleObject(g_stop, ms) == WAIT_TIMEOUT;
}

const char* stopKeyName() {
    return InterlockedCompareExchange(&g_breakKey, 0, 0) != 0 ? "Ctrl-Break" : "Ctrl-C";
}

}  // namespace ludra::tool
