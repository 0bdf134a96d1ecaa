// $getprocesslist of the real LUDRA.dll against the real Tool Help: the test's
// own process, its modules and threads must be in the list, and a failure
// made on purpose must be reported with the system's own message.
#include <windows.h>
// after windows.h, which declares what it uses
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bridge/messages.h"
#include "tests/shared/error_reports.h"
#include "tests/shared/list_cells.h"
#include "tests/shared/text_conversion.h"
#include "tests/windows/dll_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;
using refhost::ListSnapshot;
using testing::cellOf;
using testing::systemMessage;
using testing::toUtf32;

std::wstring modulePath(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length);
}

Cell number(DWORD n) {
    return Cell{static_cast<std::int32_t>(n)};
}

bool isProcessRow(const ListSnapshot& list, std::size_t row) {
    return std::holds_alternative<std::u32string>(cellOf(list, row, 1));
}

// The process row of `pid` and the rows after it that belong to it.
struct ProcessRows {
    std::size_t processRow = 0;  // 0: not listed
    std::vector<std::size_t> rows;
};

ProcessRows rowsOf(const ListSnapshot& list, DWORD pid) {
    ProcessRows found;
    for (std::size_t row = 1; row <= list.rows.size(); ++row) {
        if (found.processRow == 0) {
            if (isProcessRow(list, row) && cellOf(list, row, 2) == number(pid))
                found.processRow = row;
        } else if (isProcessRow(list, row)) {
            break;
        } else {
            found.rows.push_back(row);
        }
    }
    return found;
}

class WindowsProcessListTest : public testing::LudraDllTest {
protected:
    ListSnapshot listWith(bool modules, bool threads) {
        const HostValue list = host.makeList();
        const refhost::CallResult listed =
            host.call(1002, {list, host.makeBool(modules), host.makeBool(threads)});
        EXPECT_EQ(listed, (refhost::CallResult{1, Cell{std::int32_t{0}}, true}))
            << describe(listed);
        return host.readListOf(list);
    }
};

TEST_F(WindowsProcessListTest, TheColumnsFollowTheFlags) {
    struct Case {
        bool modules;
        bool threads;
        std::size_t columns;
    };
    for (const Case& c : {Case{false, false, 6}, Case{false, true, 8}, Case{true, false, 9},
                          Case{true, true, 11}}) {
        SCOPED_TRACE(::testing::Message() << "modules " << c.modules << ", threads " << c.threads);
        const ListSnapshot list = listWith(c.modules, c.threads);
        EXPECT_EQ(list.columns.size(), c.columns);
        EXPECT_EQ(refhost::toUtf8(list.columns.back().name), c.threads   ? "BasePriority"
                                                             : c.modules ? "ModuleProcID"
                                                                         : "PriorityClass");
        EXPECT_GT(list.rows.size(), 1u);
    }
}

TEST_F(WindowsProcessListTest, TheTestsOwnProcessIsListedWithItsExecutableName) {
    const ListSnapshot list = listWith(false, false);
    const ProcessRows own = rowsOf(list, GetCurrentProcessId());
    ASSERT_NE(own.processRow, 0u) << "process " << GetCurrentProcessId() << " is not listed";
    const std::wstring exe = modulePath(nullptr);
    const std::wstring exeName = exe.substr(exe.find_last_of(L"\\/") + 1);
    EXPECT_EQ(refhost::printCell(cellOf(list, own.processRow, 1)),
              refhost::toUtf8(toUtf32(exeName)));
    EXPECT_EQ(cellOf(list, own.processRow, 6), number(GetPriorityClass(GetCurrentProcess())));
    EXPECT_TRUE(own.rows.empty());
}

TEST_F(WindowsProcessListTest, TheOwnModulesIncludeTheLibraryWithItsFullPath) {
    const ListSnapshot list = listWith(true, false);
    const ProcessRows own = rowsOf(list, GetCurrentProcessId());
    ASSERT_NE(own.processRow, 0u);
    const Cell libraryPath{toUtf32(modulePath(GetModuleHandleW(L"LUDRA.dll")))};
    std::optional<std::size_t> libraryRow;
    for (const std::size_t row : own.rows) {
        if (cellOf(list, row, 8) == libraryPath) libraryRow = row;
    }
    ASSERT_TRUE(libraryRow) << "no module row holds " << refhost::printCell(libraryPath);
    EXPECT_EQ(refhost::printCell(cellOf(list, *libraryRow, 7)), "LUDRA.dll");
    EXPECT_EQ(cellOf(list, *libraryRow, 2), number(GetCurrentProcessId()));
    EXPECT_EQ(cellOf(list, *libraryRow, 9), number(GetCurrentProcessId()));
}

TEST_F(WindowsProcessListTest, TheOwnThreadsIncludeTheCallingThread) {
    for (const bool modules : {false, true}) {
        SCOPED_TRACE(modules ? "with modules" : "without modules");
        const ListSnapshot list = listWith(modules, true);
        const std::size_t threadIdColumn = modules ? 10 : 7;
        const ProcessRows own = rowsOf(list, GetCurrentProcessId());
        ASSERT_NE(own.processRow, 0u);
        bool found = false;
        for (const std::size_t row : own.rows) {
            found = found || cellOf(list, row, threadIdColumn) == number(GetCurrentThreadId());
        }
        EXPECT_TRUE(found) << "thread " << GetCurrentThreadId() << " is not listed";
    }
}

