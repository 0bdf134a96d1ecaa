// The library's one door to Windows. On Windows it is the system headers; in
// the native build it is the project's own declarations of exactly the types,
// constants and calls the library uses (native_windows.h), served by a
// scriptable fake.
//
// Each Windows header the library uses is one block below: its include on
// Windows and the 64-bit layouts the library relies on from it, checked in
// both builds. A new header is a new block; its native declarations go into
// native_windows.h and its import library into CMakeLists.txt beside this.
#pragma once

#include <cstddef>

// The base the others need: types, handles, errors, and the calls of
// kernel32, user32 and the registry.
#ifdef _WIN32
#include <windows.h>
#else
#include "platform/native_windows.h"
#endif
static_assert(sizeof(MEMORYSTATUSEX) == 64);
static_assert(sizeof(SYSTEM_INFO) == 48);
static_assert(sizeof(LARGE_INTEGER) == 8);
static_assert(sizeof(ULARGE_INTEGER) == 8);

// Tool Help: process, module and thread snapshots.
#ifdef _WIN32
#include <tlhelp32.h>
#endif
static_assert(sizeof(PROCESSENTRY32W) == 568);
static_assert(sizeof(MODULEENTRY32W) == 1080);
static_assert(sizeof(THREADENTRY32) == 28);

// The service control manager.
#ifdef _WIN32
#include <winsvc.h>
#endif
static_assert(sizeof(ENUM_SERVICE_STATUSW) == 48);
static_assert(sizeof(ENUM_SERVICE_STATUS_PROCESSW) == 56);
static_assert(sizeof(QUERY_SERVICE_CONFIGW) == 64);
static_assert(sizeof(SERVICE_DESCRIPTIONW) == 8);
static_assert(sizeof(SERVICE_STATUS) == 28);
static_assert(sizeof(SERVICE_STATUS_PROCESS) == 36);
static_assert(sizeof(SC_ACTION) == 8);
static_assert(sizeof(SERVICE_FAILURE_ACTIONSW) == 40);
static_assert(offsetof(SERVICE_FAILURE_ACTIONSW, lpsaActions) == 32);

// Network management: NetWkstaGetInfo and its buffers.
#ifdef _WIN32
#include <lm.h>
#endif
static_assert(sizeof(WKSTA_INFO_100) == 32);

// The native API: the system-wide process answer, a process's information
// classes and the NTSTATUS values they answer with. The library reads the
// answers' records by its own offsets (sysinfo/processes/process_snapshot.cpp,
// sysinfo/processes/command_line_reader.cpp), so no layout of this header is relied on.
#ifdef _WIN32
#include <winternl.h>
#endif

namespace ludra::win {

// The NTSTATUS values the library tells apart. A status's top two bits are
// its severity: 11 an error, 10 a warning (some data may still be there).
constexpr NTSTATUS kStatusSuccess = 0;
constexpr NTSTATUS kStatusInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS kStatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
constexpr NTSTATUS kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kStatusPartialCopy = static_cast<NTSTATUS>(0x8000000D);
constexpr NTSTATUS kStatusNoMemory = static_cast<NTSTATUS>(0xC0000017);
inline bool ntSucceeded(NTSTATUS status) {
    return status >= 0;
}

// The information class that gives a process's command line (Windows 8.1
// and later); older Windows and Wine 8 answer STATUS_INVALID_INFO_CLASS.
constexpr int kProcessCommandLineInformation = 60;

// ProcessBreakOnTermination: a ULONG, not 0 for a critical process, whose
// end stops Windows. Wine 8 answers STATUS_INVALID_INFO_CLASS for it.
constexpr int kProcessBreakOnTermination = 29;
// ThreadBreakOnTermination: the same of a thread; a critical thread's end
// stops Windows whether or not its process is critical.
constexpr int kThreadBreakOnTermination = 18;

}  // namespace ludra::win
// ntdll: its own answer to "which Windows runs", whatever the caller's
// manifest declares; the system headers declare it only for drivers.
#ifdef _WIN32
extern "C" __declspec(dllimport) LONG WINAPI RtlGetVersion(RTL_OSVERSIONINFOW* version);
#endif
static_assert(sizeof(RTL_OSVERSIONINFOW) == 276);
// ntdll: holding every thread of a process at once and letting them go, one
// count for the whole process; the system headers do not declare them.
#ifdef _WIN32
extern "C" __declspec(dllimport) NTSTATUS NTAPI NtSuspendProcess(HANDLE process);
extern "C" __declspec(dllimport) NTSTATUS NTAPI NtResumeProcess(HANDLE process);
#endif

