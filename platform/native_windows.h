// Native build only: the project's own declarations of the few Windows types,
// constants and calls the library uses, with the layouts of 64-bit Windows.
// They are written from what the library needs, not copied from any header;
// the fake in fakewin/ implements the calls for tests.
#pragma once

#include <cstdarg>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using UCHAR = unsigned char;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using DWORDLONG = std::uint64_t;
using ULONGLONG = std::uint64_t;
using LONGLONG = std::int64_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using USHORT = std::uint16_t;
using ULONG_PTR = std::uint64_t;
using SIZE_T = std::uint64_t;
using NTSTATUS = LONG;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using PULONG = ULONG*;
using PDWORD = DWORD*;
using HANDLE = void*;
using PHANDLE = HANDLE*;
using PSID = void*;
using NET_API_STATUS = DWORD;
// An incomplete struct per handle kind makes HINSTANCE, HKEY and SC_HANDLE types of their own, so
// the compiler rejects one passed for another. HANDLE is a plain void* and accepts them all: an
// SC_HANDLE given to CloseHandle still compiles, though it belongs to CloseServiceHandle.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
struct HKEY__;
using HKEY = HKEY__*;
using LSTATUS = LONG;
using LPCSTR = const char*;
using FARPROC = long long (*)();

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
// A cast from integer to pointer is no constant expression, hence inline const and not constexpr.
// Only some calls fail with this value (CreateToolhelp32Snapshot, FindFirstVolumeW); OpenProcess,
// OpenThread and the service calls answer null, so each result needs its own test.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
constexpr int MAX_PATH = 260;
// Does not count the terminating zero, while MAX_PATH does: szModule is therefore declared with
// one more (256 units) and szExePath with MAX_PATH as it is.
constexpr int MAX_MODULE_NAME32 = 255;

constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
constexpr DWORD TH32CS_SNAPTHREAD = 0x00000004;
constexpr DWORD TH32CS_SNAPMODULE = 0x00000008;
constexpr DWORD TH32CS_SNAPMODULE32 = 0x00000010;

constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
// Granted for more processes than PROCESS_QUERY_INFORMATION, and enough for the image name, the
// times and the exit code; ReadProcessMemory needs PROCESS_VM_READ besides.
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

constexpr DWORD TOKEN_QUERY = 0x0008;

constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
// Own-process (0x10) and shared-process (0x20) services together; drivers have other bits and stay
// out of the enumeration.
constexpr DWORD SERVICE_WIN32 = 0x00000030;
constexpr DWORD SERVICE_STATE_ALL = 0x00000003;
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_AUTO_START = 0x00000002;
// The level given to QueryServiceConfig2W decides which struct lies in the byte buffer: 1
// SERVICE_DESCRIPTIONW, 2 SERVICE_FAILURE_ACTIONSW, 3 SERVICE_DELAYED_AUTO_START_INFO. The buffer
// is passed as bytes, so the compiler cannot notice a level and a struct that do not match.
constexpr DWORD SERVICE_CONFIG_DESCRIPTION = 1;
constexpr DWORD SERVICE_CONFIG_DELAYED_AUTO_START_INFO = 3;
enum SC_ENUM_TYPE { SC_ENUM_PROCESS_INFO = 0 };

// The way through LONG matters: 0x80000002 becomes negative there and is sign-extended to
// 0xFFFFFFFF80000002, the value 64-bit Windows uses. Widened without that step it would be
// 0x0000000080000002.
inline HKEY const HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000002u)));
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;

constexpr WORD ALL_PROCESSOR_GROUPS = 0xFFFF;
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr USHORT IMAGE_FILE_MACHINE_UNKNOWN = 0;
constexpr USHORT IMAGE_FILE_MACHINE_I386 = 0x014C;
constexpr USHORT IMAGE_FILE_MACHINE_AMD64 = 0x8664;
constexpr USHORT IMAGE_FILE_MACHINE_ARM64 = 0xAA64;
// Without the terminating zero: a buffer for GetComputerNameW needs 15 + 1 = 16 units.
constexpr int MAX_COMPUTERNAME_LENGTH = 15;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_LENGTH = 24;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
// Too small a buffer has several codes, depending on the call: this one from GetTokenInformation,
// QueryServiceConfigW and the endpoint tables, ERROR_MORE_DATA from the service enumerations and
// RegGetValueW, ERROR_BUFFER_OVERFLOW from GetAdaptersAddresses. A retry loop must test for the
// code of its own call.
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MORE_DATA = 234;
// The regular end of a snapshot or volume walk: the Next call answers FALSE with this code, and
// any other code means the walk broke off early.
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_PARTIAL_COPY = 299;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_NOACCESS = 998;
constexpr DWORD ERROR_NONE_MAPPED = 1332;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr NET_API_STATUS NERR_Success = 0;
constexpr DWORD NO_ERROR = 0;

