// A DLL planted beside a host's program under the name of a system DLL
// (built as iphlpapi.dll and as netapi32.dll): as soon as any process loads
// it, its DllMain leaves a file named "<its name>.ran" beside it. It offers
// the calls the library would take from the real DLL, each answering as if
// nothing were there, so that a library that imports them loads with it.
#include <windows.h>

#include <string>

namespace {

void leaveMark(HINSTANCE self) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return;
    const std::wstring mark = std::wstring(path, length) + L".ran";
    const HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) leaveMark(instance);
    return TRUE;
}

__declspec(dllexport) DWORD WINAPI
    GetExtendedTcpTable(void*, DWORD* size, BOOL, ULONG, int, ULONG) {
    if (size != nullptr) *size = 4;
    return ERROR_NOT_SUPPORTED;
}
__declspec(dllexport) DWORD WINAPI
    GetExtendedUdpTable(void*, DWORD* size, BOOL, ULONG, int, ULONG) {
    if (size != nullptr) *size = 4;
    return ERROR_NOT_SUPPORTED;
}
__declspec(dllexport) DWORD WINAPI NetWkstaGetInfo(wchar_t*, DWORD, BYTE**) {
    return ERROR_NOT_SUPPORTED;
}
__declspec(dllexport) DWORD WINAPI NetApiBufferFree(void*) {
    return 0;
}

}  // extern "C"