namespace ludra::win {

// The library's UTF-16 text is char16_t; Windows' WCHAR is wchar_t under
// mingw (16 bits there) and char16_t in the native declarations. These two
// casts are the only place the two meet.
static_assert(sizeof(WCHAR) == sizeof(char16_t));
inline WCHAR* wide(char16_t* text) {
    return reinterpret_cast<WCHAR*>(text);
}
inline const WCHAR* wide(const char16_t* text) {
    return reinterpret_cast<const WCHAR*>(text);
}
inline const char16_t* utf16(const WCHAR* text) {
    return reinterpret_cast<const char16_t*>(text);
}

// IsWow64Process2 exists from Windows 10 version 1511 on, so it is looked up
// at run time rather than imported: the library still loads where it is absent.
using IsWow64Process2Function = BOOL (*)(HANDLE process, USHORT* processMachine,
                                         USHORT* nativeMachine);

}  // namespace ludra::win

namespace ludra::win {

// NtQuerySystemInformation's class for the time of day: the boot time Windows
// keeps (100 ns units since 1601, UTC) at offset 0 and the current time at 8,
// in a record of 48 bytes.
constexpr int kSystemTimeOfDayInformation = 3;
constexpr ULONG kTimeOfDayBytes = 48;
// STATUS_NOT_FOUND: what the command line class answers for a process that
// has no process parameters (the pseudo-processes of Windows 10 and 11).
constexpr NTSTATUS kStatusNotFound = static_cast<NTSTATUS>(0xC0000225);
// STATUS_NOT_IMPLEMENTED: a class this Windows has no code for.
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002);

}  // namespace ludra::win

// The IP Helper: the TCP and UDP endpoint tables with their owning
// processes. Winsock's definitions come first for the address families,
// and its IP definitions for the interface table's header (below).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#endif
static_assert(sizeof(MIB_TCPROW_OWNER_PID) == 24);
static_assert(sizeof(MIB_TCP6ROW_OWNER_PID) == 56);
static_assert(sizeof(MIB_UDPROW_OWNER_PID) == 12);
static_assert(sizeof(MIB_UDP6ROW_OWNER_PID) == 28);
static_assert(offsetof(MIB_TCPTABLE_OWNER_PID, table) == 4);
static_assert(offsetof(MIB_TCP6TABLE_OWNER_PID, table) == 4);
static_assert(offsetof(MIB_UDPTABLE_OWNER_PID, table) == 4);
static_assert(offsetof(MIB_UDP6TABLE_OWNER_PID, table) == 4);
static_assert(offsetof(MIB_TCP6ROW_OWNER_PID, dwState) == 48);
static_assert(AF_INET == 2 && AF_INET6 == 23);

// Each processor's times and the machine's memory. kernel32's
// K32GetPerformanceInfo is the call psapi.dll's GetPerformanceInfo forwards
// to; kernel32 is a KnownDLL, so the library imports nothing new for it.
// NtQuerySystemInformationEx takes a processor group's number as its input;
// the system headers declare it only for drivers.
#ifdef _WIN32
#include <psapi.h>
extern "C" __declspec(dllimport) BOOL WINAPI
    K32GetPerformanceInfo(PERFORMANCE_INFORMATION* info, DWORD size);
