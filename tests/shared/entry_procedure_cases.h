// Cases of the entry procedure and its message tables, compiled into the
// native tests (LudraProc linked in) and into the Windows tests (the real
// LUDRA.dll under Wine). The file that includes this defines
// ludra::testing::entryProcedure().
//
// The library keeps the tables of the first CallInfo it sees for the whole
// process; the reference host's tables are process-wide, so whichever test
// runs first, every test here talks to the tables captured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "refhost/host_contract.h"
#include "refhost/reference_host.h"

namespace ludra::testing {

refhost::EntryProcedure entryProcedure();

namespace entry_cases {

using refhost::Cell;
using refhost::ReferenceHost;

struct MessageReply {
    std::uint32_t message;
    std::int64_t reply;
    bool touchesHost;  // false: answered without a single service call
};

// Every message of both tables, and some that are in neither, with the reply
// each gets when the chain is empty. The numbers are the host's own copy of
// the contract, not the library's header, so a wrong number there shows.
namespace msg = refhost::contract;
const std::vector<MessageReply> kRepliesWithEmptyChain = {
    {msg::kLibraryName, 0, true},
    {msg::kConstantPrefix, 1, true},
    {msg::kConstants, 1, true},
    {msg::kAnswered525, 525, false},
    {msg::kAnsweredOneA0000, 1, false},
    {msg::kCallFunction, 0, false},  // an empty chain carries no known function id
    {msg::kAnswered65536, 65536, false},
    {msg::kFunctions, 1, true},
    {msg::kReleaseRecords, 1, false},
    {msg::kAnsweredOne310000, 1, false},
    {msg::kOfferStrings, 0, true},
    {0x10001, 0, false},
    {0x123456, 0, false},
    {0xFFFFFFFF, 0, false},
};

// A page of memory that may not be read at all: a chain head that points at
// it stands for records the host has already freed, or for garbage.
class UnreadablePage {
public:
    UnreadablePage() {
#ifdef _WIN32
        page_ = VirtualAlloc(nullptr, kSize, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
#else
        page_ = mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page_ == MAP_FAILED) page_ = nullptr;
#endif
    }
    ~UnreadablePage() {
        if (page_ == nullptr) return;
#ifdef _WIN32
        VirtualFree(page_, 0, MEM_RELEASE);
#else
        munmap(page_, kSize);
#endif
    }
    UnreadablePage(const UnreadablePage&) = delete;
    UnreadablePage& operator=(const UnreadablePage&) = delete;
    void* address() const {
        return page_;
    }

private:
    static constexpr std::size_t kSize = 4096;
    void* page_;
};

class EntryProcedure : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(entryProcedure(), nullptr); }
    void TearDown() override { EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches(); }

    ReferenceHost host{entryProcedure()};
};

TEST_F(EntryProcedure, EveryMessageGetsTheReplyOfItsTable) {
    for (const MessageReply& c : kRepliesWithEmptyChain) {
        SCOPED_TRACE(::testing::Message() << "message 0x" << std::hex << c.message);
        host.clearCalls();
        EXPECT_EQ(host.send(c.message), c.reply);
        if (!c.touchesHost) {
            EXPECT_EQ(host.callSequence(), "");
        }
        EXPECT_TRUE(host.defaultProcCalls().empty());
        host.send(MSG_RELEASE_RECORDS);
        EXPECT_EQ(host.liveLibraryValues(), 0);
        EXPECT_EQ(host.openListHandles(), 0);
        host.resetChain();
    }
}

// Only the messages that append records or read parameters look at the
// chain. A fixed reply, a message no table names, the offered strings and a
// window message forwarded to DefaultProc read nothing but the message: a
// chain head pointing at memory that may not be read costs them nothing.
TEST_F(EntryProcedure, MessagesThatNeedNoRecordReadNothingOfTheChain) {
    host.primeLibrary();
    const UnreadablePage page;
    ASSERT_NE(page.address(), nullptr);
    alignas(8) unsigned char stale[msg::call_info::kSize];
    std::memcpy(stale, &host.callInfo(), sizeof stale);
    msg::writeAt(stale, msg::call_info::kChainHead, page.address());
    CallInfo& info = *reinterpret_cast<CallInfo*>(stale);
    const std::uint32_t chainReaders[] = {msg::kLibraryName,    msg::kConstantPrefix,
                                          msg::kConstants,      msg::kCallFunction,
                                          msg::kReleaseRecords, msg::kFunctions};
    // Sent straight to the entry procedure: send() would give the CallInfo the
    // host's own chain head.
    const auto sendStale = [&](std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
        host.beginMessage(message);
        const std::int64_t reply = entryProcedure()(nullptr, message, wParam, lParam, &info);
        host.endMessage();
        return reply;
    };
    for (const MessageReply& c : kRepliesWithEmptyChain) {
        if (std::find(std::begin(chainReaders), std::end(chainReaders), c.message) !=
            std::end(chainReaders)) {
            continue;
        }
        SCOPED_TRACE(::testing::Message() << "message 0x" << std::hex << c.message);
        EXPECT_EQ(sendStale(c.message, 0, 0), c.reply);
    }
    host.setDefaultProcResult(77);
    EXPECT_EQ(sendStale(0x9000, 1, 2), 77);
    ASSERT_EQ(host.defaultProcCalls().size(), 1u);
    EXPECT_EQ(host.defaultProcCalls()[0].callInfo, &info);
}

