// Fake LoadLibraryExW and FreeLibrary over the System32 DLLs the library
// loads itself, and their functions for GetProcAddress
// (fake_library_loading.h).
#include "fakewin/machine/fake_library_loading.h"

#include <cstdint>
#include <cstring>

#include "fakewin/fake_machine.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

struct FakeDll {
    const char16_t* name;  // lower case
    HMODULE module;
};

// The order matters: procAddressInLoaded refers to these entries by index, 0 for iphlpapi.dll and
// 1 for netapi32.dll.
const FakeDll kDlls[] = {
    {u"iphlpapi.dll", reinterpret_cast<HMODULE>(std::uintptr_t{0x7FF90000})},
    {u"netapi32.dll", reinterpret_cast<HMODULE>(std::uintptr_t{0x7FFA0000})},
};

struct FakeExport {
    HMODULE module;
    const char* name;
    FARPROC address;
};

template <typename Function>
FARPROC addressOf(Function* function) {
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types. The caller must cast back to the real signature before calling.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// Folds only A to Z and leaves other characters as they are. The name must be null-terminated.
std::u16string lowerCase(LPCWSTR name) {
    std::u16string lower;
    for (; *name != 0; ++name) {
        const char16_t unit = *name;
        lower.push_back(unit >= u'A' && unit <= u'Z' ? char16_t(unit - u'A' + u'a') : unit);
    }
    return lower;
}

LibraryLoading loading;

}  // namespace

LibraryLoading& libraryLoading() {
    return loading;
}

void resetLibraryLoading() {
    // Clears the logs and the missing list only. Module handles are constants in kDlls, so those
    // the library still holds keep working after a reset.
    loading = LibraryLoading{};
}

FARPROC procAddressInLoaded(HMODULE module, const char* name) {
    const FakeExport exports[] = {
        {kDlls[0].module, "GetExtendedTcpTable", addressOf(&GetExtendedTcpTable)},
        {kDlls[0].module, "GetExtendedUdpTable", addressOf(&GetExtendedUdpTable)},
        {kDlls[1].module, "NetWkstaGetInfo", addressOf(&NetWkstaGetInfo)},
        {kDlls[1].module, "NetApiBufferFree", addressOf(&NetApiBufferFree)},
        {kDlls[0].module, "GetIfTable2", addressOf(&GetIfTable2)},
        {kDlls[0].module, "FreeMibTable", addressOf(&FreeMibTable)},
        {kDlls[0].module, "GetAdaptersAddresses", addressOf(&GetAdaptersAddresses)},
    };
    // Module and name must both match, and the name is case-sensitive: NetWkstaGetInfo asked of
    // the iphlpapi.dll handle gives null.
    for (const FakeExport& entry : exports) {
        if (entry.module == module && std::strcmp(entry.name, name) == 0) return entry.address;
    }
    return nullptr;
}

}  // namespace fakewin

extern "C" {

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::failingOnNoMemory(HMODULE{nullptr}, [&]() -> HMODULE {
        const std::u16string name = fakewin::lowerCase(fileName);
        // Logged before the lookup, so failed loads appear too, with the name already in lower
        // case. The flags are recorded but don't affect the result.
        fakewin::logCall(fakewin::loading.loads, fakewin::LibraryLoad{name, flags});
        // Checked before kDlls so that a test can hide a DLL that is otherwise known. Entries are
        // compared with the lowered name, so one containing capitals never matches.
        for (const std::u16string& missing : fakewin::loading.missing) {
            if (missing == name) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return nullptr;
            }
        }
        for (const fakewin::FakeDll& dll : fakewin::kDlls) {
            // The whole string must match, so a name with a path in front is not found. Repeated
            // loads return the same handle, with no reference count.
            if (name == dll.name) return dll.module;
        }
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    });
}

BOOL FreeLibrary(HMODULE module) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    // Freeing only adds to the log: the handle stays usable, and a later load returns the same
    // one.
    fakewin::logCall(fakewin::loading.frees, module);
    return TRUE;
}

}  // extern "C"
