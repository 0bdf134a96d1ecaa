// The words a script names a choice with ("stop", "belownormal"), read as
// every function reads them: in any case of the ASCII letters, and nothing
// but the whole word.
#pragma once

namespace ludra {

// Whether the zero-terminated `word` is `lowerCase` (written in lower case)
// but for the case of its ASCII letters.
inline bool isScriptWord(const char16_t* word, const char16_t* lowerCase) {
    for (;; ++word, ++lowerCase) {
        const char16_t unit =
            *word >= u'A' && *word <= u'Z' ? static_cast<char16_t>(*word - u'A' + u'a') : *word;
        if (unit != *lowerCase) return false;
        if (*word == 0) return true;
    }
}

}  // namespace ludra
