// The one table of the statuses script functions return, as the catalogue
// offers them to scripts: each row is a constant's string number, its name,
// its value and the text that follows them in its string. MSG_CONSTANTS lists
// the rows in table order; a function names a status through statusValue, so
// a status that has no row does not compile; the string table's entries are
// checked against the rows when the library is built
// (bridge/script_statuses.cpp). Nothing else counts the statuses.
//
// A constant's string is "name:value:text". The first five strings are as
// hosts have always read them, typos and all, and two of their texts do not
// repeat the name; -3 to -5 are listed for compatibility and no function
// returns them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ludra {

struct StatusDescriptor {
    std::uint32_t string;   // string number; the catalogue's constant number
    std::string_view name;  // the constant's name, before the first colon
    std::int32_t value;     // what a function returns, between the first two colons
    std::string_view text;  // the rest of the string, after the second colon
};

// Constant strings are numbered from here; the range up to kLastStatusString
// holds constants and nothing else.
inline constexpr std::uint32_t kFirstStatusString = 20000;
inline constexpr std::uint32_t kLastStatusString = 20999;

inline constexpr StatusDescriptor kScriptStatuses[] = {
    {20000, "ParamError", -1, "ParamError:Incorrect number of parameters passed"},
    {20001, "ErrorGettingProcList", -2, "Some error getting process list"},
    {20002, "InvalidPointSize", -3, "InvalidPointSize:Point size must be greater than zero"},
    {20003, "PrintManagerError", -4, "PrintManagerError:Error returned from print manager"},
    {20004, "InvalidExtraPoints", -5,
     "InvalidExtraPoints:Extra points must be between zero and seventy two inclusive"},
    {20005, "ArgumentOutOfRange", -6,
     "ArgumentOutOfRange:An argument is outside the values the function accepts"},
    {20006, "NoSuchProcess", -7, "NoSuchProcess:No process with that id (and creation time) runs"},
    {20007, "NoSuchService", -8, "NoSuchService:No service of that name is installed"},
    {20008, "AccessDenied", -9, "AccessDenied:Windows denied the access the function needs"},
    {20009, "RefusedByLibrary", -10,
     "RefusedByLibrary:Refused: acting on it could stop Windows or the host"},
    {20010, "TimedOut", -11, "TimedOut:The wait for the state asked for ran out"},
    {20011, "WindowsError", -12, "WindowsError:Windows failed the request (reported)"},
};

// Not constexpr: reaching it stops a constant evaluation.
std::int32_t noStatusOfThatName();

// The value of the status named `name`; a name without a row does not compile.
consteval std::int32_t statusValue(std::string_view name) {
    for (const StatusDescriptor& status : kScriptStatuses) {
        if (status.name == name) return status.value;
    }
    return noStatusOfThatName();
}

// Every status, in the order the catalogue lists them.
std::span<const StatusDescriptor> scriptStatuses();

}  // namespace ludra
