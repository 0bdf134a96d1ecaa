// $getosversion, $dectohex and $hextodec of the real LUDRA.dll.
#include <windows.h>
#include <lm.h>

#include <gtest/gtest.h>

#include <string>

#include "bridge/messages.h"
#include "tests/windows/dll_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;

// "major.minor" as NetWkstaGetInfo gives it to this process, or "" when it
// fails. Reached through netapi32.dll at run time, so the test executable
// links against no more than kernel32.
std::string workstationVersion() {
    using GetInfo = NET_API_STATUS(WINAPI*)(LPWSTR, DWORD, LPBYTE*);
    using BufferFree = NET_API_STATUS(WINAPI*)(LPVOID);
    const HMODULE netapi = LoadLibraryW(L"netapi32.dll");
    if (netapi == nullptr) return "";
    const auto getInfo = reinterpret_cast<GetInfo>(
        reinterpret_cast<void (*)()>(GetProcAddress(netapi, "NetWkstaGetInfo")));
    const auto bufferFree = reinterpret_cast<BufferFree>(
        reinterpret_cast<void (*)()>(GetProcAddress(netapi, "NetApiBufferFree")));
    std::string version;
    LPBYTE buffer = nullptr;
    // Both exports must resolve before the query runs, so a buffer is never obtained without the
    // means to release it. The null server name asks about the local machine, and level 100 makes
    // the result a WKSTA_INFO_100.
    if (getInfo != nullptr && bufferFree != nullptr &&
        getInfo(nullptr, 100, &buffer) == NERR_Success && buffer != nullptr) {
        const auto* info = reinterpret_cast<const WKSTA_INFO_100*>(buffer);
        version = std::to_string(static_cast<std::int32_t>(info->wki100_ver_major)) + "." +
                  std::to_string(static_cast<std::int32_t>(info->wki100_ver_minor));
        // The numbers are already copied into the string, and this call must come before
        // FreeLibrary, because bufferFree points into that module.
        bufferFree(buffer);
    }
    FreeLibrary(netapi);
    return version;
}

class WindowsNumberVersionTest : public testing::LudraDllTest {
protected:
    // A reply other than 1 fails the test without stopping it, so the result is still returned and
    // compared.
    Cell call(std::int32_t id, const std::vector<HostValue>& params) {
        const refhost::CallResult called = host.call(id, params);
        EXPECT_EQ(called.reply, 1);
        return called.result;
    }
};

TEST_F(WindowsNumberVersionTest, OsVersionIsWhatTheWorkstationServiceReports) {
    const std::string expected = workstationVersion();
    ASSERT_FALSE(expected.empty()) << "NetWkstaGetInfo failed for the test itself";
    EXPECT_EQ(call(1004, {}), refhost::textCell(expected));
    // One unexpected parameter gives empty text, still with reply 1.
    EXPECT_EQ(call(1004, {host.makeInteger(1)}), refhost::textCell(""));
}

TEST_F(WindowsNumberVersionTest, DecToHexAndHexToDecConvert) {
    EXPECT_EQ(call(1000, {host.makeInteger(255)}), refhost::textCell("ff"));
    // Written as a subtraction because 2147483648 does not fit an int. The expected text has
    // sixteen digits: the negative value is sign-extended to 64 bits.
    EXPECT_EQ(call(1000, {host.makeInteger(-2147483647 - 1)}),
              refhost::textCell("ffffffff80000000"));
    // Leading spaces and the 0x prefix are skipped: 1 * 16 + 10 = 26.
    EXPECT_EQ(call(1001, {host.makeText("  0x1A")}), Cell{std::int32_t{26}});
    EXPECT_EQ(call(1001, {host.makeText("ffffffff")}), Cell{std::int32_t{-1}});
    // This is 2^32, one past 32 bits: the result is all ones, -1, where plain wrapping would give
    // 0.
    EXPECT_EQ(call(1001, {host.makeText("100000000")}), Cell{std::int32_t{-1}});
    EXPECT_EQ(call(1001, {host.makeText("-10")}), Cell{std::int32_t{-16}});
}

}  // namespace
}  // namespace ludra