extern "C" __declspec(dllimport) NTSTATUS NTAPI
    NtQuerySystemInformationEx(SYSTEM_INFORMATION_CLASS informationClass, PVOID input,
                               ULONG inputLength, PVOID information, ULONG informationLength,
                               PULONG returnLength);
#endif
static_assert(sizeof(PERFORMANCE_INFORMATION) == 104);
static_assert(offsetof(PERFORMANCE_INFORMATION, PageSize) == 80);
static_assert(offsetof(PERFORMANCE_INFORMATION, ThreadCount) == 96);

namespace ludra::win {

// SystemProcessorPerformanceInformation: one record of 48 bytes a logical
// processor of one group, in 100 ns units: the idle time at 0, the kernel
// time (idle, DPCs and interrupts included) at 8, the user time at 16, the
// DPC time at 24, the interrupt time at 32, then a ULONG count of interrupts
// at 40. A group has at most 64 processors.
constexpr int kSystemProcessorPerformanceInformation = 8;
constexpr ULONG kProcessorRecordBytes = 48;
constexpr ULONG kMostProcessorsInAGroup = 64;

// SystemPageFileInformation: a chain of records, one a page file: the offset
// of the next (0 for the last) at 0, then ULONG sizes in pages: the total at
// 4, in use at 8, the peak use at 12, then the file's name as a counted
// string (its length in bytes at 16, the pointer to its text at 24) whose
// text lies in the same answer. 32 bytes before the names. A machine with no
// page file answers success and nothing.
constexpr int kSystemPageFileInformation = 18;
constexpr ULONG kPageFileRecordBytes = 32;

}  // namespace ludra::win
// The IP Helper's interfaces and adapters: GetIfTable2's rows with their
// 64-bit counters, GetAdaptersAddresses' records (iphlpapi.h above). The
// library copies each record out of the answer and reads the fields by
// name, so these are the offsets it relies on. iphlpapi.h brings
// GetIfTable2's header only for an NTDDI_VERSION the build does not set.
#ifdef _WIN32
#include <netioapi.h>
#endif
static_assert(sizeof(MIB_IF_ROW2) == 1352);
static_assert(offsetof(MIB_IF_TABLE2, Table) == 8);
static_assert(offsetof(MIB_IF_ROW2, Alias) == 28);
static_assert(offsetof(MIB_IF_ROW2, PhysicalAddressLength) == 1056);
static_assert(offsetof(MIB_IF_ROW2, Mtu) == 1124);
static_assert(offsetof(MIB_IF_ROW2, OperStatus) == 1156);
static_assert(offsetof(MIB_IF_ROW2, TransmitLinkSpeed) == 1192);
static_assert(offsetof(MIB_IF_ROW2, InOctets) == 1208);
static_assert(offsetof(MIB_IF_ROW2, OutOctets) == 1280);
static_assert(sizeof(IP_ADAPTER_ADDRESSES) == 448);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, FriendlyName) == 72);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, Flags) == 92);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, TransmitLinkSpeed) == 184);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, FirstGatewayAddress) == 208);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, Luid) == 224);
static_assert(sizeof(IP_ADAPTER_UNICAST_ADDRESS_LH) == 64);
static_assert(offsetof(IP_ADAPTER_UNICAST_ADDRESS_LH, OnLinkPrefixLength) == 56);
static_assert(sizeof(IP_ADAPTER_GATEWAY_ADDRESS_LH) == 32);
static_assert(sizeof(IP_ADAPTER_DNS_SERVER_ADDRESS_XP) == 32);
static_assert(sizeof(SOCKET_ADDRESS) == 16);
static_assert(AF_UNSPEC == 0 && ERROR_BUFFER_OVERFLOW == 111 && GAA_FLAG_INCLUDE_GATEWAYS == 0x80);