// Changes what FormatMessageW's buffer parameter means: it then takes the address of a pointer,
// cast to LPWSTR, and Windows stores there the block it allocated.
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
// Leaves placeholders such as %1 in the text as they are. Without it a system message with
// placeholders would fetch arguments the caller does not have.
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

// The information classes the library asks for; Windows knows many more.
enum SYSTEM_INFORMATION_CLASS : int { SystemProcessInformation = 5 };
enum PROCESSINFOCLASS : int { ProcessBasicInformation = 0 };
enum TOKEN_INFORMATION_CLASS { TokenUser = 1 };
enum SID_NAME_USE { SidTypeUser = 1 };
using PSID_NAME_USE = SID_NAME_USE*;

// dwSize must hold sizeof(PROCESSENTRY32W) before Process32FirstW, which otherwise fails. The
// layout follows from alignment: three DWORDs end at 12, the 8-byte heap id moves to 16, szExeFile
// starts at 44 and ends at 564, and the whole is rounded up to 568.
struct PROCESSENTRY32W {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
};

// dwSize must be set before Module32FirstW, here to 1080. modBaseAddr is an address in the process
// the snapshot was taken of: it may be handed to ReadProcessMemory but not dereferenced here.
struct MODULEENTRY32W {
    DWORD dwSize;
    DWORD th32ModuleID;
    DWORD th32ProcessID;
    DWORD GlblcntUsage;
    DWORD ProccntUsage;
    BYTE* modBaseAddr;
    DWORD modBaseSize;
    HMODULE hModule;
    WCHAR szModule[MAX_MODULE_NAME32 + 1];
    WCHAR szExePath[MAX_PATH];
};

// A thread snapshot covers the threads of the whole system whatever process id was asked for, so a
// caller after one process has to compare th32OwnerProcessID. dwSize (28) must be set first.
struct THREADENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ThreadID;
    DWORD th32OwnerProcessID;
    LONG tpBasePri;
    LONG tpDeltaPri;
    DWORD dwFlags;
};

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};

// The two names point into the same buffer as the records, behind the last of them, so they are
// valid only as long as that buffer. A record takes 48 bytes: 16 of pointers, 28 of status, 4 of
// padding.
struct ENUM_SERVICE_STATUSW {
    LPWSTR lpServiceName;
    LPWSTR lpDisplayName;
    SERVICE_STATUS ServiceStatus;
};
using LPENUM_SERVICE_STATUSW = ENUM_SERVICE_STATUSW*;

struct SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;
    DWORD dwServiceFlags;
};

// The names lie in the enumeration's own buffer, as in ENUM_SERVICE_STATUSW. The longer status
// makes a record 56 bytes (16 + 36, rounded up to 8), so the two record types cannot be walked
// with each other's stride.
struct ENUM_SERVICE_STATUS_PROCESSW {
    LPWSTR lpServiceName;
    LPWSTR lpDisplayName;
    SERVICE_STATUS_PROCESS ServiceStatusProcess;
};

// Its strings follow it in the same buffer, so sizeof (64) is not enough room for an answer.
// lpDependencies is a list: zero-terminated strings one after the other, ended by an empty one.
struct QUERY_SERVICE_CONFIGW {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    LPWSTR lpBinaryPathName;
    LPWSTR lpLoadOrderGroup;
    DWORD dwTagId;
    LPWSTR lpDependencies;
    LPWSTR lpServiceStartName;
    LPWSTR lpDisplayName;
};
using LPQUERY_SERVICE_CONFIGW = QUERY_SERVICE_CONFIGW*;

struct SERVICE_DESCRIPTIONW {
    // Null when the service has no description, although the query itself succeeded.
    LPWSTR lpDescription;
};

struct SERVICE_DELAYED_AUTO_START_INFO {
    BOOL fDelayedAutostart;
};

// dwOSVersionInfoSize must be set before the call, here to 20 + 2 * 128 = 276.
struct RTL_OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};

