// LUDRA.dll as a host finds it on disk: one undecorated export, and imports
// from Windows' KnownDLLs only, so that it loads on a machine without mingw's
// runtime DLLs and nothing of that name beside the host's program is loaded
// with it; the other system DLLs it calls are bound from System32 at run time.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/windows/ludra_dll.h"
#include "tests/windows/pe_image.h"

namespace ludra::testing {
namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The DLLs LUDRA.dll imports: Windows' KnownDLLs (and the API sets that
// resolve into them), which Windows maps from System32 whatever the folder
// of the host's program holds.
bool isKnownDll(const std::string& name) {
    static const char* const kKnownDlls[] = {
        "kernel32.dll", "advapi32.dll", "user32.dll", "msvcrt.dll", "ntdll.dll",
    };
    const std::string lower = lowerCase(name);
    if (lower.starts_with("api-ms-win-")) return true;
    return std::find(std::begin(kKnownDlls), std::end(kKnownDlls), lower) != std::end(kKnownDlls);
}

// The system DLLs it calls that are no KnownDLLs: never imported (Windows
// would look for them beside the host's program first), but loaded from
// System32 by the library itself (platform/system32_dlls.h).
const char* const kBoundFromSystem32[] = {"iphlpapi.dll", "netapi32.dll"};

class DllImage : public ::testing::Test {
protected:
    void SetUp() override {
        image = readPeImage(ludraDllPath());
        ASSERT_TRUE(image.has_value()) << "no readable PE image at " << ludraDllPath().string();
    }

    std::optional<PeImage> image;
};

TEST_F(DllImage, IsA64BitDllNamedLudra) {
    EXPECT_TRUE(image->is64BitDll);
    EXPECT_EQ(lowerCase(image->exportedModuleName), "ludra.dll");
}

TEST_F(DllImage, ExportsOnlyLudraProcUndecorated) {
    EXPECT_EQ(image->exportedFunctions, 1u);
    EXPECT_EQ(image->exportNames, std::vector<std::string>{"LudraProc"});
}

TEST_F(DllImage, ImportsOnlyKnownDlls) {
    EXPECT_FALSE(image->importedDlls.empty());
    for (const std::string& dll : image->importedDlls) {
        EXPECT_TRUE(isKnownDll(dll)) << "LUDRA.dll imports " << dll;
    }
}

TEST_F(DllImage, TheOtherSystemDllsAreBoundFromSystem32AtRunTime) {
    for (const char* dll : kBoundFromSystem32) {
        EXPECT_FALSE(isKnownDll(dll)) << dll;
        for (const std::string& imported : image->importedDlls) {
            EXPECT_NE(lowerCase(imported), dll) << "imported, not bound from System32";
        }
    }
    // They load where the library asks for them.
    for (const char* dll : kBoundFromSystem32) {
        const std::wstring name(dll, dll + std::strlen(dll));
        const HMODULE module = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        EXPECT_NE(module, nullptr) << dll << ": " << GetLastError();
        if (module != nullptr) FreeLibrary(module);
    }
}

// The runtime DLLs a dynamically linked mingw build would pull in.
TEST(DllImageAllowList, RefusesMingwRuntimeDlls) {
    for (const char* dll : {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}) {
        EXPECT_FALSE(isKnownDll(dll)) << dll;
    }
    EXPECT_TRUE(isKnownDll("KERNEL32.dll"));
}

TEST(DllLoading, LoadsAndResolvesLudraProc) {
    EXPECT_NE(ludraProc(), nullptr)
        << "LoadLibraryW or GetProcAddress failed for " << ludraDllPath().string();
}

}  // namespace
}  // namespace ludra::testing
