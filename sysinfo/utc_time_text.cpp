/*
 * Splits the tick count into whole days and milliseconds of the day, turns the days into a
 * calendar date, then writes each field at a pointer that moves left to right. The text is emptied
 * before either range check, so a refused time leaves it terminated.
 */
#include "sysinfo/utc_time_text.h"

namespace ludra {
namespace {

constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDaysFrom1601To1970 = 134'774;

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

// The proleptic Gregorian date `days` after 1970-01-01 (days may be negative).
CivilDate civilFromDays(std::int64_t days) {
    days += 719'468;  // from 0000-03-01
    // Division truncates toward zero, so negative days are lowered first to round down: day -1
    // gets era -1 and dayOfEra 146,096.
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t dayOfEra = days - era * 146'097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // Years here start in March, putting the leap day last; January and February therefore belong
    // to the next calendar year. 1970-01-01 has dayOfYear 306 in March-year 1969.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Fills from the right, padding with zeros: 7 in three places gives "007". Digits beyond `count`
// are dropped.
char16_t* digits(char16_t* at, std::int64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
    return at + count;
}

}  // namespace

int formatUtcTime(std::int64_t fileTime, char16_t (&text)[kUtcTimeUnits + 1]) {
    text[0] = 0;
    if (fileTime <= 0) return 0;
    const std::int64_t milliseconds = fileTime / kTicksPerMillisecond;
    const std::int64_t days = milliseconds / kMillisecondsPerDay;
    std::int64_t ofDay = milliseconds % kMillisecondsPerDay;
    const CivilDate date = civilFromDays(days - kDaysFrom1601To1970);
    // A fifth year digit would be lost, 10000 becoming "0000".
    if (date.year > 9999) return 0;

    char16_t* at = digits(text, date.year, 4);
    *at++ = u'-';
    at = digits(at, date.month, 2);
    *at++ = u'-';
    at = digits(at, date.day, 2);
    *at++ = u'T';
    at = digits(at, ofDay / 3'600'000, 2);
    ofDay %= 3'600'000;
    *at++ = u':';
    at = digits(at, ofDay / 60'000, 2);
    ofDay %= 60'000;
    *at++ = u':';
    at = digits(at, ofDay / 1000, 2);
    *at++ = u'.';
    at = digits(at, ofDay % 1000, 3);
    *at++ = u'Z';
    *at = 0;
    return kUtcTimeUnits;
}

}  // namespace ludra