// dwLength must be sizeof (64) before GlobalMemoryStatusEx, which fails otherwise.
struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
};

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    // One bit per processor, so it can speak for at most 64; machines with more split them into
    // groups, which GetActiveProcessorCount with ALL_PROCESSOR_GROUPS adds up.
    ULONG_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// One 64-bit count of 100-nanosecond steps in two halves: high 1 and low 0 make 4,294,967,296
// steps, about 429.5 seconds. The struct is only 4-byte aligned, so the halves should be combined
// by shifting, not read through a 64-bit pointer.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Only the 64-bit view: the library reads no half of it.
union LARGE_INTEGER {
    LONGLONG QuadPart;
};

// Comes in a block NetWkstaGetInfo allocates, strings included: copy the names out before
// NetApiBufferFree releases it.
struct WKSTA_INFO_100 {
    DWORD wki100_platform_id;
    LPWSTR wki100_computername;
    LPWSTR wki100_langroup;
    DWORD wki100_ver_major;
    DWORD wki100_ver_minor;
};

// The IP Helper's endpoint tables: the owner-pid classes the library asks
// for, and their rows. Addresses are in network byte order; a port is in
// network byte order in the low 16 bits of its DWORD, the high 16 bits
// undefined.
constexpr ULONG AF_INET = 2;
constexpr ULONG AF_INET6 = 23;
enum TCP_TABLE_CLASS { TCP_TABLE_OWNER_PID_ALL = 5 };
enum UDP_TABLE_CLASS { UDP_TABLE_OWNER_PID = 1 };

// Port 443 (0x01BB) reads as 0xBB01 in the low half of its DWORD: mask with 0xFFFF first, then
// swap the two bytes. The state comes first here but near the end in the IPv6 row, so the two
// cannot share code by offset.
struct MIB_TCPROW_OWNER_PID {
    DWORD dwState;
    DWORD dwLocalAddr;
    DWORD dwLocalPort;
    DWORD dwRemoteAddr;
    DWORD dwRemotePort;
    DWORD dwOwningPid;
};

// 56 bytes, with nothing wider than 4-byte alignment. The scope id tells apart equal link-local
// addresses on different interfaces.
struct MIB_TCP6ROW_OWNER_PID {
    UCHAR ucLocalAddr[16];
    DWORD dwLocalScopeId;
    DWORD dwLocalPort;
    UCHAR ucRemoteAddr[16];
    DWORD dwRemoteScopeId;
    DWORD dwRemotePort;
    DWORD dwState;
    DWORD dwOwningPid;
};

struct MIB_UDPROW_OWNER_PID {
    DWORD dwLocalAddr;
    DWORD dwLocalPort;
    DWORD dwOwningPid;
};

struct MIB_UDP6ROW_OWNER_PID {
    UCHAR ucLocalAddr[16];
    DWORD dwLocalScopeId;
    DWORD dwLocalPort;
    DWORD dwOwningPid;
};

// Each table is its row count, then its rows.
struct MIB_TCPTABLE_OWNER_PID {
    // table[1] stands for as many rows as dwNumEntries says, so sizeof does not give the table's
    // size: three 24-byte rows need 4 + 3 * 24 = 76 bytes, while sizeof gives 28. The same holds
    // for the three tables below with their own row sizes.
    DWORD dwNumEntries;
    MIB_TCPROW_OWNER_PID table[1];
};
struct MIB_TCP6TABLE_OWNER_PID {
    DWORD dwNumEntries;
    MIB_TCP6ROW_OWNER_PID table[1];
};
struct MIB_UDPTABLE_OWNER_PID {
    DWORD dwNumEntries;
    MIB_UDPROW_OWNER_PID table[1];
};
struct MIB_UDP6TABLE_OWNER_PID {
    DWORD dwNumEntries;
    MIB_UDP6ROW_OWNER_PID table[1];
};

extern "C" {
// Kept per thread and overwritten by later calls, so it has to be read straight after the failure,
// before a CloseHandle or other clean-up.
DWORD GetLastError();
void SetLastError(DWORD code);

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Module32FirstW(HANDLE snapshot, MODULEENTRY32W* entry);
BOOL Module32NextW(HANDLE snapshot, MODULEENTRY32W* entry);
BOOL Thread32First(HANDLE snapshot, THREADENTRY32* entry);
BOOL Thread32Next(HANDLE snapshot, THREADENTRY32* entry);

HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// A pseudo-handle that needs no closing. Its value is -1, the same as INVALID_HANDLE_VALUE, so a
// test against that constant would mistake it for a failure.
HANDLE GetCurrentProcess();
DWORD GetPriorityClass(HANDLE process);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Creation and exit are points in time, kernel and user are durations, though all four are
// FILETIMEs. The exit time means nothing while the process still runs.
BOOL GetProcessTimes(HANDLE process, FILETIME* creationTime, FILETIME* exitTime,
                     FILETIME* kernelTime, FILETIME* userTime);
// `size` goes in as the buffer's room in characters and comes back as the length without the
// terminating zero, so it must be set again before each call.
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, PDWORD size);
BOOL ReadProcessMemory(HANDLE process, LPCVOID baseAddress, LPVOID buffer, SIZE_T size,
                       SIZE_T* bytesRead);
