// Ctrl-C and Ctrl-Break: whatever ludra-host is doing, it ends at once with
// exit status kInterrupted and one line on standard error saying what was
// cut short, never with status 0 and an empty output as if the library had
// answered nothing.
#pragma once

namespace ludra::tool {

// What ludra-host is doing, for the line an interruption prints.
enum class Stage { Starting, Loading, Running, Writing };

// Installs the console control handler. Windows runs it on a thread of its
// own while the main thread may be inside the library, so it allocates
// nothing and ends the process with TerminateProcess: the library is never
// unloaded under a call it is still answering.
void installInterruptionHandler();

void setStage(Stage stage);

}  // namespace ludra::tool
