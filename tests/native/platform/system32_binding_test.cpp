// The System32 DLLs the library loads itself (platform/system32_dlls.h): from
// System32 only, once, at the first call that needs one, freed at unload;
// a DLL that cannot be loaded is a failure of the call that needed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakewin/machine/fake_library_loading.h"
#include "platform/system32_dlls.h"
#include "sysinfo/functions.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/message_outcome.h"

namespace ludra::testing {
namespace {

using refhost::Cell;

constexpr std::int32_t kDecToHex = 1000;
constexpr std::int32_t kGetOsVersion = 1004;
constexpr std::int32_t kGetConnections = 1012;

class System32BindingTest : public HostTest {
protected:
    System32BindingTest() {
        resetFakes();
        win::freeSystem32Dlls();  // whatever earlier tests loaded
        fakewin::resetLibraryLoading();
    }
    ~System32BindingTest() override { resetFakes(); }

    static fakewin::LibraryLoading& loading() { return fakewin::libraryLoading(); }
    static std::vector<std::u16string> loaded() {
        std::vector<std::u16string> names;
        for (const fakewin::LibraryLoad& load : loading().loads) {
            EXPECT_EQ(load.flags, LOAD_LIBRARY_SEARCH_SYSTEM32)
                << std::string(load.name.begin(), load.name.end());
            names.push_back(load.name);
        }
        return names;
    }

    Cell call(std::int32_t id, const std::vector<HostValue>& params) {
        const refhost::CallResult called = host.call(id, params);
        EXPECT_EQ(called.reply, 1);
        return called.result;
    }
    Cell connections() { return call(kGetConnections, {host.makeList()}); }
};

TEST_F(System32BindingTest, EachDllIsLoadedFromSystem32OnceAtTheFirstCallThatNeedsIt) {
    call(kDecToHex, {host.makeInteger(255)});
    EXPECT_TRUE(loaded().empty()) << "a function that needs neither loaded one";
    EXPECT_EQ(connections(), Cell{0});
    EXPECT_EQ(loaded(), std::vector<std::u16string>{u"iphlpapi.dll"});
    EXPECT_NE(call(kGetOsVersion, {}), Cell{std::u32string(U"0.0")});
    EXPECT_EQ(connections(), Cell{0});
    EXPECT_EQ(loaded(), (std::vector<std::u16string>{u"iphlpapi.dll", u"netapi32.dll"}));
    EXPECT_TRUE(loading().frees.empty());
}

TEST_F(System32BindingTest, TheUnloadFreesWhatWasLoadedAndALaterCallLoadsAgain) {
    connections();
    call(kGetOsVersion, {});
    releaseKeptState();
    EXPECT_EQ(loading().frees.size(), 2u);
    releaseKeptState();
    EXPECT_EQ(loading().frees.size(), 2u) << "freed twice";
    connections();
    EXPECT_EQ(loaded().size(), 3u);
}

// The listing reports the calls that could not be made, with the load's error.
TEST_F(System32BindingTest, ADllThatCannotBeLoadedIsAFailureOfTheCallThatNeedsIt) {
    loading().missing = {u"iphlpapi.dll", u"netapi32.dll"};
    EXPECT_EQ(connections(), Cell{-2});
    // Each of its four tables, as when Windows fails each.
    const auto reports = host.errorReports();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].code, ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(refhost::toUtf8(reports[0].text).rfind("GetExtendedTcpTable (IPv4)/", 0), 0u);
    host.clearReports();
    // $getosversion reports nothing, as for any failure of the workstation's answer.
    EXPECT_EQ(call(kGetOsVersion, {}), Cell{std::u32string(U"0.0")});
    EXPECT_TRUE(host.errorReports().empty());
    // Once it can be loaded, it is.
    loading().missing.clear();
    EXPECT_EQ(connections(), Cell{0});
}

}  // namespace
}  // namespace ludra::testing
