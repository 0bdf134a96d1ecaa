// $getsysteminfo of the real LUDRA.dll against what wmic says of the same
// machine.
//
// The boot time: the library gives the one Windows records
// (NtQuerySystemInformation's time of day), which WMI's LastBootUpTime names
// too. Under Wine that is when the prefix's Wine server started, while
// GetTickCount64 counts from the Linux machine's boot, earlier: now less the
// tick count, as the library once read it, is not what Wine records, and it
// moved between calls as the two were cut to seconds. Checked here: the
// boot time agrees with wmic's, stays the same between calls, and the uptime
// agrees with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/host_records.h"
#include "tests/shared/text_conversion.h"
#include "tests/windows/dll_fixture.h"
#include "tests/windows/wmic_table.h"

namespace ludra {
namespace {

using refhost::Cell;

constexpr std::int32_t kGetSystemInfo = 1007;
constexpr std::int64_t kSlackSeconds = 5;

std::string text(const Cell& cell) {
    const auto* value = std::get_if<std::u32string>(&cell);
    return value != nullptr ? refhost::toUtf8(*value) : "<not text>";
}
std::int64_t number(const Cell& cell) {
    const auto* value = std::get_if<std::int32_t>(&cell);
    return value != nullptr ? *value : -1;
}
std::string utf8(const std::u16string& units) {
    return refhost::toUtf8(testing::toUtf32(units));
}

// Seconds since 1970 of a civil UTC time.
std::int64_t unixSeconds(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME civil{};
    civil.wYear = WORD(year);
    civil.wMonth = WORD(month);
    civil.wDay = WORD(day);
    civil.wHour = WORD(hour);
    civil.wMinute = WORD(minute);
    civil.wSecond = WORD(second);
    FILETIME file{};
    if (!SystemTimeToFileTime(&civil, &file)) return -1;
    const std::uint64_t intervals = (std::uint64_t{file.dwHighDateTime} << 32) | file.dwLowDateTime;
    return std::int64_t(intervals / 10'000'000) - 11'644'473'600;
}

// "2026-12-18T21:16:04Z" in seconds since 1970.
std::optional<std::int64_t> fromIso(const std::string& iso) {
    int y, mo, d, h, mi, s;
    if (iso.size() != 20 ||
        std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &y, &mo, &d, &h, &mi, &s) != 6)
        return std::nullopt;
    return unixSeconds(y, mo, d, h, mi, s);
}

// wmic's "20261218220350.430000+060" (local time, its offset in minutes).
std::optional<std::int64_t> fromWmic(const std::string& stamp) {
    int y, mo, d, h, mi, s, offset;
    char sign = '+';
    if (std::sscanf(stamp.c_str(), "%4d%2d%2d%2d%2d%2d.%*6d%c%d", &y, &mo, &d, &h, &mi, &s, &sign,
                    &offset) != 8)
        return std::nullopt;
    return unixSeconds(y, mo, d, h, mi, s) - (sign == '-' ? -offset : offset) * 60;
}

std::int64_t nowSeconds() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t intervals = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return std::int64_t(intervals / 10'000'000) - 11'644'473'600;
}

class WindowsSystemInfoTest : public testing::LudraDllTest {
protected:
    std::vector<Cell> row() {
        const HostValue list = host.makeList();
        const refhost::CallResult listed = host.call(kGetSystemInfo, {list});
        EXPECT_EQ(listed, (refhost::CallResult{1, Cell{std::int32_t{0}}, true}))
            << describe(listed);
        const refhost::ListSnapshot snapshot = host.readListOf(list);
        EXPECT_EQ(snapshot.rows.size(), 1u);
        return snapshot.rows.empty() ? std::vector<Cell>(10) : snapshot.rows.front();
    }
};

TEST_F(WindowsSystemInfoTest, AgreesWithWmicOs) {
    const testing::WmicTable os = testing::runWmic(
        L"os get CSName,Caption,BuildNumber,Version,OSArchitecture,TotalVisibleMemorySize,"
        L"LastBootUpTime",
        60000);
    const std::vector<Cell> ours = row();
    EXPECT_TRUE(host.errorReports().empty());
    ASSERT_EQ(os.rows.size(), 1u) << "wmic os printed no row";
    const auto cell = [&](const char16_t* column) {
        const auto index = os.column(column);
        return index ? utf8(os.rows[0][*index]) : std::string("<no column>");
    };

    EXPECT_EQ(text(ours[0]), cell(u"csname"));
    // Caption is "Microsoft " and the product name, or the product name and
    // its edition (Wine): it holds the product name either way.
    EXPECT_NE(cell(u"caption").find(text(ours[1])), std::string::npos)
        << text(ours[1]) << " not in " << cell(u"caption");
    EXPECT_EQ(text(ours[2]), cell(u"version"));
    EXPECT_EQ(std::to_string(number(ours[3])), cell(u"buildnumber"));
    const std::string bits = text(ours[4]) == "x86" ? "32-bit" : "64-bit";
    EXPECT_NE(cell(u"osarchitecture").find(bits), std::string::npos) << cell(u"osarchitecture");
    EXPECT_EQ(number(ours[6]), std::stoll(cell(u"totalvisiblememorysize")) / 1024);
    EXPECT_GT(number(ours[5]), 0);
    EXPECT_LE(number(ours[7]), number(ours[6]));

    const std::optional<std::int64_t> boot = fromIso(text(ours[8]));
    const std::optional<std::int64_t> wmicBoot = fromWmic(cell(u"lastbootuptime"));
    ASSERT_TRUE(boot) << text(ours[8]);
    ASSERT_TRUE(wmicBoot) << cell(u"lastbootuptime");
    EXPECT_NEAR(double(nowSeconds() - *boot), double(number(ours[9])), double(kSlackSeconds));
    EXPECT_NEAR(double(*boot), double(*wmicBoot), double(kSlackSeconds));
}

// Two calls a moment apart give the same boot time (to the second), and the
// uptime of each is the whole seconds from it to that moment.
TEST_F(WindowsSystemInfoTest, TheBootTimeStaysTheSameAndTheUptimeAgreesWithIt) {
    const std::vector<Cell> first = row();
    const std::int64_t firstNow = nowSeconds();
    Sleep(1500);
    const std::vector<Cell> second = row();
    const std::int64_t secondNow = nowSeconds();
    EXPECT_TRUE(host.errorReports().empty());
    EXPECT_EQ(second[8], first[8]);
    const std::optional<std::int64_t> boot = fromIso(text(first[8]));
    ASSERT_TRUE(boot) << text(first[8]);
    EXPECT_NEAR(double(firstNow - *boot), double(number(first[9])), 1.0);
    EXPECT_NEAR(double(secondNow - *boot), double(number(second[9])), 1.0);
    EXPECT_GE(number(second[9]) - number(first[9]), 1);
    EXPECT_LE(number(second[9]) - number(first[9]), 3);
}

}  // namespace
}  // namespace ludra
