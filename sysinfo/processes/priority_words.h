// The words a script names a priority class with, those Windows' own tools
// show (idle, belownormal, normal, abovenormal, high, realtime), in any
// case, and the class codes GetPriorityClass answers.
#pragma once

#include "platform/win_api.h"

namespace ludra {

// The class the zero-terminated `word` names; 0 for a word that names none.
DWORD priorityClassOfWord(const char16_t* word);

}  // namespace ludra
