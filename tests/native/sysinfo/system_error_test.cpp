// reportSystemError: the code as the failed call left it, and the text
// "<call>/ <system message>" cut at 255 characters.
#include "sysinfo/system_error.h"

#include <gtest/gtest.h>

#include "fakewin/fake_machine.h"
#include "tests/native/host_fixture.h"

namespace ludra::testing {
namespace {

class SystemErrorTest : public HostTest {
protected:
    SystemErrorTest() { fakewin::resetMachine(); }

    // Sets the last error to `code` and reports it for `apiName`; returns the
    // one report the host received.
    refhost::ErrorReport report(DWORD code, const char16_t* apiName) {
        duringMessage(host, [&] {
            SetLastError(code);
            reportSystemError(apiName);
        });
        EXPECT_EQ(host.errorReports().size(), 1u);
        return host.errorReports().empty() ? refhost::ErrorReport{} : host.errorReports().back();
    }
};

TEST_F(SystemErrorTest, TheTextIsTheCallTheSeparatorAndTheSystemMessageWithItsLineEnd) {
    const refhost::ErrorReport sent = report(5, u"OpenProcess");
    EXPECT_EQ(sent.code, 5u);
    EXPECT_EQ(sent.text, U"OpenProcess/ Access is denied.\r\n");

    ASSERT_EQ(fakewin::machine().formatMessageCalls.size(), 1u);
    const fakewin::FormatMessageCall& call = fakewin::machine().formatMessageCalls[0];
    EXPECT_EQ(call.flags, 0x1200u);
    EXPECT_EQ(call.source, nullptr);
    EXPECT_EQ(call.messageId, 5u);
    EXPECT_EQ(call.languageId, 0x400u);
    EXPECT_EQ(call.size, 256u);
    EXPECT_FALSE(call.arguments);
}

// Whenever Windows yields no message the text is the call's name and "/ ",
// and the code is still the one the failed call left (not FormatMessageW's).
TEST_F(SystemErrorTest, NoMessageLeavesTheNameAndTheSeparator) {
    struct Case {
        const char* name;
        DWORD code;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"a code without a message", 0x12345, [] {}},
        {"a message of 256 units, one too many with its terminator", 77,
         [] { fakewin::machine().messages[77] = std::u16string(256, u'm'); }},
        {"a message of 300 units", 78,
         [] { fakewin::machine().messages[78] = std::u16string(300, u'm'); }},
        {"FormatMessageW failing", 5,
         [] { fakewin::failCall(fakewin::Call::FormatMessage, ERROR_NOT_ENOUGH_MEMORY); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakewin::resetMachine();
        host.clearReports();
        c.arrange();
        const refhost::ErrorReport sent = report(c.code, u"Module32First");
        EXPECT_EQ(sent.code, c.code);
        EXPECT_EQ(sent.text, U"Module32First/ ");
    }
}

// 39 characters of name and 2 of separator leave room for 214 of the message.
TEST_F(SystemErrorTest, ALongMessageLosesItsEndAt255Characters) {
    std::u16string message;
    for (int i = 0; i < 255; ++i) message.push_back(static_cast<char16_t>(u'a' + i % 26));
    fakewin::machine().messages[1000] = message;
    const refhost::ErrorReport sent = report(1000, u"CreateToolhelp32Snapshot (of processes)");
    const std::u32string expected = U"CreateToolhelp32Snapshot (of processes)/ " +
                                    std::u32string(message.begin(), message.begin() + 214);
    EXPECT_EQ(sent.text, expected);
    EXPECT_EQ(sent.text.size(), 255u);
}

TEST_F(SystemErrorTest, ACharacterOutsideTheBmpCountsOnce) {
    fakewin::machine().messages[1001] = u"\U0001F600 gone.\r\n";
    EXPECT_EQ(report(1001, u"Thread32First").text, U"Thread32First/ \U0001F600 gone.\r\n");
}

}  // namespace
}  // namespace ludra::testing
