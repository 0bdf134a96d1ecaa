// $getprocessdetails while processes start and end under it: a process may
// end between the system answer and its OpenProcess, or while its memory is
// read. Such a process keeps its figures and loses the cells it could not
// give, without a report; the listing must go on without a crash, a breach
// of the host's contract or a handle left open.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "bridge/messages.h"
#include "tests/windows/crowd/sleepers.h"
#include "tests/windows/ludra_dll.h"
#include "tests/windows/process_figures.h"

namespace ludra {
namespace {

constexpr int kListings = 150;
constexpr std::size_t kChildrenAlive = 4;
constexpr int kMostChildren = 5000;
constexpr DWORD kChurnPause = 3;
constexpr ULONGLONG kMostMilliseconds = 120000;

TEST(ProcessDetailsChurnTest, ListingsSurviveProcessesStartingAndEndingWhileTheyWalk) {
    const refhost::EntryProcedure entry = testing::ludraProc();
    ASSERT_NE(entry, nullptr);
    auto listOnce = [&](std::string& problem) {
        refhost::ReferenceHost host(entry);
        const HostValue list = host.makeList();
        const refhost::CallResult called = host.call(1005, {list});
        if (called.reply != 1 || called.result != refhost::Cell{std::int32_t{0}}) {
            problem = "status " + refhost::printCell(called.result);
        }
        if (host.readListOf(list).rows.empty()) problem = "no rows";
        if (!host.describeBreaches().empty()) problem = host.describeBreaches();
        for (const auto& report : host.errorReports()) problem = refhost::toUtf8(report.text);
        host.send(MSG_RELEASE_RECORDS);
        if (host.liveLibraryValues() != 0 || host.openListHandles() != 0) problem = "values left";
    };
    // Warms up what Windows and the runtime set up on first use, so that the
    // handle count below holds only what stays.
    {
        testing::Sleepers warmUp;
        ASSERT_TRUE(warmUp.startUp(1, 30000)) << warmUp.whyNotUp();
        std::string ignored;
        listOnce(ignored);
        warmUp.endAll();
    }
    const long handlesBefore = testing::handleCount();

    std::atomic<bool> done{false};
    int started = 0;
    std::thread churn([&] {
        testing::Sleepers children;
        while (!done && started < kMostChildren) {
            if (children.start() != 0) ++started;
            if (children.running() > kChildrenAlive) children.endOldest();
            Sleep(kChurnPause);
        }
        children.endAll();
    });
    const ULONGLONG deadline = GetTickCount64() + kMostMilliseconds;
    int listings = 0;
    std::vector<std::string> problems;
    while ((listings < kListings || started < kListings) && GetTickCount64() < deadline) {
        std::string problem;
        listOnce(problem);
        ++listings;
        if (!problem.empty() && problems.size() < 20) {
            problems.push_back("listing " + std::to_string(listings) + ": " + problem);
        }
    }
    done = true;
    churn.join();
    const long handlesAfter = testing::handleCount();
    std::printf("details churn: %d listings while %d children started; handles %ld, then %ld\n",
                listings, started, handlesBefore, handlesAfter);

    EXPECT_GE(listings, kListings) << "the listings ran out of time";
    EXPECT_GE(started, kListings) << "too little churn to mean anything";
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    EXPECT_EQ(handlesAfter, handlesBefore);
}

}  // namespace
}  // namespace ludra
