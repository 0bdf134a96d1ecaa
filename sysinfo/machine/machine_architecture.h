// The processor architecture of the machine, not of the calling process.
#pragma once

namespace ludra {

// "x64", "ARM64" or "x86"; null when Windows names another one. Windows 10
// from version 1511 on says it through IsWow64Process2, which tells an ARM64
// machine from the x64 emulation a 64-bit x64 process runs in there; before
// that (no such call), or when it fails, GetNativeSystemInfo says it, which
// cannot fail; so nothing is ever reported.
const char16_t* machineArchitecture();

}  // namespace ludra
