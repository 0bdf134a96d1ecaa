// LUDRA.dll as a host finds it on disk: one undecorated export, and imports
// from Windows itself only, so that it loads on a machine without mingw's
// runtime DLLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

bool isWindowsSystemDll(const std::string& name) {
    static const char* const kSystemDlls[] = {
        "kernel32.dll", "advapi32.dll", "netapi32.dll", "user32.dll",
        "msvcrt.dll",   "ntdll.dll",    "iphlpapi.dll",
    };
    const std::string lower = lowerCase(name);
    if (lower.starts_with("api-ms-win-")) return true;
    return std::find(std::begin(kSystemDlls), std::end(kSystemDlls), lower) !=
           std::end(kSystemDlls);
}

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

TEST_F(DllImage, ImportsOnlyWindowsSystemDlls) {
    EXPECT_FALSE(image->importedDlls.empty());
    for (const std::string& dll : image->importedDlls) {
        EXPECT_TRUE(isWindowsSystemDll(dll)) << "LUDRA.dll imports " << dll;
    }
}

// The runtime DLLs a dynamically linked mingw build would pull in.
TEST(DllImageAllowList, RefusesMingwRuntimeDlls) {
    for (const char* dll : {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}) {
        EXPECT_FALSE(isWindowsSystemDll(dll)) << dll;
    }
    EXPECT_TRUE(isWindowsSystemDll("KERNEL32.dll"));
}

TEST(DllLoading, LoadsAndResolvesLudraProc) {
    EXPECT_NE(ludraProc(), nullptr)
        << "LoadLibraryW or GetProcAddress failed for " << ludraDllPath().string();
}

}  // namespace
}  // namespace ludra::testing
