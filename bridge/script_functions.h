// The one table of script functions. A row carries everything the library
// knows about a function: the id MSG_CALL_FUNCTION carries, the string with
// its name and help text, its result type, its parameters as the catalogue
// describes them, and the code that runs it. The dispatch looks a call up
// here and the catalogue lists the rows in table order; nothing else in the
// library names a function or counts them.
#pragma once

#include <cstdint>
#include <span>

#include "bridge/script_call.h"

namespace ludra {

enum class FunctionId : std::int32_t {
    DecToHex = 1000,
    HexToDec = 1001,
    GetProcessList = 1002,
    GetServiceList = 1003,
    GetOsVersion = 1004,
    GetProcessDetails = 1005,
    GetServiceDetails = 1006,
    GetSystemInfo = 1007,
    GetProcessUsage = 1008,
    EndProcess = 1009,
    ControlService = 1010,
    GetVolumes = 1011,
    GetConnections = 1012,
    GetNetworkAdapters = 1013,
    GetProcessorUsage = 1014,
    GetMemoryInfo = 1015,
    SetProcessPriority = 1016,
    SuspendProcess = 1017,
    ResumeProcess = 1018,
};

// One parameter as the catalogue describes it, in the field order the host reads.
struct ParamDescriptor {
    std::int32_t textString;  // string number of the parameter's description
    std::int32_t type;        // type code
    std::uint32_t flags;
    std::uint32_t extendedFlags;
};

// Set on a list parameter the function fills for the script.
constexpr std::uint32_t kParamFilledByFunction = 0x200000;

// What a function does to the machine. The dispatch runs a function that
// acts only when the script can be told what it did and what it was given
// can be read as declared (bridge/acting_call.h); it gives integers.
enum class Effect : std::uint8_t {
    Looks,  // reads the machine, or nothing
    Acts,   // changes it: ends a process, controls a service, ...
};

// One row: what the catalogue tells the host about the function, in the
// field order the host reads, and the code that runs it.
struct FunctionDescriptor {
    FunctionId id;
    std::int32_t nameString;  // string number of "name:call form and help text"
    std::int32_t resultType;  // kTypeInteger or kTypeCharacter
    std::span<const ParamDescriptor> params;
    ScriptFunction run;
    Effect effect = Effect::Looks;
    std::uint32_t flags = 0;  // the catalogue's function flags; no function sets any
    std::uint32_t extendedFlags = 0;
};

// Every function, in the order the catalogue lists them.
std::span<const FunctionDescriptor> scriptFunctions();

// The row of `id`, or null when no function has it.
const FunctionDescriptor* findScriptFunction(std::int32_t id);

}  // namespace ludra