BOOL CloseHandle(HANDLE object);

// The failure is in the returned status (negative), not in GetLastError; RtlNtStatusToDosError
// turns it into a Windows code. The process list can grow between asking for its length and
// fetching it, so one retry with the reported length may still be too short.
NTSTATUS NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS informationClass, PVOID information,
                                  ULONG informationLength, PULONG returnLength);
NTSTATUS NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS informationClass,
                                   PVOID information, ULONG informationLength, PULONG returnLength);
ULONG RtlNtStatusToDosError(NTSTATUS status);

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token);
// For TokenUser the SID is stored in the same buffer behind the struct that points to it, so the
// buffer must outlive the lookup of the account name.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                         DWORD informationLength, PDWORD returnLength);
BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameUnits,
                       LPWSTR domainName, LPDWORD domainUnits, PSID_NAME_USE use);

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
// `resumeHandle` must be 0 on the first call and be passed on unchanged afterwards; with
// ERROR_MORE_DATA the records already delivered are valid and the next call goes on behind them.
BOOL EnumServicesStatusW(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                         LPENUM_SERVICE_STATUSW services, DWORD bufferSize, LPDWORD bytesNeeded,
                         LPDWORD servicesReturned, LPDWORD resumeHandle);
// Closes handles from OpenServiceW as well as the manager's, despite the parameter's name.
BOOL CloseServiceHandle(SC_HANDLE manager);
BOOL EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE infoLevel, DWORD serviceType,
                           DWORD serviceState, LPBYTE services, DWORD bufferSize,
                           LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD resumeHandle,
                           LPCWSTR groupName);
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                         LPDWORD bytesNeeded);
BOOL QueryServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPBYTE buffer, DWORD bufferSize,
                          LPDWORD bytesNeeded);

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
// Returns the error code itself and does not go through GetLastError. `bytes` counts bytes, not
// units: a 10-character string with its zero is 22.
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type,
                     LPVOID data, LPDWORD bytes);
NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* version);
DWORD GetActiveProcessorCount(WORD groupNumber);
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
void GetNativeSystemInfo(SYSTEM_INFO* info);
ULONGLONG GetTickCount64();
void GetSystemTimeAsFileTime(FILETIME* time);
void Sleep(DWORD milliseconds);
// Adds no reference to the module, so its result must not be given to FreeLibrary; one from
// LoadLibraryExW must.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The result has to be cast to the function's real type before it is called, and is null when the
// module does not export the name. Export names are narrow strings even where the rest of the
// interface is UTF-16.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

NET_API_STATUS NetWkstaGetInfo(LPWSTR serverName, DWORD level, LPBYTE* buffer);
NET_API_STATUS NetApiBufferFree(LPVOID buffer);

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments);

// Returns the error code itself. `size` is in bytes and is set to the room needed when the table
// does not fit; connections opened meanwhile can make that too small again, so callers have to
// loop.
DWORD GetExtendedTcpTable(PVOID table, PDWORD size, BOOL order, ULONG addressFamily,
                          TCP_TABLE_CLASS tableClass, ULONG reserved);
DWORD GetExtendedUdpTable(PVOID table, PDWORD size, BOOL order, ULONG addressFamily,
                          UDP_TABLE_CLASS tableClass, ULONG reserved);

// Answers the units copied without the terminating zero: with a bufferMax of 256 at most 255, the
// same bound loadStringChars clamps to.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

// Kernel time includes idle time. Between two readings with idle up by 60, kernel by 80 and user
// by 20, the total is 80 + 20 = 100 and the busy part 100 - 60 = 40.
BOOL GetSystemTimes(FILETIME* idleTime, FILETIME* kernelTime, FILETIME* userTime);
// Only differences mean anything, divided by the frequency: 25,000,000 counts at 10,000,000 a
// second are 2.5 seconds.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
}

