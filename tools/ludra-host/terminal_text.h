// Texts from processes, services and the command line shown on a terminal
// without it obeying them: a control character inside a cell or a message
// (ESC starting a sequence that sets the window title or clears the screen,
// BEL, backspace, a bare CR that overwrites the line) is shown as what it is.
#pragma once

#include <string>
#include <string_view>

namespace ludra::tool {

// `utf8` with every C0 control character, DEL and C1 control character made
// visible: tab, LF and CR as \t, \n and \r, the other C0 ones and DEL as
// \xHH (ESC is \x1b), the C1 ones as \uHHHH (U+009B is \u009b). With
// `keepLineEnds`, LF stays a line end (for lines of messages).
std::string visibleText(std::string_view utf8, bool keepLineEnds = false);

}  // namespace ludra::tool
