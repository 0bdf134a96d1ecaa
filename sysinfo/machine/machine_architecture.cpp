/*
 * Names the machine's processor in two tries: IsWow64Process2 first, then GetNativeSystemInfo when
 * that call is absent, fails or gives a value with no name here. Each call has its own set of
 * constants, so each has its own table to the same three names.
 */
#include "sysinfo/machine/machine_architecture.h"

#include "platform/win_api.h"

namespace ludra {
namespace {

const char16_t* fromImageMachine(USHORT machine) {
    switch (machine) {
        case IMAGE_FILE_MACHINE_AMD64: return u"x64";
        case IMAGE_FILE_MACHINE_ARM64: return u"ARM64";
        case IMAGE_FILE_MACHINE_I386: return u"x86";
        default: return nullptr;
    }
}

const char16_t* fromProcessorArchitecture(WORD architecture) {
    switch (architecture) {
        case PROCESSOR_ARCHITECTURE_AMD64: return u"x64";
        case PROCESSOR_ARCHITECTURE_ARM64: return u"ARM64";
        case PROCESSOR_ARCHITECTURE_INTEL: return u"x86";
        default: return nullptr;
    }
}

win::IsWow64Process2Function isWow64Process2() {
    const HMODULE kernel = GetModuleHandleW(win::wide(u"kernel32.dll"));
    if (kernel == nullptr) return nullptr;
    // Looked up at run time because a Windows without this export could not load a module that
    // imports it; null makes machineArchitecture go straight to its fallback.
    const FARPROC found = GetProcAddress(kernel, "IsWow64Process2");
    // Through the one function type every function type converts to and back.
    return reinterpret_cast<win::IsWow64Process2Function>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

const char16_t* machineArchitecture() {
    if (const win::IsWow64Process2Function query = isWow64Process2()) {
        USHORT processMachine = IMAGE_FILE_MACHINE_UNKNOWN;
        USHORT nativeMachine = IMAGE_FILE_MACHINE_UNKNOWN;
        if (query(GetCurrentProcess(), &processMachine, &nativeMachine)) {
            if (const char16_t* name = fromImageMachine(nativeMachine)) return name;
        }
    }
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    return fromProcessorArchitecture(info.wProcessorArchitecture);
}

}  // namespace ludra