// Ending a process and waiting until it has ended.
constexpr DWORD PROCESS_TERMINATE = 0x0001;
// WaitForSingleObject needs this right on the process handle; PROCESS_TERMINATE alone allows
// ending it but not waiting for the end.
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
// The same bits as INFINITE, but this is an answer of WaitForSingleObject and INFINITE an argument
// to it.
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;

extern "C" {
// Only starts the ending: it may return while the process still exists, so the end is certain only
// after a wait that gives WAIT_OBJECT_0.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
}

// Controlling a service: asking for a state and reading the state reached.
enum SC_STATUS_TYPE { SC_STATUS_PROCESS_INFO = 0 };
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
// Controls and states are both plain DWORDs with overlapping numbers (3 is
// SERVICE_CONTROL_CONTINUE and also SERVICE_STOP_PENDING), so the compiler does not notice when
// they are mixed up.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;
// Bits of dwControlsAccepted. They describe the present moment: a service in a pending state
// usually accepts neither, and may do so once it is running.
constexpr DWORD SERVICE_ACCEPT_STOP = 0x0001;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x0002;
constexpr DWORD ERROR_DEPENDENT_SERVICES_RUNNING = 1051;
constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
// The service failed with a code of its own, which is then in dwServiceSpecificExitCode and is not
// a Windows error number.
constexpr DWORD ERROR_SERVICE_SPECIFIC_ERROR = 1066;

extern "C" {
// Success means the start was begun, not that the service runs: the state is normally
// SERVICE_START_PENDING at first and has to be polled with QueryServiceStatusEx.
BOOL StartServiceW(SC_HANDLE service, DWORD argumentCount, LPCWSTR* arguments);
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, LPBYTE buffer,
                          DWORD bufferSize, LPDWORD bytesNeeded);
DWORD GetCurrentProcessId();
}

// What a process, a service or an account may lack on a real machine without
// anything having failed: a pseudo-process's image (31) or command line
// (1168), a service's description resource, a SID no one can name now.
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_TRUSTED_RELATIONSHIP_FAILURE = 1789;
constexpr DWORD ERROR_MUI_FILE_NOT_FOUND = 15100;

// Comparing names as the service manager does: ordinal, case folded over the
// whole of Unicode. Answers CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN,
// 0 on failure.
constexpr int CSTR_EQUAL = 2;
// A count of -1 means zero-terminated. Subtracting CSTR_EQUAL gives the usual negative, zero or
// positive, but the failure answer 0 must be sorted out first, or it would become -2 and read as
// "less".
extern "C" int CompareStringOrdinal(const WCHAR* string1, int count1, const WCHAR* string2,
                                    int count2, BOOL ignoreCase);

// Drives and volumes: the drive letters, the volumes and their mount paths,
// what a volume says of itself and its space, and the thread's error mode
// that keeps Windows from asking for a missing disk in a dialog.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;
constexpr DWORD SEM_FAILCRITICALERRORS = 0x0001;
constexpr DWORD SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr DWORD SEM_NOOPENFILEERRORBOX = 0x8000;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_BAD_NETPATH = 53;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_NO_SUCH_DEVICE = 433;
constexpr DWORD ERROR_UNRECOGNIZED_VOLUME = 1005;
constexpr DWORD ERROR_NO_MEDIA_IN_DRIVE = 1112;
constexpr DWORD ERROR_NOT_A_REPARSE_POINT = 4390;
// Both views share the same 8 bytes, low half first: LowPart 0 with HighPart 1 is a QuadPart of
// 4,294,967,296.
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;
extern "C" {
// Fills in one zero-terminated root after another, ended by an empty string. A result larger than
// bufferLength is the room needed, not a length written.
DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer);
UINT GetDriveTypeW(LPCWSTR rootPathName);
BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR mountPoint, LPWSTR volumeName, DWORD bufferLength);
// Fails with INVALID_HANDLE_VALUE, not null, and its handle is closed with FindVolumeClose, not
// CloseHandle.
HANDLE FindFirstVolumeW(LPWSTR volumeName, DWORD bufferLength);
BOOL FindNextVolumeW(HANDLE find, LPWSTR volumeName, DWORD bufferLength);
BOOL FindVolumeClose(HANDLE find);
BOOL GetVolumePathNamesForVolumeNameW(LPCWSTR volumeName, LPWSTR pathNames, DWORD bufferLength,
                                      PDWORD returnLength);
BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                           LPDWORD serialNumber, LPDWORD maximumComponentLength,
                           LPDWORD fileSystemFlags, LPWSTR fileSystemNameBuffer,
                           DWORD fileSystemNameSize);
