// A service the test installs (and removes again, however the test ends)
// with a known configuration reads back exactly. It runs while no other test
// runs: the other service tests compare whole listings with wmic's, which
// this service would change.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shared/text_conversion.h"
#include "tests/windows/service_details_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;
using refhost::ListSnapshot;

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

}  // namespace
}  // namespace ludra
