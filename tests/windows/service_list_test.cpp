// $getservicelist of the real LUDRA.dll against the real service manager:
// the rows must be the Win32 services the test enumerates itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "tests/shared/text_conversion.h"
#include "tests/windows/dll_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;
using testing::toUtf32;

// Every Win32 service the service manager reports, as the list rows for them
// would be, gathered with as many calls as the manager needs.
std::vector<std::vector<Cell>> win32ServicesNow() {
    std::vector<std::vector<Cell>> rows;
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (manager == nullptr) return rows;
    std::vector<unsigned char> buffer(256 * 1024);
    DWORD resume = 0;
    for (;;) {
        DWORD needed = 0;
        DWORD returned = 0;
        const BOOL done =
            EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data()),
                                DWORD(buffer.size()), &needed, &returned, &resume);
        const DWORD error = GetLastError();
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            rows.push_back(
                {Cell{toUtf32(entries[i].lpDisplayName).substr(0, 255)},
                 Cell{toUtf32(entries[i].lpServiceName).substr(0, 255)},
                 Cell{static_cast<std::int32_t>(entries[i].ServiceStatus.dwCurrentState)}});
        }
        if (done || error != ERROR_MORE_DATA) break;
        if (needed > buffer.size()) buffer.resize(needed);
    }
    CloseServiceHandle(manager);
    return rows;
}

// One line a row, "display name | name | state", for readable failures.
std::string printRows(const std::vector<std::vector<Cell>>& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            out += (i == 0 ? "" : " | ") + refhost::printCell(row[i]);
        }
        out += '\n';
    }
    return out;
}

class WindowsServiceListTest : public testing::LudraDllTest {
protected:
    refhost::ListSnapshot listServices() {
        const HostValue list =
            host.makeList({{{kTypeCharacter, 5, U"Old"}}, {{Cell{std::u32string(U"x")}}}});
        const refhost::CallResult listed = host.call(1003, {list});
        EXPECT_EQ(listed, (refhost::CallResult{1, Cell{std::int32_t{0}}, true}))
            << describe(listed);
        return host.readListOf(list);
    }
};

TEST_F(WindowsServiceListTest, HasTheThreeColumnsAndOneRowPerWin32Service) {
    // Services change state (and, while Wine starts up, order) between two
    // enumerations: retry until the library's list falls between two
    // identical ones of the test's own.
    refhost::ListSnapshot list;
    std::vector<std::vector<Cell>> before;
    for (int attempt = 0; attempt < 30; ++attempt) {
        before = win32ServicesNow();
        list = listServices();
        if (before == win32ServicesNow()) break;
        Sleep(200);
    }
    ASSERT_FALSE(before.empty()) << "the service manager lists no Win32 service";
    const std::vector<refhost::ColumnInfo> columns = {{kTypeCharacter, 255, U"Display Name"},
                                                      {kTypeCharacter, 255, U"Name"},
                                                      {kTypeInteger, 0, U"Status"}};
    EXPECT_EQ(list.columns, columns);
    EXPECT_EQ(printRows(list.rows), printRows(before));
    EXPECT_TRUE(host.errorReports().empty());
}

}  // namespace
}  // namespace ludra