// The idle process (id 0) cannot be opened and has no modules: a module
// snapshot of id 0 would list the host's own. It gets its row without a
// priority class, no module rows, and no report.
TEST_F(WindowsProcessListTest, TheIdleProcessHasNoModuleRowsAndNoReport) {
    const ListSnapshot list = listWith(true, false);
    const ProcessRows idle = rowsOf(list, 0);
    if (idle.processRow == 0) GTEST_SKIP() << "this system lists no process 0";
    EXPECT_TRUE(idle.rows.empty()) << idle.rows.size() << " module rows under process 0";
    EXPECT_EQ(cellOf(list, idle.processRow, 6), Cell{});
    for (const auto& report : host.errorReports()) {
        // Opening id 0 fails with ERROR_INVALID_PARAMETER; no other process does.
        EXPECT_FALSE(report.code == ERROR_INVALID_PARAMETER &&
                     report.text.starts_with(U"OpenProcess/ "))
            << refhost::toUtf8(report.text);
    }
}

// Threads end and start all the time on a busy machine. The thread rows of a
// process and its CntThreads come from one snapshot, so they always agree;
// here a thread of the test starts and ends threads in a loop meanwhile.
TEST_F(WindowsProcessListTest, EveryProcessHasAsManyThreadRowsAsItsThreadCount) {
    struct Churn {
        volatile LONG stop = 0;
        static DWORD WINAPI idle(void*) { return 0; }
        static DWORD WINAPI loop(void* self) {
            auto* churn = static_cast<Churn*>(self);
            while (InterlockedCompareExchange(&churn->stop, 0, 0) == 0) {
                const HANDLE thread = CreateThread(nullptr, 0, idle, nullptr, 0, nullptr);
                if (thread == nullptr) continue;
                WaitForSingleObject(thread, INFINITE);
                CloseHandle(thread);
            }
            return 0;
        }
    } churn;
    const HANDLE churner = CreateThread(nullptr, 0, Churn::loop, &churn, 0, nullptr);
    ASSERT_NE(churner, nullptr) << GetLastError();

    constexpr int kListings = 50;
    int disagreements = 0;
    for (int listing = 1; listing <= kListings; ++listing) {
        const ListSnapshot list = listWith(false, true);
        for (std::size_t row = 1; row <= list.rows.size(); ++row) {
            if (!isProcessRow(list, row)) continue;
            const auto* count = std::get_if<std::int32_t>(&cellOf(list, row, 3));
            std::size_t threadRows = 0;
            while (row + threadRows + 1 <= list.rows.size() &&
                   !isProcessRow(list, row + threadRows + 1)) {
                ++threadRows;
            }
            if (count == nullptr || static_cast<std::size_t>(*count) != threadRows) {
                ++disagreements;
                ADD_FAILURE() << "listing " << listing << ": process "
                              << refhost::printCell(cellOf(list, row, 2)) << " counts "
                              << refhost::printCell(cellOf(list, row, 3)) << " threads and has "
                              << threadRows << " thread rows";
            }
        }
        if (disagreements > 5) break;  // enough to see the fault
    }
    InterlockedExchange(&churn.stop, 1);
    WaitForSingleObject(churner, INFINITE);
    CloseHandle(churner);
}

// A process started suspended has no module list yet: its module snapshot
// fails, and the report carries that code and the system's message for it.
TEST_F(WindowsProcessListTest, AFailedModuleSnapshotIsReportedWithTheSystemMessage) {
    std::wstring commandLine = L"\"" + modulePath(nullptr) + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED, nullptr, nullptr, &startup, &child))
        << GetLastError();

    const ListSnapshot list = listWith(true, false);
    // What Windows answers the test itself for the same snapshot.
    const HANDLE own =
        CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, child.dwProcessId);
    const DWORD ownError = own == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (own != INVALID_HANDLE_VALUE) CloseHandle(own);
    TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, 5000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

    const ProcessRows suspended = rowsOf(list, child.dwProcessId);
    ASSERT_NE(suspended.processRow, 0u) << "the suspended child is not listed";
    EXPECT_TRUE(suspended.rows.empty()) << "the suspended child has module rows";

    const std::u32string name = U"CreateToolhelp32Snapshot (of modules)/ ";
    std::vector<refhost::ErrorReport> moduleReports;
    for (const auto& report : host.errorReports()) {
        if (report.text.starts_with(name) || report.text.starts_with(U"Module32First/ ")) {
            moduleReports.push_back(report);
        }
    }
    // (A process of the system that ends during the listing may add a report
    // of its own; the child's is the one with the code the test saw.)
    ASSERT_NE(ownError, 0u) << "the test's own snapshot of the child did not fail";
    const auto report = std::find_if(moduleReports.begin(), moduleReports.end(),
                                     [&](const auto& r) { return r.code == ownError; });
    ASSERT_NE(report, moduleReports.end()) << "no module failure with code " << ownError;
    EXPECT_EQ(refhost::toUtf8(report->text),
              refhost::toUtf8((name + systemMessage(ownError)).substr(0, 255)));
    EXPECT_FALSE(systemMessage(ownError).empty());
}

}  // namespace
}  // namespace ludra
