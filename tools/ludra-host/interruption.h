// Ctrl-C and Ctrl-Break: whatever ludra-host is doing, it ends at once with
// exit status kInterrupted and one line on standard error saying what was
// cut short, never with status 0 and an empty output as if the library had
// answered nothing. A watch ends cleanly instead when it can: between
// rounds, or once the round being written is whole.
#pragma once

namespace ludra::tool {

// What ludra-host is doing, for the line an interruption prints. Waiting
// and Ending are a watch's: between rounds, and past its last one.
enum class Stage { Starting, Loading, Running, Writing, Waiting, Ending };

// Installs the console control handler. Windows runs it on a thread of its
// own while the main thread may be inside the library, so it allocates
// nothing and ends the process with TerminateProcess: the library is never
// unloaded under a call it is still answering.
void installInterruptionHandler();

void setStage(Stage stage);

// From now on a Ctrl-C while the watch waits, or while it writes a round
// (for a few seconds at most), asks the watch to end rather than ending the
// process; waitOrStop then answers false.
void enableWatchStop();
// Waits `ms` milliseconds in Stage::Waiting; false at once when a Ctrl-C
// asked the watch to end, before or during the wait.
bool waitOrStop(unsigned long ms);
// "Ctrl-C" or "Ctrl-Break": what asked the watch to end.
const char* stopKeyName();

}  // namespace ludra::tool
