// The listings write their rows the same way: one cell handle for the whole
// listing, bound cell by cell, so that a row costs the host no value of its
// own (no NewValue and FreeValue per row).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "bridge/module_handle.h"
#include "bridge/script_functions.h"
#include "fakewin/fake_module.h"
#include "fakewin/services/fake_services.h"
#include "glue/heap_block.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "tests/native/sysinfo/processes/process_list_fixture.h"

namespace ludra::testing {
namespace {

class ListWritingTest : public HostTest {
protected:
    ListWritingTest() {
        recordModuleHandle(fakewin::kLibraryModule);  // the catalogue's strings
        setUpStandardMachine();
        fakewin::serviceManager().services = {
            {u"Windows Event Log", u"eventlog", fakewin::kServiceRunning},
            {u"Print Spooler", u"Spooler", fakewin::kServiceStopped},
            {u"Remote Procedure Call", u"RpcSs", fakewin::kServicePaused},
            {u"Task Scheduler", u"Schedule", fakewin::kServiceRunning},
        };
    }
};

// A column name is carried in a text of 31 characters: every name the
// listings use today is shorter, so only a longer one shows where it is cut.
TEST_F(ListWritingTest, AColumnNameIsCutAt31Characters) {
    const std::u16string name31(31, u'n');
    const std::u16string name40 = std::u16string(31, u'm') + u"123456789";
    const ColumnSpec specs[] = {
        {name31.c_str(), kTypeInteger, 0},
        {name40.c_str(), kTypeCharacter, 255},
    };
    const HostValue value = host.makeList();
    duringMessage(host, [&] {
        const ValueHandle listValue(value);
        std::optional<ListHandle> list = listHeldBy(listValue);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(defineColumns(*list, 1, specs), 3);
    });
    const refhost::ListSnapshot list = host.readListOf(value);
    ASSERT_EQ(list.columns.size(), 2u);
    EXPECT_EQ(list.columns[0].name, std::u32string(31, U'n'));
    EXPECT_EQ(list.columns[1].name, std::u32string(31, U'm'));
}

TEST_F(ListWritingTest, EveryListingMakesOneValueForAllItsCells) {
    struct Case {
        const char* name;
        std::uint32_t message;
        std::function<void(refhost::ReferenceHost&, HostValue list)> setUp;
        std::size_t leastRows;
    };
    const auto call = [](FunctionId id, bool flags) {
        return [id, flags](refhost::ReferenceHost& h, HostValue list) {
            std::vector<HostValue> params{list};
            if (flags) params.insert(params.end(), {h.makeBool(true), h.makeBool(true)});
            h.setUpCall(static_cast<std::int32_t>(id), params);
        };
    };
    const auto inRecordZero = [](refhost::ReferenceHost& h, HostValue list) {
        h.addParam(0, list);
    };
    const Case cases[] = {
        {"$getprocesslist with modules and threads", MSG_CALL_FUNCTION,
         call(FunctionId::GetProcessList, true), 11},
        {"$getservicelist", MSG_CALL_FUNCTION, call(FunctionId::GetServiceList, false), 4},
        {"MSG_CONSTANTS", MSG_CONSTANTS, inRecordZero, 5},
        {"MSG_FUNCTIONS", MSG_FUNCTIONS, inRecordZero, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.resetChain();
        const HostValue list = host.makeList();
        c.setUp(host, list);
        host.clearCalls();
        host.send(c.message);
        // The cell handle's own value, and for a function call its result.
        const std::size_t results = c.message == MSG_CALL_FUNCTION ? 1 : 0;
        EXPECT_EQ(host.callsTo("NewValue").size(), 1 + results);
        EXPECT_EQ(host.callsTo("FreeValue").size(), 1u);
        EXPECT_GE(host.readListOf(list).rows.size(), c.leastRows);
        host.send(MSG_RELEASE_RECORDS);
    }
}

// A text given whole is cut at the 32,767 characters a cell takes, and
// nothing is written past the scratch it is converted in (from the heap, so
// that the sanitizer sees its end); a malformed unit shows as U+FFFD.
TEST_F(ListWritingTest, AWholeTextIsCutAt32767CharactersInsideItsScratch) {
    std::u16string longer(40'000, u'w');
    longer[1] = 0xDC00;
    const HostValue value = host.makeList();
    duringMessage(host, [&] {
        const ValueHandle listValue(value);
        std::optional<ListHandle> list = listHeldBy(listValue);
        ASSERT_TRUE(list.has_value());
        const ColumnSpec specs[] = {{u"Whole", kTypeCharacter, kWholeTextCharacters}};
        defineColumns(*list, 1, specs);
        const HeapArray<WholeTextScratch> scratch(1);
        ASSERT_TRUE(scratch);
        ValueHandle cell;
        RowWriter row(*list, cell);
        row.setWholeText(1, longer.data(), static_cast<std::int32_t>(longer.size()), scratch[0]);
    });
    std::u32string expected(32'767, U'w');
    expected[1] = 0xFFFD;
    EXPECT_EQ(host.readListOf(value).rows.at(0).at(0), refhost::Cell{expected});
}

// The host refusing a row (AddRow answering -1) ends every listing there:
// -2, the list marked, the rows before the refused one as they were, none
// after it: a listing that went on would hand over rows with one missing
// between them.
TEST_F(ListWritingTest, ARowTheHostRefusesEndsEveryListingWithMinusTwo) {
    struct Case {
        const char* name;
        FunctionId id;
        bool flags;
    };
    const Case cases[] = {
        {"$getprocesslist with modules and threads", FunctionId::GetProcessList, true},
        {"$getservicelist", FunctionId::GetServiceList, false},
        {"$getprocessdetails", FunctionId::GetProcessDetails, false},
        {"$getservicedetails", FunctionId::GetServiceDetails, false},
        {"$getsysteminfo", FunctionId::GetSystemInfo, false},
    };
    for (const Case& c : cases) {
        const auto listing = [&](std::optional<std::int64_t> refused) {
            host.resetChain();
            host.clearFaults();
            const HostValue list = host.makeList();
            std::vector<HostValue> params{list};
            if (c.flags) params.insert(params.end(), {host.makeBool(true), host.makeBool(true)});
            if (refused) {
                host.setFault(refhost::Fault::AddRowRefused, 0,
                              refhost::FaultWhen::onlyCall(*refused));
            }
            const refhost::CallResult result = host.call(static_cast<std::int32_t>(c.id), params);
            return std::make_pair(result, host.readListOf(list));
        };
        const auto [clean, all] = listing(std::nullopt);
        ASSERT_EQ(clean.result, refhost::Cell{std::int32_t{0}}) << c.name;
        for (std::size_t refused = 1; refused <= std::min<std::size_t>(all.rows.size(), 4);
             ++refused) {
            SCOPED_TRACE(std::string(c.name) + ", row " + std::to_string(refused) + " refused");
            const auto [result, listed] = listing(std::int64_t(refused));
            EXPECT_EQ(result.result, refhost::Cell{std::int32_t{-2}});
            EXPECT_TRUE(result.paramChanged);
            EXPECT_EQ(listed.columns, all.columns);
            EXPECT_EQ(listed.rows, std::vector<std::vector<refhost::Cell>>(
                                       all.rows.begin(), all.rows.begin() + long(refused - 1)));
        }
    }
}

}  // namespace
}  // namespace ludra::testing
