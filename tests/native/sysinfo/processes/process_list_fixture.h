// A reference host and a fake machine for $getprocesslist, with helpers that
// run the function and read back the list, the rows and the reports.
//
// The standard machine: the idle process (0), the host (4000, the calling
// process, with two modules) and a worker it started (5000, two modules).
// The system's threads are listed interleaved, so that grouping by owner and
// keeping snapshot order within an owner both show.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakewin/fake_machine.h"
#include "tests/native/host_fixture.h"
#include "tests/shared/list_cells.h"

namespace ludra::testing {

using refhost::Cell;
using refhost::ListSnapshot;

constexpr std::int32_t kGetProcessList = 1002;
constexpr DWORD kHostPid = 4000;
constexpr DWORD kWorkerPid = 5000;

inline Cell textOf(std::u16string_view text) {
    return Cell{std::u32string(text.begin(), text.end())};
}
inline Cell number(std::int64_t n) {
    return Cell{static_cast<std::int32_t>(n)};
}
inline const Cell kUnwritten{};

inline void setUpStandardMachine() {
    fakewin::resetMachine();
    fakewin::machine().currentProcessId = kHostPid;
    fakewin::addProcess(0, u"[System Process]").priClassBase = 0;

    fakewin::FakeProcess& host = fakewin::addProcess(kHostPid, u"host.exe", 1200);
    host.modules = {{u"host.exe", u"C:\\Apps\\host.exe"}, {u"LUDRA.dll", u"C:\\Apps\\LUDRA.dll"}};

    fakewin::FakeProcess& worker = fakewin::addProcess(kWorkerPid, u"worker.exe", kHostPid);
    worker.priClassBase = 13;
    worker.answers.priorityClass = 0x80;
    worker.modules = {{u"worker.exe", u"C:\\Apps\\worker.exe"},
                      {u"ntdll.dll", u"C:\\Windows\\System32\\ntdll.dll"}};

    fakewin::addThread(kHostPid, 4001, 8);
    fakewin::addThread(0, 0, 0);
    fakewin::addThread(kWorkerPid, 5001, 13);
    fakewin::addThread(kHostPid, 4002, 10);
}

class ProcessListTest : public HostTest {
protected:
    ProcessListTest() { setUpStandardMachine(); }

    void TearDown() override {
        HostTest::TearDown();
        EXPECT_EQ(fakewin::openHandleCount(), 0);
        EXPECT_EQ(fakewin::invalidCloseCount(), 0);
        EXPECT_EQ(host.liveLibraryValues(), 0);
        EXPECT_EQ(host.openListHandles(), 0);
    }

    // Calls $getprocesslist with these parameters (numbered 1.. in order) and
    // returns its status. The chain's host records stay for paramChanged().
    std::int32_t run(const std::vector<HostValue>& params) {
        const refhost::CallResult called = host.call(kGetProcessList, params);
        EXPECT_EQ(called.reply, 1);
        EXPECT_EQ(fakewin::openHandleCount(), 0) << "after the call";
        if (const auto* status = std::get_if<std::int32_t>(&called.result)) return *status;
        ADD_FAILURE() << "the result is not an integer: " << describe(called);
        return 0;
    }

    // Lists into a new empty list with the two flags as booleans.
    ListSnapshot listWith(bool modules, bool threads) {
        const HostValue list = host.makeList();
        EXPECT_EQ(run({list, host.makeBool(modules), host.makeBool(threads)}), 0);
        return host.readListOf(list);
    }

    std::vector<std::string> reportTexts() const {
        std::vector<std::string> texts;
        for (const auto& report : host.errorReports()) {
            texts.push_back(std::to_string(report.code) + " " + refhost::toUtf8(report.text));
        }
        return texts;
    }
};

// The column names of a list, in order.
inline std::vector<std::string> columnNames(const ListSnapshot& list) {
    std::vector<std::string> names;
    for (const auto& column : list.columns) names.push_back(refhost::toUtf8(column.name));
    return names;
}

// One word per row, for checking the order of rows: "P<pid>" for a process
// row, "M<pid>:<module>" for a module row, "T<thread id>" for a thread row
// (its id from the column given).
inline std::vector<std::string> rowOutline(const ListSnapshot& list, std::size_t threadIdColumn) {
    std::vector<std::string> outline;
    for (std::size_t row = 1; row <= list.rows.size(); ++row) {
        if (!std::holds_alternative<std::monostate>(cellOf(list, row, 1))) {
            outline.push_back("P" + refhost::printCell(cellOf(list, row, 2)));
        } else if (std::holds_alternative<std::u32string>(cellOf(list, row, 7))) {
            outline.push_back("M" + refhost::printCell(cellOf(list, row, 2)) + ":" +
                              refhost::printCell(cellOf(list, row, 7)));
        } else {
            outline.push_back("T" + refhost::printCell(cellOf(list, row, threadIdColumn)));
        }
    }
    return outline;
}

}  // namespace ludra::testing