// The first figure is what the caller may still use and can be below the volume's free space when
// quotas apply; the last is the free space of the whole volume.
BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes,
                         PULARGE_INTEGER totalNumberOfFreeBytes);
DWORD GetThreadErrorMode();
// Replaces the whole mode of the calling thread, so `oldMode` should be kept and put back when the
// work is done.
BOOL SetThreadErrorMode(DWORD newMode, LPDWORD oldMode);
}

// Whether a process may be acted on: its threads' break-on-termination flag
// (a critical thread's end stops Windows) and the failure actions of the
// services it hosts (one whose failure restarts the machine).
constexpr DWORD THREAD_QUERY_LIMITED_INFORMATION = 0x0800;
enum THREADINFOCLASS : int { ThreadBasicInformation = 0 };
constexpr DWORD SERVICE_ACTIVE = 0x00000001;
constexpr DWORD SERVICE_CONFIG_FAILURE_ACTIONS = 2;
enum SC_ACTION_TYPE : int {
    SC_ACTION_NONE = 0,
    SC_ACTION_RESTART = 1,
    SC_ACTION_REBOOT = 2,
    SC_ACTION_RUN_COMMAND = 3,
};
struct SC_ACTION {
    SC_ACTION_TYPE Type;
    DWORD Delay;
};
// lpsaActions points to cActions entries within the same buffer, which must outlive their use;
// Delay in each is in milliseconds.
struct SERVICE_FAILURE_ACTIONSW {
    DWORD dwResetPeriod;
    LPWSTR lpRebootMsg;
    LPWSTR lpCommand;
    DWORD cActions;
    SC_ACTION* lpsaActions;
};
extern "C" {
HANDLE OpenThread(DWORD desiredAccess, BOOL inheritHandle, DWORD threadId);
NTSTATUS NtQueryInformationThread(HANDLE thread, THREADINFOCLASS informationClass,
                                  PVOID information, ULONG informationLength, PULONG returnLength);
}

// Loading a system DLL from System32 only, and freeing it.
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
extern "C" {
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
// Function pointers taken from the module with GetProcAddress must not be called once its last
// reference is gone.
BOOL FreeLibrary(HMODULE module);
}

// Taming a process without ending it: its priority class, and holding all
// its threads at once (ntdll's process-level suspend, which also holds the
// threads started meanwhile) and letting them go again.
constexpr DWORD PROCESS_SET_INFORMATION = 0x0200;
constexpr DWORD PROCESS_SUSPEND_RESUME = 0x0800;
// These numbers are not in order of priority: NORMAL (0x20) is below IDLE (0x40), and BELOW_NORMAL
// (0x4000) is above REALTIME (0x100). Classes can be compared for equality, but ranking them needs
// a table.
constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x00000100;

extern "C" {
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
// Suspensions are counted per thread, so each successful call needs its own NtResumeProcess before
// the threads run again.
NTSTATUS NtSuspendProcess(HANDLE process);
NTSTATUS NtResumeProcess(HANDLE process);
}
// Each processor's times and the machine's memory: the per-processor
// performance answer (asked per processor group through the Ex form), the
// page-file answer, and kernel32's performance information.
extern "C" {
WORD GetActiveProcessorGroupCount();
NTSTATUS NtQuerySystemInformationEx(SYSTEM_INFORMATION_CLASS informationClass, PVOID input,
                                    ULONG inputLength, PVOID information, ULONG informationLength,
                                    PULONG returnLength);
}

// The totals from CommitTotal to KernelNonpaged are in pages: 2,000,000 pages of 4096 bytes are
// 8,192,000,000 bytes, which needs 64-bit arithmetic. `cb` is sizeof, 104 with padding.
struct PERFORMANCE_INFORMATION {
    DWORD cb;
    SIZE_T CommitTotal;
    SIZE_T CommitLimit;
    SIZE_T CommitPeak;
    SIZE_T PhysicalTotal;
    SIZE_T PhysicalAvailable;
    SIZE_T SystemCache;
    SIZE_T KernelTotal;
    SIZE_T KernelPaged;
    SIZE_T KernelNonpaged;
    SIZE_T PageSize;
    DWORD HandleCount;
    DWORD ProcessCount;
    DWORD ThreadCount;
};

