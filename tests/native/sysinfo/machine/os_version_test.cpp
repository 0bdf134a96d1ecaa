// $getosversion through the reference host over the fake workstation
// information.
#include <gtest/gtest.h>

#include "fakewin/fake_machine.h"
#include "fakewin/machine/fake_workstation.h"
#include "fakewin/services/fake_services.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/native/host_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;

// Each test sets the fake workstation's version or makes its query fail, sends message 1004
// through the host and compares the text that comes back. The fixture resets the fake machine
// before each test and checks buffers and reports after it. The registration at the end runs
// during static initialisation and gives the fault walk its own expectation for the same message.
constexpr std::int32_t kGetOsVersion = 1004;

class OsVersionTest : public testing::HostTest {
protected:
    OsVersionTest() { fakewin::resetMachine(); }
    // Runs after every test, so an unfreed or wrongly freed buffer fails even a test that compares
    // only texts. The empty error reports also mean that a failing NetWkstaGetInfo must stay
    // unreported.
    void TearDown() override {
        EXPECT_EQ(fakewin::unfreedNetBuffers(), 0);
        EXPECT_EQ(fakewin::workstation().invalidFrees, 0);
        EXPECT_TRUE(host.errorReports().empty());
        HostTest::TearDown();
    }

    // The reply must be 1 for wrong parameters and failed queries too; only the text tells the
    // outcomes apart.
    Cell versionText(const std::vector<HostValue>& params = {}) {
        const refhost::CallResult called = host.call(kGetOsVersion, params);
        EXPECT_EQ(called.reply, 1);
        return called.result;
    }
};

Cell text(const char32_t* characters) {
    return Cell{std::u32string(characters)};
}

TEST_F(OsVersionTest, GivesMajorDotMinorOfTheWorkstation) {
    const struct {
        DWORD major;
        DWORD minor;
        const char32_t* expected;
    } cases[] = {
        {6, 1, U"6.1"},
        {10, 0, U"10.0"},
        {0, 0, U"0.0"},
        {123456789, 987654321, U"123456789.987654321"},
        // Read as signed 32-bit numbers, written out in full.
        {0xFFFFFFFF, 0x80000000, U"-1.-2147483648"},
    };
    for (const auto& c : cases) {
        fakewin::workstation().majorVersion = c.major;
        fakewin::workstation().minorVersion = c.minor;
        EXPECT_EQ(versionText(), text(c.expected)) << c.major << '.' << c.minor;
        // Checked per case, so that a leak is pinned to the version that caused it.
        EXPECT_EQ(fakewin::unfreedNetBuffers(), 0);
    }
}

TEST_F(OsVersionTest, AFailingNetWkstaGetInfoGivesZeroDotZeroAndFreesNothing) {
    fakewin::workstation().status = 2138;  // the workstation service is not started
    EXPECT_EQ(versionText(), text(U"0.0"));

    // Back to success, so that the second failure comes from failCall alone.
    fakewin::workstation().status = NERR_Success;
    fakewin::failCall(fakewin::Call::NetWkstaGetInfo, ERROR_ACCESS_DENIED);
    EXPECT_EQ(versionText(), text(U"0.0"));
    // One query for each versionText call: a failure is not retried.
    EXPECT_EQ(fakewin::workstation().getInfoCalls, 2);
}

TEST_F(OsVersionTest, AnyParameterGivesAnEmptyTextWithoutAskingWindows) {
    EXPECT_EQ(versionText({host.makeInteger(1)}), text(U""));
    EXPECT_EQ(versionText({host.makeText("x"), host.makeText("y")}), text(U""));
    EXPECT_EQ(fakewin::workstation().getInfoCalls, 0);
}

// --- Windows-fault walk ------------------------------------------------------

// As described: the version the fake workstation reports, "0.0" when
// NetWkstaGetInfo fails, and that one call. Any other call: an empty text and
// no Windows call.
[[maybe_unused]] const bool kFaultWalkScenario = testing::registerFaultWalkScenario(
    "$getosversion", [](testing::Scenario& s, const testing::MessageCase& c) {
        using fakewin::Call;
        if (c.shape != testing::CallShape::AsDescribed) return testing::expectResult(s, text(U""));
        testing::expectResult(
            s,
            [](const std::optional<testing::Injection>& injection) {
                // An injection into any other call leaves 6.1; an empty optional is tested before
                // it is dereferenced.
                return text(injection && injection->call == Call::NetWkstaGetInfo ? U"0.0"
                                                                                  : U"6.1");
            },
            testing::countsOf({{Call::NetWkstaGetInfo, 1}}));
    });

}  // namespace
}  // namespace ludra
