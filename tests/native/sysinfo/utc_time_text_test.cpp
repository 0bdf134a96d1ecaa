// The creation-time text read back: every text formatUtcTime writes parses
// to the start of its millisecond, and nothing else parses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sysinfo/utc_time_text.h"

namespace ludra {
namespace {

bool parse(const std::u16string& text, std::int64_t& fileTime) {
    return parseUtcTime(text.c_str(), static_cast<std::int32_t>(text.size()), fileTime);
}

TEST(UtcTimeText, WhatIsWrittenReadsBackAsTheStartOfItsMillisecond) {
    const std::int64_t times[] = {
        1,                    // 1601-01-01T00:00:00.000Z
        125962560009990000,   // 2000-02-29T00:00:00.999Z
        126227808000000000,   // 2001-01-01, after a leap year divisible by 400
        134421022141234567,   // 2026-12-18T21:16:54.123Z, and some 100 ns units
        157520160000000000,   // 2100-03-01: 2100, divisible by 100 and not 400, has no leap day
        2650467743999999999,  // 9999-12-31T23:59:59.999Z
    };
    for (const std::int64_t time : times) {
        SCOPED_TRACE(time);
        char16_t text[kUtcTimeUnits + 1];
        ASSERT_EQ(formatUtcTime(time, text), kUtcTimeUnits);
        std::int64_t read = -1;
        ASSERT_TRUE(parse(text, read));
        EXPECT_EQ(read, time - time % 10'000);
    }
}

TEST(UtcTimeText, OnlyTheWrittenFormParses) {
    const char16_t* const texts[] = {
        u"",
        u"2026-12-18T21:16:54.123",
        u"2026-12-18T21:16:54.123Z ",
        u"2026-12-18T21:16:54.1234Z",
        u"2026-12-18T21:16:54Z",
        u"2026-12-18t21:16:54.123z",
        u"2026-12-18 21:16:54.123Z",
        u"2026/12/18T21:16:54.123Z",
        u"2026-12-18T21:16:54,123Z",
        u"2026-13-18T21:16:54.123Z",
        u"2026-00-18T21:16:54.123Z",
        u"2026-12-00T21:16:54.123Z",
        u"2026-04-31T21:16:54.123Z",
        u"2026-02-29T21:16:54.123Z",
        u"2100-02-29T21:16:54.123Z",
        u"2026-12-18T24:00:00.000Z",
        u"2026-12-18T23:60:00.000Z",
        u"2026-12-18T23:59:60.000Z",
        u"1600-12-31T23:59:59.999Z",
        u"+026-12-18T21:16:54.123Z",
        u"2026-12-18T21:16:5a.123Z",
        u"\uFF12026-12-18T21:16:54.123Z",
    };
    for (const char16_t* text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
        std::int64_t read = 42;
        EXPECT_FALSE(parse(text, read));
        EXPECT_EQ(read, 42);
    }
    std::int64_t leap = 0;
    EXPECT_TRUE(parse(u"2024-02-29T00:00:00.000Z", leap));
    EXPECT_TRUE(parse(u"2000-02-29T00:00:00.000Z", leap));
}

}  // namespace
}  // namespace ludra
