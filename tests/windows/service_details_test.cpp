// $getservicedetails of the real LUDRA.dll against the real service manager:
// the process, start mode and type of every service as wmic gives them, and
// a service the test installs reading back exactly as it was set up.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/host_records.h"
#include "tests/shared/text_conversion.h"
#include "tests/windows/dll_fixture.h"
#include "tests/windows/wmic_table.h"

namespace ludra {
namespace {

using refhost::Cell;
using refhost::ListSnapshot;

constexpr std::int32_t kGetServiceDetails = 1006;

std::string utf8(const Cell& cell) {
    return refhost::printCell(cell);
}

// WMI's words for a start type and for a service type (the interactive flag,
// 0x100, is a column of its own there).
std::u16string startModeWord(std::int32_t startType) {
    switch (startType) {
        case 0: return u"Boot";
        case 1: return u"System";
        case 2: return u"Auto";
        case 3: return u"Manual";
        case 4: return u"Disabled";
        default: return u"?";
    }
}
std::u16string serviceTypeWord(std::int32_t serviceType) {
    switch (serviceType & 0xFF) {
        case 0x10: return u"Own Process";
        case 0x20: return u"Share Process";
        default: return u"?";
    }
}

class WindowsServiceDetailsTest : public testing::LudraDllTest {
protected:
    ListSnapshot details(const char* name = nullptr) {
        const HostValue list = host.makeList();
        std::vector<HostValue> params{list};
        if (name != nullptr) params.push_back(host.makeText(name));
        const refhost::CallResult listed = host.call(kGetServiceDetails, params);
        EXPECT_EQ(listed, (refhost::CallResult{1, Cell{std::int32_t{0}}, true}))
            << describe(listed);
        return host.readListOf(list);
    }
};

// "name: pid type startmode" for each service, from the library's rows and
// from wmic's, for a readable difference.
using Facts = std::map<std::string, std::string>;

Facts libraryFacts(const ListSnapshot& list) {
    Facts facts;
    for (const auto& row : list.rows) {
        const auto* type = std::get_if<std::int32_t>(&row[4]);
        const auto* start = std::get_if<std::int32_t>(&row[5]);
        std::u16string words = serviceTypeWord(type != nullptr ? *type : -1) + u" " +
                               startModeWord(start != nullptr ? *start : -1);
        facts[utf8(row[0])] = utf8(row[3]) + " " + refhost::toUtf8(testing::toUtf32(words));
    }
    return facts;
}

Facts wmicFacts(const testing::WmicTable& table) {
    Facts facts;
    const auto name = table.column(u"name");
    const auto pid = table.column(u"processid");
    const auto type = table.column(u"servicetype");
    const auto start = table.column(u"startmode");
    if (!name || !pid || !type || !start) return facts;
    for (const auto& row : table.rows) {
        // Drivers are no Win32 services.
        if (row[*type] != u"Own Process" && row[*type] != u"Share Process") continue;
        facts[refhost::toUtf8(testing::toUtf32(row[*name]))] =
            refhost::toUtf8(testing::toUtf32(row[*pid] + u" " + row[*type] + u" " + row[*start]));
    }
    return facts;
}

std::string printFacts(const Facts& facts) {
    std::string out;
    for (const auto& [name, fact] : facts) out += name + ": " + fact + "\n";
    return out;
}

TEST_F(WindowsServiceDetailsTest, ProcessStartModeAndTypeAgreeWithWmicForEveryService) {
    // A service may start or stop between the two listings: until they agree.
    Facts ours;
    Facts theirs;
    for (int attempt = 0; attempt < 10; ++attempt) {
        ours = libraryFacts(details());
        theirs = wmicFacts(testing::runWmic(
            L"path win32_service get Name,ProcessId,StartMode,ServiceType", 60000));
        if (ours == theirs) break;
        Sleep(300);
    }
    ASSERT_FALSE(theirs.empty()) << "wmic listed no service";
    EXPECT_EQ(printFacts(ours), printFacts(theirs));
    EXPECT_TRUE(host.errorReports().empty());
}

// A service of the test's own, removed again however the test ends.
class InstalledService {
public:
    static constexpr wchar_t kName[] = L"LudraDetailsProbe";

    InstalledService() {
        manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager_ == nullptr) return;
        remove();  // one a broken earlier run left behind
        service_ = CreateServiceW(manager_, kName, L"Ludra details probe", SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_DISABLED, SERVICE_ERROR_IGNORE,
                                  kBinaryPath, nullptr, nullptr, nullptr, kAccount, nullptr);
        if (service_ == nullptr) return;
        SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kDescription.c_str())};
        described_ = ChangeServiceConfig2W(service_, SERVICE_CONFIG_DESCRIPTION, &description);
    }
    ~InstalledService() {
        if (service_ != nullptr) {
            DeleteService(service_);
            CloseServiceHandle(service_);
        }
        if (manager_ != nullptr) CloseServiceHandle(manager_);
    }
    InstalledService(const InstalledService&) = delete;
    InstalledService& operator=(const InstalledService&) = delete;

    bool ready() const { return service_ != nullptr && described_; }

    static constexpr wchar_t kBinaryPath[] =
        L"\"C:\\Program Files\\Ludra Probe\\probe service.exe\" --mode=quiet --name \"a b\"";
    static constexpr wchar_t kAccount[] = L"NT AUTHORITY\\LocalService";
    // Longer than 255 characters, so that a cut would show.
    inline static const std::wstring kDescription =
        L"Installed by the Ludra tests to read its configuration back. " + std::wstring(300, L'x') +
        L" The end.";

private:
    void remove() {
        const SC_HANDLE old = OpenServiceW(manager_, kName, DELETE);
        if (old == nullptr) return;
        DeleteService(old);
        CloseServiceHandle(old);
    }

    SC_HANDLE manager_ = nullptr;
    SC_HANDLE service_ = nullptr;
    bool described_ = false;
};

TEST_F(WindowsServiceDetailsTest, AServiceTheTestInstalledReadsBackExactly) {
    const InstalledService installed;
    ASSERT_TRUE(installed.ready()) << "could not install the probe service: " << GetLastError();
    const ListSnapshot list = details("ludradetailsprobe");  // names match without regard to case
    ASSERT_EQ(list.rows.size(), 1u);
    const std::vector<Cell> expected = {
        Cell{std::u32string(U"LudraDetailsProbe")},
        Cell{std::u32string(U"Ludra details probe")},
        Cell{std::int32_t{SERVICE_STOPPED}},
        Cell{std::int32_t{0}},
        Cell{std::int32_t{SERVICE_WIN32_OWN_PROCESS}},
        Cell{std::int32_t{SERVICE_DISABLED}},
        Cell{std::int32_t{0}},
        Cell{testing::toUtf32(InstalledService::kBinaryPath)},
        Cell{testing::toUtf32(InstalledService::kAccount)},
        Cell{testing::toUtf32(InstalledService::kDescription)},
    };
    EXPECT_EQ(list.rows[0], expected);
    EXPECT_TRUE(host.errorReports().empty());
}

TEST_F(WindowsServiceDetailsTest, ANameNoServiceHasGivesNoRow) {
    const ListSnapshot list = details("NoSuchServiceAnywhere");
    EXPECT_EQ(list.columns.size(), 10u);
    EXPECT_TRUE(list.rows.empty());
}

}  // namespace
}  // namespace ludra
