// The control of the planting test: a program that imports iphlpapi.dll and
// netapi32.dll as any program may, run from the folder the DLLs are planted
// in. That Windows (or Wine told to search as Windows does) loads the
// planted ones for it shows the planting works, so that the library loading
// none of them shows something.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <lm.h>

#include <cstdio>

int main() {
    DWORD size = 0;
    const DWORD tcp =
        GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    LPBYTE info = nullptr;
    const NET_API_STATUS workstation = NetWkstaGetInfo(nullptr, 100, &info);
    if (workstation == NERR_Success) NetApiBufferFree(info);
    std::printf("tcp=%lu workstation=%lu\n", static_cast<unsigned long>(tcp),
                static_cast<unsigned long>(workstation));
    return 0;
}
