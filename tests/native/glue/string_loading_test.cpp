// Loading the library's strings: the fake LoadStringW against strings.rc, and
// loadStringChars / loadStringText with their cuts, bounds and host calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/module_handle.h"
#include "fakewin/fake_module.h"
#include "fakewin/fault_points.h"
#include "glue/host_text.h"
#include "glue/string_loading.h"
#include "tests/native/host_fixture.h"
#include "platform/native_windows.h"
#include "tests/native/glue/text_support.h"

namespace ludra {
namespace {

using refhost::Fault;
using testing::duringMessage;

// --- The fake LoadStringW serves strings.rc the way Windows serves a DLL's ---

class FakeStringTable : public ::testing::Test {
protected:
    // Overridden strings and injected faults live in the fake module, outside the fixture. Without
    // this reset they would leak into the tests that run next.
    ~FakeStringTable() override {
        fakewin::restoreStrings();
        fakewin::resetFaults();
    }
    static HINSTANCE module() { return static_cast<HINSTANCE>(fakewin::kLibraryModule); }
};

TEST_F(FakeStringTable, ServesTheStringsOfTheResourceScriptVerbatim) {
    const std::pair<UINT, std::u16string> cases[] = {
        {1000, u"Ludra"},
        {19999, u"kLud"},
        {31000, u"LudraProc"},
        {8002,
         u"$getprocesslist:$getprocesslist(list, [bool bListModules, bool bListThreads]) "
         u"Returns a list of running processes. bListMoules=ktrue: Process modules will be "
         u"listed, bListThreads=kTrue: Process threads will be listed"},
    };
    for (const auto& [number, text] : cases) {
        // Room for 255 units and the terminator, enough for the longest text of the cases to
        // arrive whole.
        char16_t buffer[256];
        // The returned count leaves out the terminator.
        EXPECT_EQ(LoadStringW(module(), number, buffer, 256), static_cast<int>(text.size()));
        EXPECT_EQ(std::u16string(buffer), text) << number;
    }
}

TEST_F(FakeStringTable, CutsToOneUnitLessThanTheBufferAndTerminates) {
    struct Case {
        int bufferMax;
        int delivered;
        std::u16string text;
    };
    // One unit of the buffer goes to the terminator. Size 6 holds the five units of "Ludra", size
    // 5 cuts it to "Ludr", and size 1 has room for the terminator only and so delivers 0.
    for (const Case& c :
         {Case{6, 5, u"Ludra"}, Case{5, 4, u"Ludr"}, Case{2, 1, u"L"}, Case{1, 0, u""}}) {
        // Filled with x so that the terminator has to come from the call; a zeroed buffer would
        // hide its absence.
        char16_t buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
        EXPECT_EQ(LoadStringW(module(), 1000, buffer, c.bufferMax), c.delivered) << c.bufferMax;
        EXPECT_EQ(std::u16string(buffer), c.text) << c.bufferMax;
    }
}

TEST_F(FakeStringTable, MissingStringsAndOtherModulesDeliverNothing) {
    char16_t buffer[16];
    EXPECT_EQ(LoadStringW(module(), 1001, buffer, 16), 0);
    EXPECT_EQ(LoadStringW(module(), 2, buffer, 16), 0);
    // String 1000 exists in the library's module, so the null module alone is what makes this call
    // deliver nothing.
    EXPECT_EQ(LoadStringW(nullptr, 1000, buffer, 16), 0);
    EXPECT_NE(GetLastError(), 0u);
}

TEST_F(FakeStringTable, AnInjectedFailureSetsTheLastError) {
    // The last argument limits the fault to one call, which is why the same load delivers its 5
    // units right after the failing one.
    fakewin::failCall(fakewin::Call::LoadString, ERROR_NOT_ENOUGH_MEMORY, 1);
    char16_t buffer[16];
    EXPECT_EQ(LoadStringW(module(), 1000, buffer, 16), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(LoadStringW(module(), 1000, buffer, 16), 5);
}

// --- loadStringChars and loadStringText ----------------------------------

class StringLoadingTest : public testing::HostTest {
protected:
    // module() reads this handle back through libraryModule(), so it has to be recorded before a
    // test loads anything.
    StringLoadingTest() { recordModuleHandle(fakewin::kLibraryModule); }
    ~StringLoadingTest() override {
        fakewin::restoreStrings();
        fakewin::resetFaults();
    }
    static void* module() { return libraryModule(); }

    // Loads into a 256-character array; the count and the characters.
    std::u32string load(std::uint32_t number, std::int32_t capacity) {
        // 512 characters are more than the largest capacity passed to load, which is 400, so the
        // array has room for each capacity as it stands; the limit of 256 has to come from
        // loadStringChars.
        char32_t characters[512] = {};
        std::int32_t count = 0;
        duringMessage(host,
                      [&] { count = loadStringChars(module(), number, characters, capacity); });
        // A negative count would turn into a huge size when cast, so it is raised to 0 first.
        return std::u32string(characters, static_cast<std::size_t>(std::max(count, 0)));
    }

    // What AdjustText was handed: the count of its one call, or -1.
    std::int32_t adjustedCount() const {
        // The third argument of AdjustText is the character count, logged as text. The answer -1
        // stands for no call as well as for more than one, so a repeated call fails the comparison
        // too.
        const auto calls = host.callsTo("AdjustText");
        return calls.size() == 1 ? std::stoi(calls[0].args[2]) : -1;
    }
};

TEST_F(StringLoadingTest, AStringLoadsThroughAdjustText) {
    EXPECT_EQ(load(1000, 255), U"Ludra");
    // The host gets the count without the terminator.
    EXPECT_EQ(adjustedCount(), 5);
}

TEST_F(StringLoadingTest, NothingLoadedMeansTheHostIsNotCalled) {
    struct Case {
        const char* name;
        std::uint32_t number;
        std::int32_t capacity;
        bool windowsCalled;
    };
    // With capacity 1 Windows is still asked and delivers 0 units. With capacity 0 the function
    // has to return before it calls Windows at all.
    const Case cases[] = {
        {"a number without a string", 1001, 255, true},
        {"a string that is empty", 5000, 255, true},
        {"room for the terminator only", 1000, 1, true},
        {"no room at all", 1000, 0, false},
    };
    fakewin::overrideString(5000, u"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clearCalls();
        // The counter of the fake runs on across the cases, so each one compares the difference
        // and not the total.
        const int loadsBefore = fakewin::callCount(fakewin::Call::LoadString);
        EXPECT_EQ(load(c.number, c.capacity), U"");
        EXPECT_EQ(host.callCount("AdjustText"), 0);
        EXPECT_EQ(fakewin::callCount(fakewin::Call::LoadString) - loadsBefore,
                  c.windowsCalled ? 1 : 0);
    }
}

TEST_F(StringLoadingTest, WithoutAModuleHandleNothingIsCalled) {
    HostTextBuffer<80> text;
    initText(text);
    // A length left over from earlier use: the load must set it to 0 even when it gives up for
    // want of a module.
    text->length = 3;
    const int loadsBefore = fakewin::callCount(fakewin::Call::LoadString);
    duringMessage(host, [&] { EXPECT_EQ(loadStringText(nullptr, 1000, *text), 0); });
    EXPECT_EQ(testing::lengthOf(*text), 0);
    EXPECT_EQ(fakewin::callCount(fakewin::Call::LoadString), loadsBefore);
    EXPECT_EQ(host.callCount("AdjustText"), 0);
}

TEST_F(StringLoadingTest, WindowsFailingLoadsNothing) {
    // A failing LoadStringW gives the same result as a missing string: a count of 0 and no call to
    // the host.
    fakewin::failCall(fakewin::Call::LoadString, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(load(1000, 255), U"");
    EXPECT_EQ(host.callCount("AdjustText"), 0);
}

// Windows cuts to capacity - 1 units; a capacity above 256 is taken as 256.
TEST_F(StringLoadingTest, ALongStringIsCutToOneBelowTheCapacity) {
    fakewin::overrideString(6000, std::u16string(300, u'w'));
    struct Case {
        std::int32_t capacity;
        std::int32_t characters;
    };
    // Capacity 255 leaves 254 units and 256 leaves 255. Capacities 257 and 400 are both taken as
    // 256, so they stop at 255 as well, although the string has 300 units.
    for (const Case c : {Case{255, 254}, Case{256, 255}, Case{257, 255}, Case{400, 255}}) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity));
        host.clearCalls();
        EXPECT_EQ(load(6000, c.capacity), std::u32string(std::size_t(c.characters), U'w'));
        EXPECT_EQ(adjustedCount(), c.characters);
    }
}

TEST_F(StringLoadingTest, SurrogatePairsBecomeOneCharacterAndACutPairIsDropped) {
    fakewin::overrideString(6001, u"A\U0001F600B");
    EXPECT_EQ(load(6001, 255), U"A\U0001F600B");
    // The text is four UTF-16 units, but AdjustText is handed code points: A, the pair as one, and
    // B make 3.
    EXPECT_EQ(adjustedCount(), 3);

    // 253 units and a pair: Windows' cut at 254 units splits the pair.
    fakewin::overrideString(6002, std::u16string(253, u'a') + u"\U0001F600");
    // The 254 units that arrive are 253 letters and the high half of the pair. The half has no
    // partner, so the conversion ends before it.
    EXPECT_EQ(load(6002, 255), std::u32string(253, U'a'));
}

// The host's answer is the count, but never one outside the array.
TEST_F(StringLoadingTest, AdjustTextAnswersAreBoundedToTheCapacity) {
    struct Case {
        std::int64_t answer;
        std::int32_t charsCount;  // loadStringChars, capacity 255
        std::int32_t textLength;  // loadStringText into a text of capacity 80
    };
    // The answer is held between 0 and the room of the target. -5 becomes 0; 200 fits the capacity
    // of 255 but is cut to 80 in the text; 300 and 1 << 30 are cut to 255 and 80.
    for (const Case c : {Case{3, 3, 3}, Case{0, 0, 0}, Case{-5, 0, 0}, Case{200, 200, 80},
                         Case{300, 255, 80}, Case{1 << 30, 255, 80}}) {
        SCOPED_TRACE("AdjustText answers " + std::to_string(c.answer));
        host.setFault(Fault::AdjustTextAnswer, c.answer);
        char32_t characters[256];
        HostTextBuffer<80> text;
        initText(text);
        duringMessage(host, [&] {
            EXPECT_EQ(loadStringChars(module(), 1000, characters, 255), c.charsCount);
            EXPECT_EQ(loadStringText(module(), 1000, *text), c.textLength);
        });
        EXPECT_EQ(testing::lengthOf(*text), c.textLength);
        host.clearFault(Fault::AdjustTextAnswer);
    }
}

TEST_F(StringLoadingTest, ALongerAnswerThanTheHostWroteReadsAsZeros) {
    host.setFault(Fault::AdjustTextAnswer, 9);  // "Ludra" is 5 characters
    char32_t characters[256];
    // Marks the array, so that the zeros expected behind "Ludra" can only come from
    // loadStringChars and not from what the array held before.
    std::fill(std::begin(characters), std::end(characters), U'#');
    std::int32_t count = 0;
    duringMessage(host, [&] { count = loadStringChars(module(), 1000, characters, 255); });
    // The answer 9 lies within the capacity and is accepted as it is, although only 5 characters
    // were loaded.
    ASSERT_EQ(count, 9);
    EXPECT_EQ(std::u32string(characters, 9),
              (std::u32string{U'L', U'u', U'd', U'r', U'a', 0, 0, 0, 0}));
}

TEST_F(StringLoadingTest, TheHostMayRewriteTheCharactersInPlace) {
    host.setAdjustText([](char32_t* characters, std::int32_t, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) characters[i] = characters[i] + 1;
        return count;
    });
    HostTextBuffer<80> text;
    initText(text);
    duringMessage(host, [&] { loadStringText(module(), 19999, *text); });
    ASSERT_EQ(testing::lengthOf(*text), 4);
    EXPECT_EQ(characterAt(*text, 0), U'l');
    EXPECT_EQ(characterAt(*text, 3), U'e');
}

}  // namespace
}  // namespace ludra
