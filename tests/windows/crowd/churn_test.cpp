// Processes that come and go while the listing walks them: a process may end
// between the process snapshot and its OpenProcess or its module snapshot,
// or be listed before its modules are loaded. Each such failure must be
// reported in the documented form and the listing must go on, without a
// crash, a breach of the host's contract or a handle left open.
#include <windows.h>
// after windows.h, which declares what it uses
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/windows/crowd/listing.h"
#include "tests/windows/crowd/sleepers.h"
#include "tests/windows/ludra_dll.h"
#include "tests/windows/process_figures.h"

namespace ludra {
namespace {

constexpr int kListings = 200;
// The churn: a new child every few milliseconds, at most this many alive at
// once (the oldest is ended to make room), and at most this many in all.
constexpr std::size_t kChildrenAlive = 4;
constexpr int kMostChildren = 5000;
constexpr DWORD kChurnPause = 3;  // milliseconds between two children
// The listings must be done by then (a listing under Wine takes tens of
// milliseconds).
constexpr ULONGLONG kMostMilliseconds = 150000;

std::set<std::uint32_t> runningProcessIds() {
    std::set<std::uint32_t> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        ids.insert(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return ids;
}

// Every process id seen while the run lasts: the churn's children and
// whatever a snapshot found, before, during and after the listings.
class SeenProcesses {
public:
    void add(std::uint32_t id) {
        const std::lock_guard lock(mutex_);
        ids_.insert(id);
    }
    void add(const std::set<std::uint32_t>& ids) {
        const std::lock_guard lock(mutex_);
        ids_.insert(ids.begin(), ids.end());
    }
    bool contains(std::uint32_t id) const {
        const std::lock_guard lock(mutex_);
        return ids_.count(id) != 0;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::uint32_t> ids_;
};

// The processes running before the churn starts, each held open so that the
// end of the run can tell which of them lived through it all.
class Bystanders {
public:
    explicit Bystanders(const std::set<std::uint32_t>& ids) {
        for (const std::uint32_t id : ids) {
            const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
            if (process != nullptr) held_.push_back({id, process});
        }
    }
    ~Bystanders() {
        for (const auto& [id, process] : held_) CloseHandle(process);
    }
    Bystanders(const Bystanders&) = delete;
    Bystanders& operator=(const Bystanders&) = delete;

    std::vector<std::uint32_t> stillRunning() const {
        std::vector<std::uint32_t> ids;
        for (const auto& [id, process] : held_) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) ids.push_back(id);
        }
        return ids;
    }

private:
    std::vector<std::pair<std::uint32_t, HANDLE>> held_;
};

TEST(ChurnTest, ListingsSurviveProcessesStartingAndEndingWhileTheyWalk) {
    const refhost::EntryProcedure entry = testing::ludraProc();
    ASSERT_NE(entry, nullptr);
    // Warms up what Windows and the runtime set up on first use, so that the
    // handle count below holds only what stays.
    testing::Sleepers warmUp;
    ASSERT_TRUE(warmUp.startUp(1, 30000)) << warmUp.whyNotUp();
    testing::listProcesses(entry);
    warmUp.endAll();

    SeenProcesses seen;
    const std::set<std::uint32_t> before = runningProcessIds();
    seen.add(before);
    const Bystanders bystanders(before);
    const long handlesBefore = testing::handleCount();

    std::atomic<bool> listingsDone{false};
    int childrenStarted = 0;
    int childrenFailed = 0;
    std::set<DWORD> startErrors;
    std::thread churn([&] {
        testing::Sleepers children;
        while (!listingsDone && childrenStarted < kMostChildren) {
            const DWORD id = children.start();
            if (id == 0) {
                ++childrenFailed;
                startErrors.insert(GetLastError());
            } else {
                seen.add(id);
                ++childrenStarted;
            }
            seen.add(runningProcessIds());
            if (children.running() > kChildrenAlive) children.endOldest();
            Sleep(kChurnPause);
        }
        children.endAll();
    });

    const ULONGLONG deadline = GetTickCount64() + kMostMilliseconds;
    std::vector<std::map<std::uint32_t, testing::ListedProcess>> listed;
    std::vector<std::string> problems;
    auto problem = [&](int listing, const std::string& what) {
        if (problems.size() < 20)
            problems.push_back("listing " + std::to_string(listing) + ": " + what);
    };
    std::map<std::string, int> reportKinds;  // "call code": how many
    while (int(listed.size()) < kListings && GetTickCount64() < deadline) {
        const testing::Listing listing = testing::listProcesses(entry);
        const int number = int(listed.size()) + 1;
        if (listing.reply != 1 || listing.status != refhost::Cell{std::int32_t{0}})
            problem(number, "reply " + std::to_string(listing.reply) + ", status " +
                                refhost::printCell(listing.status));
        if (!listing.breaches.empty()) problem(number, listing.breaches);
        if (listing.valuesLeft != 0 || listing.handlesLeft != 0)
            problem(number, "values or list handles left");
        for (const refhost::ErrorReport& report : listing.reports) {
            const std::string wrong = testing::undocumentedReport(report);
            if (!wrong.empty()) problem(number, wrong);
            const std::u32string& text = report.text;
            ++reportKinds[refhost::toUtf8(text.substr(0, text.find(U"/ "))) + " " +
                          std::to_string(report.code)];
        }
        listed.push_back(testing::processesOf(listing.list));
        for (const auto& [id, process] : listed.back()) {
            if (process.misplacedRows != 0)
                problem(number, "misplaced rows under " + std::to_string(id));
        }
    }
    listingsDone = true;
    churn.join();
    seen.add(runningProcessIds());
    const long handlesAfter = testing::handleCount();
    const std::vector<std::uint32_t> survivors = bystanders.stillRunning();

    // A start that failed may still have made a process that lived for a
    // moment, seen by a listing but by none of the churn's snapshots and
    // with no id to record: so as many ids as starts failed may be unknown,
    // and not one more.
    std::map<std::uint32_t, int> unknown;  // id: the first listing with it
    for (std::size_t n = 0; n < listed.size(); ++n) {
        for (const auto& [id, process] : listed[n]) {
            if (!seen.contains(id)) unknown.emplace(id, int(n + 1));
        }
    }
    if (unknown.size() > std::size_t(childrenFailed)) {
        for (const auto& [id, listing] : unknown)
            problem(listing, "process " + std::to_string(id) + " never ran");
    }
    for (std::size_t n = 0; n < listed.size(); ++n) {
        for (const std::uint32_t id : survivors) {
            if (listed[n].count(id) == 0)
                problem(int(n + 1), "process " + std::to_string(id) + " is missing");
        }
    }
    std::string errors;
    for (const DWORD error : startErrors) {
        errors += ' ';
        errors += std::to_string(error);
    }
    std::printf(
        "churn: %zu listings while %d children started (%d failed to start, errors:%s); %zu "
        "ids listed that no snapshot of the test saw; %zu processes lived through the run; "
        "handles %ld before, %ld after; reports:",
        listed.size(), childrenStarted, childrenFailed, errors.empty() ? " none" : errors.c_str(),
        unknown.size(), survivors.size(), handlesBefore, handlesAfter);
    for (const auto& [kind, count] : reportKinds) std::printf(" %s x%d;", kind.c_str(), count);
    std::printf("\n");

    EXPECT_EQ(listed.size(), std::size_t(kListings)) << "the listings ran out of time";
    EXPECT_GT(childrenStarted, kListings) << "too little churn to mean anything";
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    EXPECT_GE(survivors.size(), 2u) << "the test process and Wine's own should have lived on";
    EXPECT_EQ(handlesAfter, handlesBefore);
}

}  // namespace
}  // namespace ludra
