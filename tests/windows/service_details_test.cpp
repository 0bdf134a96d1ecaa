// $getservicedetails of the real LUDRA.dll against the real service manager:
// the process, start mode and type of every service as wmic gives them (a
// service the test installs is read back in installed_service/).
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/host_records.h"
#include "tests/shared/text_conversion.h"
#include "tests/windows/service_details_fixture.h"
#include "tests/windows/wmic_table.h"

namespace ludra {
namespace {

using refhost::Cell;
using refhost::ListSnapshot;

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
    // A wmic that gave nothing (it failed or ran out of time) is not asked
    // again, so that the test fails in one minute, not in ten.
    Facts ours;
    Facts theirs;
    for (int attempt = 0; attempt < 10; ++attempt) {
        ours = libraryFacts(details());
        theirs = wmicFacts(testing::runWmic(
            L"path win32_service get Name,ProcessId,StartMode,ServiceType", 60000));
        if (theirs.empty() || ours == theirs) break;
        Sleep(300);
    }
    ASSERT_FALSE(theirs.empty()) << "wmic listed no service";
    EXPECT_EQ(printFacts(ours), printFacts(theirs));
    EXPECT_TRUE(host.errorReports().empty());
}

TEST_F(WindowsServiceDetailsTest, ANameNoServiceHasGivesNoRow) {
    const ListSnapshot list = details("NoSuchServiceAnywhere");
    EXPECT_EQ(list.columns.size(), 10u);
    EXPECT_TRUE(list.rows.empty());
}

}  // namespace
}  // namespace ludra
