// Reading a paged Windows enumeration (sysinfo/services/enumeration_pages.h) against a
// scripted enumeration call: the pages kept, the bounds on calls and counts,
// and names that are not where they should be.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "tests/native/failing_allocator.h"
#include "platform/win_api.h"
#include "refhost/code_scope.h"
#include "sysinfo/services/enumeration_pages.h"

namespace ludra {
namespace {

constexpr std::size_t kEntry = 16;  // an entry of the scripted call: a name pointer, a number

// One scripted answer: entries to write (each a name and a number), whether
// more remain, and the bytes it says it needs.
struct Answer {
    std::vector<std::u16string> names;
    bool more = false;
    DWORD needed = 0;
    DWORD error = ERROR_MORE_DATA;  // with `more`: the error set; else TRUE is answered
    DWORD overstatement = 0;        // added to the count it answers
};

// Writes the scripted answers in turn, as Windows writes its entries: the
// entry array first, the names behind it in the same buffer.
struct ScriptedCall {
    explicit ScriptedCall(std::vector<Answer> scripted) : answers(std::move(scripted)) {}

    std::vector<Answer> answers;
    std::vector<DWORD> sizes;  // the size of each call's buffer
    std::size_t next = 0;

    BOOL operator()(unsigned char* buffer, DWORD size, DWORD* needed, DWORD* returned,
                    DWORD* resume) {
        const refhost::OutsideLibraryScope windowsCode;  // its memory is not the library's
        sizes.push_back(size);
        const Answer& a = answers.at(next++);
        unsigned char* names = buffer + a.names.size() * kEntry;
        for (std::size_t i = 0; i < a.names.size(); ++i) {
            const char16_t* at = reinterpret_cast<const char16_t*>(names);
            std::memcpy(buffer + i * kEntry, &at, sizeof at);
            std::memcpy(names, a.names[i].c_str(), 2 * (a.names[i].size() + 1));
            names += 2 * (a.names[i].size() + 1);
        }
        *returned = static_cast<DWORD>(a.names.size()) + a.overstatement;
        *needed = a.needed;
        *resume += static_cast<DWORD>(a.names.size());
        if (!a.more) return TRUE;
        SetLastError(a.error);
        return FALSE;
    }
};

std::vector<std::u16string> namesOf(const EnumerationPages& pages) {
    std::vector<std::u16string> names;
    for (const EnumerationPage* page = pages.first(); page != nullptr; page = page->next) {
        for (DWORD i = 0; i < page->count; ++i) {
            const char16_t* name = nullptr;
            std::memcpy(&name, page->entry(i, kEntry), sizeof name);
            names.push_back(page->holdsName(name) ? std::u16string(name) : u"?");
        }
    }
    return names;
}

TEST(EnumerationPages, PagesAreKeptInOrderAndEachCallGetsTheRoomAskedFor) {
    ScriptedCall call{{{{}, true, 100}, {{u"a", u"b"}, true, 40}, {{u"c"}, false, 0}}};
    EnumerationPages pages(kEntry);
    EXPECT_EQ(pages.read(std::ref(call)), PagingOutcome::Complete);
    EXPECT_EQ(namesOf(pages), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    // The probe has one entry's room; each page what was asked and one entry.
    EXPECT_EQ(call.sizes, (std::vector<DWORD>{kEntry, 100 + kEntry, 40 + kEntry}));
}

TEST(EnumerationPages, NoPageIsLargerThanOneAnswer) {
    ScriptedCall call{{{{}, true, 0xFFFFFFFFu}, {{u"a"}, false, 0}}};
    EnumerationPages pages(kEntry);
    EXPECT_EQ(pages.read(std::ref(call)), PagingOutcome::Complete);
    EXPECT_EQ(call.sizes.back(), kMostAnswerBytes);
}

// A Windows that breaks its own contract: a count beyond the entries the
// block can hold is cut to what it holds, and a name pointer that is odd,
// outside the block or not terminated inside it reads as no name.
TEST(EnumerationPages, CountsAndNamesAreBoundedToTheBlock) {
    ScriptedCall call{{{{}, true, 40}, {{u"a"}, false, 0, 0, 1000}}};
    EnumerationPages pages(kEntry);
    ASSERT_EQ(pages.read(std::ref(call)), PagingOutcome::Complete);
    const EnumerationPage* page = pages.first();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->count, (40 + kEntry) / kEntry);

    const unsigned char* block = page->entry(0, kEntry);
    const char16_t* name = nullptr;
    std::memcpy(&name, block, sizeof name);
    EXPECT_TRUE(page->holdsName(name));
    EXPECT_FALSE(page->holdsName(nullptr));
    EXPECT_FALSE(page->holdsName(reinterpret_cast<const unsigned char*>(name) + 1));  // odd
    EXPECT_FALSE(page->holdsName(block - 2));                                         // before
    EXPECT_FALSE(page->holdsName(block + page->blockSize));                           // after
    // The block's last unit is not zero: a name that runs into it ends nowhere.
    auto* last = const_cast<unsigned char*>(block) + page->blockSize - 2;
    std::memset(last, 0x41, 2);
    EXPECT_FALSE(page->holdsName(last));
}

TEST(EnumerationPages, AFailedCallEndsTheReadWithItsErrorKept) {
    ScriptedCall call{{{{}, true, 40}, {{u"a"}, true, 40}, {{}, true, 0, ERROR_ACCESS_DENIED}}};
    EnumerationPages pages(kEntry);
    EXPECT_EQ(pages.read(std::ref(call)), PagingOutcome::Failed);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
}

// A page that keeps delivering nothing while asking for more is asked a few
// times only; a page that delivers starts the count again.
TEST(EnumerationPages, PagesThatDeliverNothingAreAskedAFewTimesOnly) {
    std::vector<Answer> answers(10, Answer{{}, true, 8});
    answers.insert(answers.begin() + 2, Answer{{u"a"}, true, 8});
    ScriptedCall call{answers};
    EnumerationPages pages(kEntry);
    EXPECT_EQ(pages.read(std::ref(call)), PagingOutcome::Failed);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_MORE_DATA});
    // The probe and one more, a page that delivered, then the bound.
    EXPECT_EQ(call.sizes.size(), 3u + EnumerationPages::kMostCallsPerPage);
}

TEST(EnumerationPages, ABlockThatCannotBeHadEndsTheReadWithNothingKept) {
    for (std::int64_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ScriptedCall call{{{{}, true, 40}, {{u"a"}, true, 40}, {{u"b"}, false, 0}}};
        EnumerationPages pages(kEntry);
        const testing::AllocationFailure failure(n);
        EXPECT_EQ(pages.read(std::ref(call)), PagingOutcome::OutOfMemory);
        EXPECT_EQ(call.sizes.size(), std::size_t(n - 1));
    }
}

}  // namespace
}  // namespace ludra
