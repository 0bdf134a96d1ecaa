// A machine with many more processes than a quiet Wine prefix: 150 sleepers
// of the test's own. Each must be listed with its module rows (its own
// image among them) and its thread rows, and what the listing says of every
// process agrees with the system's own wmic.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/crowd/listing.h"
#include "tests/windows/crowd/sleepers.h"
#include "tests/windows/crowd/wmic_processes.h"
#include "tests/windows/ludra_dll.h"

namespace ludra {
namespace {

constexpr int kSleepers = 150;
constexpr DWORD kStartUpMilliseconds = 120000;
constexpr DWORD kWmicMilliseconds = 60000;

std::u32string lowercase(std::u32string text) {
    for (char32_t& c : text) {
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    }
    return text;
}

TEST(CrowdedMachineTest, EveryOneOfAHundredAndFiftyExtraProcessesIsListedAsWmicSeesIt) {
    const refhost::EntryProcedure entry = testing::ludraProc();
    ASSERT_NE(entry, nullptr);
    testing::Sleepers sleepers;
    ASSERT_TRUE(sleepers.startUp(kSleepers, kStartUpMilliseconds)) << sleepers.whyNotUp();

    // wmic between two listings: a process whose rows are the same in both
    // lived through wmic's look at it unchanged, and wmic must say the same.
    const testing::Listing first = testing::listProcesses(entry);
    const auto wmic = testing::wmicProcesses(kWmicMilliseconds);
    const testing::Listing second = testing::listProcesses(entry);
    ASSERT_FALSE(wmic.empty()) << "wmic gave no process table";

    for (const testing::Listing* listing : {&first, &second}) {
        EXPECT_EQ(listing->reply, 1);
        EXPECT_EQ(listing->status, refhost::Cell{std::int32_t{0}});
        EXPECT_EQ(listing->breaches, "");
        EXPECT_EQ(listing->valuesLeft + listing->handlesLeft, 0);
        for (const refhost::ErrorReport& report : listing->reports)
            EXPECT_EQ(testing::undocumentedReport(report), "");
    }
    const auto processes = testing::processesOf(first.list);
    const auto again = testing::processesOf(second.list);

    // Wine gives module paths as the loader has them; the drive letter's and
    // folders' case is not the test's to decide.
    const std::u32string image = lowercase(testing::toUtf32(testing::Sleepers::imagePath()));
    for (const DWORD id : sleepers.processIds()) {
        SCOPED_TRACE(::testing::Message() << "sleeper " << id);
        const auto listed = processes.find(id);
        ASSERT_NE(listed, processes.end()) << "not listed";
        const testing::ListedProcess& sleeper = listed->second;
        EXPECT_EQ(refhost::toUtf8(sleeper.name), "ludra_test_sleeper.exe");
        EXPECT_EQ(sleeper.parentId, GetCurrentProcessId());
        EXPECT_TRUE(
            std::any_of(sleeper.modulePaths.begin(), sleeper.modulePaths.end(),
                        [&](const std::u32string& path) { return lowercase(path) == image; }))
            << "its image is not among its " << sleeper.modulePaths.size() << " modules";
        EXPECT_GE(sleeper.threadIds.size(), 1u);
        EXPECT_EQ(std::int32_t(sleeper.threadIds.size()), sleeper.threadCount);
        EXPECT_EQ(sleeper.misplacedRows, 0);
        EXPECT_EQ(wmic.count(id), 1u) << "wmic does not list it";
    }

    int compared = 0;
    for (const auto& [id, process] : processes) {
        const auto later = again.find(id);
        const auto seen = wmic.find(id);
        if (later == again.end() || seen == wmic.end()) continue;
        if (later->second.name != process.name || later->second.parentId != process.parentId ||
            later->second.threadCount != process.threadCount) {
            continue;  // changed while wmic looked
        }
        SCOPED_TRACE(::testing::Message() << "process " << id);
        ++compared;
        EXPECT_EQ(
            refhost::toUtf8(process.name),
            refhost::toUtf8(std::u32string(seen->second.name.begin(), seen->second.name.end())));
        EXPECT_EQ(process.parentId, seen->second.parentId);
        EXPECT_EQ(process.threadCount, seen->second.threadCount);
    }
    std::printf(
        "crowded machine: %zu processes listed (%d sleepers), %zu rows; wmic lists %zu; "
        "%d compared with wmic; %zu error reports\n",
        processes.size(), kSleepers, first.list.rows.size(), wmic.size(), compared,
        first.reports.size());
    EXPECT_GE(compared, kSleepers);
    sleepers.endAll();
}

}  // namespace
}  // namespace ludra
