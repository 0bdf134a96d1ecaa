// First cut: every call fails. Grown into the scriptable fake machine.
#include "platform/native_windows.h"

namespace {
// One value per thread, as on Windows, so a call on one thread cannot disturb the error another is
// about to read.
thread_local DWORD lastError = 0;
}

extern "C" {
DWORD GetLastError() { return lastError; }
// None of the stubs below calls this, so a failing one leaves the earlier error in place.
void SetLastError(DWORD code) { lastError = code; }
// Failure is INVALID_HANDLE_VALUE here, but null for OpenProcess and OpenSCManagerW.
HANDLE CreateToolhelp32Snapshot(DWORD, DWORD) { return INVALID_HANDLE_VALUE; }
BOOL Process32FirstW(HANDLE, PROCESSENTRY32W*) { return FALSE; }
BOOL Process32NextW(HANDLE, PROCESSENTRY32W*) { return FALSE; }
BOOL Module32FirstW(HANDLE, MODULEENTRY32W*) { return FALSE; }
BOOL Module32NextW(HANDLE, MODULEENTRY32W*) { return FALSE; }
BOOL Thread32First(HANDLE, THREADENTRY32*) { return FALSE; }
BOOL Thread32Next(HANDLE, THREADENTRY32*) { return FALSE; }
HANDLE OpenProcess(DWORD, BOOL, DWORD) { return nullptr; }
DWORD GetPriorityClass(HANDLE) { return 0; }
BOOL CloseHandle(HANDLE) { return TRUE; }
SC_HANDLE OpenSCManagerW(LPCWSTR, LPCWSTR, DWORD) { return nullptr; }
BOOL EnumServicesStatusW(SC_HANDLE, DWORD, DWORD, LPENUM_SERVICE_STATUSW, DWORD, LPDWORD, LPDWORD,
                         LPDWORD) { return FALSE; }
BOOL CloseServiceHandle(SC_HANDLE) { return TRUE; }
// This call reports through its result, where any value but 0 is a failure; the caller's buffer
// pointer is not written.
NET_API_STATUS NetWkstaGetInfo(LPWSTR, DWORD, LPBYTE*) { return 1; }
NET_API_STATUS NetApiBufferFree(LPVOID) { return 0; }
DWORD FormatMessageW(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, va_list*) { return 0; }
}
