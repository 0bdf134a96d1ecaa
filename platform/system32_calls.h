// The calls of the System32 DLLs (system32_dlls.h), as the library makes
// them: win::GetExtendedTcpTable(...) takes the arguments and answers as
// ::GetExtendedTcpTable does, its address bound at each call. Each of these
// calls answers a Win32 error code, so a call that cannot be bound answers
// the binding's error as its own, as if the call had failed with it; a call
// that answers nothing (one that frees what another call of its DLL gave)
// does nothing when it cannot be bound.
//
// A new call is one line: LUDRA_SYSTEM32_CALL(dll, name), for a function
// declared (by the system headers on Windows, by native_windows.h natively)
// that answers a DWORD error code.
#pragma once

#include "platform/system32_dlls.h"
#include "platform/win_api.h"

namespace ludra::win {

template <typename Declared>
class System32Call;

// A call with the parameters `Declared` gives it.
template <typename... Params>
class System32Call<DWORD (*)(Params...)> {
public:
    constexpr System32Call(System32Dll dll, const char* name) : dll_(dll), name_(name) {}

    DWORD operator()(Params... params) const {
        const FARPROC found = system32Function(dll_, name_);
        if (found == nullptr) return GetLastError();
        using Function = DWORD (*)(Params...);
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found))(params...);
    }

private:
    System32Dll dll_;
    const char* name_;
};

// A call that answers nothing.
template <typename... Params>
class System32Call<void (*)(Params...)> {
public:
    constexpr System32Call(System32Dll dll, const char* name) : dll_(dll), name_(name) {}

    void operator()(Params... params) const {
        const FARPROC found = system32Function(dll_, name_);
        if (found == nullptr) return;
        using Function = void (*)(Params...);
        reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found))(params...);
    }

private:
    System32Dll dll_;
    const char* name_;
};

// decltype names the declaration without taking its address, so the
// Windows build imports nothing of it.
#define LUDRA_SYSTEM32_CALL(dll, name) \
    inline constexpr System32Call<decltype(&::name)> name{System32Dll::dll, #name};

LUDRA_SYSTEM32_CALL(IpHelper, GetExtendedTcpTable)
LUDRA_SYSTEM32_CALL(IpHelper, GetExtendedUdpTable)
LUDRA_SYSTEM32_CALL(NetworkManagement, NetWkstaGetInfo)
LUDRA_SYSTEM32_CALL(NetworkManagement, NetApiBufferFree)
LUDRA_SYSTEM32_CALL(IpHelper, GetIfTable2)
LUDRA_SYSTEM32_CALL(IpHelper, FreeMibTable)
LUDRA_SYSTEM32_CALL(IpHelper, GetAdaptersAddresses)

#undef LUDRA_SYSTEM32_CALL

}  // namespace ludra::win