extern "C" BOOL K32GetPerformanceInfo(PERFORMANCE_INFORMATION* information, DWORD size);
// The interfaces with their 64-bit counters (GetIfTable2, a table Windows
// allocates and FreeMibTable frees) and the adapters with their addresses
// (GetAdaptersAddresses, records chained through pointers into the caller's
// block). Layouts of 64-bit Windows; the library reads only the fields named
// here, and copies each record out of the block before it reads it.
constexpr ULONG AF_UNSPEC = 0;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr ULONG GAA_FLAG_SKIP_ANYCAST = 0x0002;
constexpr ULONG GAA_FLAG_SKIP_MULTICAST = 0x0004;
constexpr ULONG GAA_FLAG_SKIP_DNS_SERVER = 0x0008;
constexpr ULONG GAA_FLAG_INCLUDE_PREFIX = 0x0010;
constexpr ULONG GAA_FLAG_SKIP_FRIENDLY_NAME = 0x0020;
constexpr ULONG GAA_FLAG_INCLUDE_WINS_INFO = 0x0040;
// Without this flag FirstGatewayAddress stays null, which then does not mean that the adapter has
// no gateway.
constexpr ULONG GAA_FLAG_INCLUDE_GATEWAYS = 0x0080;
constexpr ULONG IP_ADAPTER_DHCP_ENABLED = 0x0004;
constexpr int IF_MAX_STRING_SIZE = 256;
constexpr int IF_MAX_PHYS_ADDRESS_LENGTH = 32;
constexpr int MAX_ADAPTER_ADDRESS_LENGTH = 8;
using ULONG64 = std::uint64_t;
using BOOLEAN = unsigned char;
using INT = int;

union NET_LUID_LH {
    ULONG64 Value;
};
using NET_LUID = NET_LUID_LH;

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

// Every field must stay, read or not, because the offsets and the stride of 1352 bytes depend on
// all of them. The one-byte flags end at 1153, so OperStatus moves to 1156; the link speeds begin
// at 1192.
struct MIB_IF_ROW2 {
    NET_LUID InterfaceLuid;
    ULONG InterfaceIndex;
    GUID InterfaceGuid;
    WCHAR Alias[IF_MAX_STRING_SIZE + 1];
    WCHAR Description[IF_MAX_STRING_SIZE + 1];
    ULONG PhysicalAddressLength;
    UCHAR PhysicalAddress[IF_MAX_PHYS_ADDRESS_LENGTH];
    UCHAR PermanentPhysicalAddress[IF_MAX_PHYS_ADDRESS_LENGTH];
    ULONG Mtu;
    ULONG Type;  // IANA ifType: 6 Ethernet, 24 loopback, 71 IEEE 802.11, ...
    ULONG TunnelType;
    ULONG MediaType;
    ULONG PhysicalMediumType;
    ULONG AccessType;
    ULONG DirectionType;
    struct {
        BOOLEAN HardwareInterface : 1;
        BOOLEAN FilterInterface : 1;
        BOOLEAN ConnectorPresent : 1;
        BOOLEAN NotAuthenticated : 1;
        BOOLEAN NotMediaConnected : 1;
        BOOLEAN Paused : 1;
        BOOLEAN LowPower : 1;
        BOOLEAN EndPointInterface : 1;
    } InterfaceAndOperStatusFlags;
    ULONG OperStatus;  // 1 up ... 7 lower layer down
    ULONG AdminStatus;
    ULONG MediaConnectState;
    GUID NetworkGuid;
    ULONG ConnectionType;
    ULONG64 TransmitLinkSpeed;  // bits a second; all ones: not known
    ULONG64 ReceiveLinkSpeed;
    ULONG64 InOctets;
    ULONG64 InUcastPkts;
    ULONG64 InNUcastPkts;
    ULONG64 InDiscards;
    ULONG64 InErrors;
    ULONG64 InUnknownProtos;
    ULONG64 InUcastOctets;
    ULONG64 InMulticastOctets;
    ULONG64 InBroadcastOctets;
    ULONG64 OutOctets;
    ULONG64 OutUcastPkts;
    ULONG64 OutNUcastPkts;
    ULONG64 OutDiscards;
    ULONG64 OutErrors;
    ULONG64 OutUcastOctets;
    ULONG64 OutMulticastOctets;
    ULONG64 OutBroadcastOctets;
    ULONG64 OutQLen;
};

// The rows need 8-byte alignment, so the first is at offset 8, not 4 as in the owner-pid tables;
// the third is at 8 + 2 * 1352 = 2712.
struct MIB_IF_TABLE2 {
    ULONG NumEntries;
    MIB_IF_ROW2 Table[1];
};
using PMIB_IF_TABLE2 = MIB_IF_TABLE2*;

