// The very first call a process makes into the library. The library captures
// the host's service tables from it, once, so this runs in an executable of
// its own. The including file defines ludra::testing::entryProcedure() and
// ludra::testing::libraryUntouched(): true while nothing has called the library yet.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bridge/messages.h"
#include "refhost/host_contract.h"
#include "refhost/reference_host.h"

namespace ludra::testing {

refhost::EntryProcedure entryProcedure();
bool libraryUntouched();

namespace first_call_cases {

using refhost::Cell;
using refhost::ReferenceHost;

// The call arrives before any catalogue message: the tables come from its own
// CallInfo, and the function's result reaches the host through them. Before
// it, CallInfos that lack a table or the DefaultProc cell: nothing can be
// answered through them, so each message is answered 0 and nothing is
// captured from them (a later message would otherwise call through null).
TEST(FirstCall, CallFunctionTakesTheTablesFromItsOwnCallInfo) {
    ASSERT_TRUE(libraryUntouched()) << "another call reached the library first";
    ReferenceHost host(entryProcedure());
    ASSERT_NE(entryProcedure(), nullptr);

    namespace call_info = refhost::contract::call_info;
    for (const std::size_t missing : {call_info::kGeneralServices, call_info::kDefaultProcCell,
                                      call_info::kValueServices, call_info::kListServices}) {
        SCOPED_TRACE(missing);
        alignas(8) unsigned char incomplete[call_info::kSize];
        std::memcpy(incomplete, &host.callInfo(), sizeof incomplete);
        refhost::contract::writeAt(incomplete, missing, static_cast<const void*>(nullptr));
        auto* const info = reinterpret_cast<CallInfo*>(incomplete);
        EXPECT_EQ(entryProcedure()(nullptr, 0x90000, 0, 0, info), 0);
        EXPECT_EQ(entryProcedure()(nullptr, 0x9000, 1, 2, info), 0);
    }
    EXPECT_TRUE(host.defaultProcCalls().empty());

    // $hextodec with two parameters: -1 however far the function is written.
    host.setUpCall(1001, {host.makeText("ff"), host.makeText("1")});
    EXPECT_EQ(host.send(MSG_CALL_FUNCTION), 1);
    EXPECT_EQ(host.resultValue(), Cell{std::int32_t{-1}});
    EXPECT_EQ(host.callCount("NewValue"), 1);

    EXPECT_EQ(host.send(MSG_RELEASE_RECORDS), 1);
    EXPECT_EQ(host.liveLibraryValues(), 0);
    EXPECT_EQ(host.send(0x90000), 525);
    EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
}

}  // namespace first_call_cases
}  // namespace ludra::testing
