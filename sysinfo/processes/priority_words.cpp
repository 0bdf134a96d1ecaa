#include "sysinfo/processes/priority_words.h"

#include "sysinfo/script_words.h"

namespace ludra {
namespace {

struct NamedClass {
    const char16_t* word;  // in lower case
    DWORD priorityClass;
};
constexpr NamedClass kClasses[] = {
    {u"idle", IDLE_PRIORITY_CLASS},     {u"belownormal", BELOW_NORMAL_PRIORITY_CLASS},
    {u"normal", NORMAL_PRIORITY_CLASS}, {u"abovenormal", ABOVE_NORMAL_PRIORITY_CLASS},
    {u"high", HIGH_PRIORITY_CLASS},     {u"realtime", REALTIME_PRIORITY_CLASS},
};

}  // namespace

DWORD priorityClassOfWord(const char16_t* word) {
    for (const NamedClass& named : kClasses) {
        if (isScriptWord(word, named.word)) return named.priorityClass;
    }
    return 0;
}

}  // namespace ludra