// A call waiting in the chain must not be run by a message that only answers.
TEST_F(EntryProcedure, FixedRepliesIgnoreAPendingCall) {
    const std::uint32_t fixed[] = {0x90000, 0xA0000, 0x2E0000, 0x310000, 0x123456};
    for (const std::uint32_t message : fixed) {
        SCOPED_TRACE(::testing::Message() << "message 0x" << std::hex << message);
        host.setUpCall(1001, {host.makeText("ff")});
        const auto chainBefore = host.chain();
        host.clearCalls();
        host.send(message);
        EXPECT_EQ(host.callSequence(), "");
        EXPECT_EQ(host.chain(), chainBefore);
        host.resetChain();
    }
}

TEST_F(EntryProcedure, WindowMessagesReachDefaultProcUnchanged) {
    void* const hwnd = reinterpret_cast<void*>(std::uintptr_t{0x00007FF612345678});
    const std::uint64_t wParam = 0xFEDCBA9876543210;
    const std::int64_t lParam = std::numeric_limits<std::int64_t>::min() + 5;
    const std::int64_t results[] = {std::int64_t{0x7123456789ABCDEF}, -2, 0};
    const std::uint32_t messages[] = {0x0000, 0x9000, 0xFFFF};  // 0x10000 is the library's

    for (const std::uint32_t message : messages) {
        for (const std::int64_t result : results) {
            SCOPED_TRACE(::testing::Message() << "message 0x" << std::hex << message << ", result "
                                              << std::dec << result);
            host.clearReports();
            host.setDefaultProcResult(result);
            EXPECT_EQ(host.send(message, wParam, lParam, hwnd), result);
            ASSERT_EQ(host.defaultProcCalls().size(), 1u);
            const refhost::DefaultProcCall& call = host.defaultProcCalls()[0];
            EXPECT_EQ(call.hwnd, hwnd);
            EXPECT_EQ(call.message, message);
            EXPECT_EQ(call.wParam, wParam);
            EXPECT_EQ(call.lParam, lParam);
            EXPECT_EQ(call.callInfo, &host.callInfo());
        }
    }
}

// The reference host records a breach whenever a decoy table or cell is
// called, which TearDown reports.
TEST_F(EntryProcedure, LaterCallInfoWithOtherTablesChangesNothing) {
    host.primeLibrary();
    host.setDefaultProcResult(77);

    CallInfo decoy = host.decoyCallInfo();
    EXPECT_EQ(host.sendWith(decoy, 0x9000, 1, 2), 77);
    ASSERT_EQ(host.defaultProcCalls().size(), 1u);
    EXPECT_EQ(host.defaultProcCalls()[0].callInfo, &decoy);

    // $hextodec with two parameters: its result is made through the tables
    // captured first and appended to the chain the decoy shares with the host.
    host.setUpCall(1001, {host.makeText("ff"), host.makeText("1")});
    decoy = host.decoyCallInfo();
    EXPECT_EQ(host.sendWith(decoy, MSG_CALL_FUNCTION), 1);
    EXPECT_EQ(host.resultValue(), Cell{std::int32_t{-1}});
    EXPECT_EQ(host.sendWith(decoy, MSG_RELEASE_RECORDS), 1);
    EXPECT_EQ(host.liveLibraryValues(), 0);
}

TEST_F(EntryProcedure, NullCallInfoIsAnsweredWithZero) {
    const refhost::EntryProcedure entry = entryProcedure();
    for (const std::uint32_t message : {0x9000u, 0x90000u, 0xC0000u, 0xD0000u, 0x540000u}) {
        EXPECT_EQ(entry(nullptr, message, 1, 2, nullptr), 0) << std::hex << message;
    }
    EXPECT_TRUE(host.defaultProcCalls().empty());
    EXPECT_EQ(host.callSequence(), "");
}

}  // namespace entry_cases
}  // namespace ludra::testing
