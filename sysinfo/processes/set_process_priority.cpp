// $setprocesspriority(integer processId, string priority, [string creationTime])
//
// Sets the priority class of the process: `idle`, `belownormal`, `normal`,
// `abovenormal` or `high`, in any case (the words Windows' own tools show).
// `realtime` is refused: from a script it starves Windows' own threads,
// input and disk among them. With `creationTime`, as $getprocessdetails
// gives it (2026-12-18T21:16:54.123Z), only the process created in that
// millisecond. Returns the class now in force, read back from Windows, as
// the PriorityClass columns give it: 64 idle, 16384 below normal, 32 normal,
// 32768 above normal, 128 high.
//
//   $setprocesspriority(4242, "belownormal")                       16384
//   $setprocesspriority(4242, "High", "2026-12-18T21:16:54.123Z")  128, or -7 for another process
//
// Results: the class (a positive code), or a negative status, in the same
// words as $endprocess's, and the class is as it was:
//   -1  a wrong number of parameters
//   -6  an id below 0, a priority that is none of the words, a creation
//       time that does not parse
//   -7  no process has the id (or it was created at another time)
//   -9  Windows denied the access (reported with the system message)
//   -10 refused: realtime; the processes $endprocess refuses
//       (acted_processes.h)
//   -12 any other failure of Windows (reported); when only the reading back
//       failed, the class was set
#include "glue/value_handle.h"
#include "sysinfo/functions.h"
#include "sysinfo/processes/acted_processes.h"
#include "sysinfo/processes/priority_words.h"
#include "sysinfo/text_parameter.h"

namespace ludra {
namespace {

// Setting the class and reading it back; the checks add what they need.
constexpr DWORD kPriorityAccess = PROCESS_SET_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;
// Longer than any priority word, so that no longer text cut here matches one.
constexpr std::uint8_t kPriorityCharacters = 15;

// The class the script's word names; 0 for none.
DWORD priorityClassOf(const ParamRecord& param) {
    const TextArgument<kPriorityCharacters> word(param);
    return word.holdsNul() ? 0 : priorityClassOfWord(word.units());
}

}  // namespace

void setProcessPriority(const ScriptCall& call, ScriptResult& result) {
    if (call.paramCount < 2 || call.paramCount > 3 || call.params[0] == nullptr ||
        call.params[1] == nullptr) {
        result.integer = kParamError;
        return;
    }
    const ActRequest request = readActRequest(call, 0, 3);
    const DWORD priorityClass = priorityClassOf(*call.params[1]);
    if (request.outOfRange() || priorityClass == 0) {
        result.integer = kArgumentOutOfRange;
        return;
    }
    if (priorityClass == REALTIME_PRIORITY_CLASS) {
        result.integer = kRefusedByLibrary;
        return;
    }
    ActedProcesses processes;
    if (!processes.prepare(request, kPriorityAccess, result)) return;
    const HANDLE process = processes.handle(0);
    if (!SetPriorityClass(process, priorityClass)) {
        result.integer = reportedStatus(u"SetPriorityClass");
        return;
    }
    // Windows may put another class in force than the one asked for.
    const DWORD inForce = GetPriorityClass(process);
    result.integer =
        inForce != 0 ? static_cast<std::int32_t>(inForce) : reportedStatus(u"GetPriorityClass");
}

}  // namespace ludra