struct SOCKADDR;
struct SOCKET_ADDRESS {
    // SOCKADDR is never defined, so it cannot be dereferenced: read the family first, then copy as
    // many bytes as that family has, within iSockaddrLength.
    SOCKADDR* lpSockaddr;  // family first: AF_INET (16 bytes) or AF_INET6 (28)
    INT iSockaddrLength;
};

struct IP_ADAPTER_UNICAST_ADDRESS_LH {
    ULONG Length;
    DWORD Flags;
    IP_ADAPTER_UNICAST_ADDRESS_LH* Next;
    SOCKET_ADDRESS Address;
    ULONG PrefixOrigin;
    ULONG SuffixOrigin;
    ULONG DadState;
    ULONG ValidLifetime;
    ULONG PreferredLifetime;
    ULONG LeaseLifetime;
    // At offset 56, behind all the older fields; Length tells whether the record at hand reaches
    // this far.
    std::uint8_t OnLinkPrefixLength;
};

// Each record starts with its length (and 4 bytes more), 8 bytes aligned.
// The gateway and DNS server records: that, a link and an address.
struct IP_ADAPTER_GATEWAY_ADDRESS_LH {
    ULONG Length;
    DWORD Reserved;
    IP_ADAPTER_GATEWAY_ADDRESS_LH* Next;
    SOCKET_ADDRESS Address;
};
struct IP_ADAPTER_DNS_SERVER_ADDRESS_XP {
    ULONG Length;
    DWORD Reserved;
    IP_ADAPTER_DNS_SERVER_ADDRESS_XP* Next;
    SOCKET_ADDRESS Address;
};

// 448 bytes when complete. A field may be read only if it ends within Length, and the next record
// is found through Next, not by adding sizeof.
struct IP_ADAPTER_ADDRESSES_LH {
    ULONG Length;  // of this record: older Windows give shorter ones
    ULONG IfIndex;
    IP_ADAPTER_ADDRESSES_LH* Next;
    char* AdapterName;
    IP_ADAPTER_UNICAST_ADDRESS_LH* FirstUnicastAddress;
    void* FirstAnycastAddress;
    void* FirstMulticastAddress;
    IP_ADAPTER_DNS_SERVER_ADDRESS_XP* FirstDnsServerAddress;
    WCHAR* DnsSuffix;
    WCHAR* Description;
    WCHAR* FriendlyName;
    BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
    // How many bytes of PhysicalAddress count: 6 for Ethernet, 0 for an adapter without one such
    // as the loopback.
    ULONG PhysicalAddressLength;
    ULONG Flags;
    ULONG Mtu;
    ULONG IfType;
    ULONG OperStatus;
    // Separate from IfIndex: either is 0 when the adapter does not run that protocol, so a match
    // by index has to consider both.
    ULONG Ipv6IfIndex;
    ULONG ZoneIndices[16];
    void* FirstPrefix;
    ULONG64 TransmitLinkSpeed;
    ULONG64 ReceiveLinkSpeed;
    void* FirstWinsServerAddress;
    IP_ADAPTER_GATEWAY_ADDRESS_LH* FirstGatewayAddress;
    ULONG Ipv4Metric;
    ULONG Ipv6Metric;
    NET_LUID Luid;
    SOCKET_ADDRESS Dhcpv4Server;
    ULONG CompartmentId;
    GUID NetworkGuid;
    ULONG ConnectionType;
    ULONG TunnelType;
    SOCKET_ADDRESS Dhcpv6Server;
    BYTE Dhcpv6ClientDuid[130];
    ULONG Dhcpv6ClientDuidLength;
    ULONG Dhcpv6Iaid;
    void* FirstDnsSuffix;
};
using IP_ADAPTER_ADDRESSES = IP_ADAPTER_ADDRESSES_LH;
using PIP_ADAPTER_ADDRESSES = IP_ADAPTER_ADDRESSES*;

extern "C" {
DWORD GetIfTable2(PMIB_IF_TABLE2* table);
void FreeMibTable(PVOID memory);
// `size` is the block's size in bytes going in and, with ERROR_BUFFER_OVERFLOW, the size needed
// coming out. The pointers in the records lead into the caller's block, so it must not be moved or
// freed while they are followed.
ULONG GetAdaptersAddresses(ULONG family, ULONG flags, PVOID reserved,
                           PIP_ADAPTER_ADDRESSES addresses, PULONG size);
}
