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

// The days from 1970-01-01 to the proleptic Gregorian date (the inverse of
// civilFromDays).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

int daysInMonth(std::int64_t year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The number written in `count` ASCII digits at `at`; -1 when one is no digit.
int digitsAt(const char16_t* at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (at[i] < u'0' || at[i] > u'9') return -1;
        value = value * 10 + (at[i] - u'0');
    }
    return value;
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

bool parseUtcTime(const char16_t* units, std::int32_t count, std::int64_t& fileTime) {
    if (units == nullptr || count != kUtcTimeUnits) return false;
    // Where the separators of "2026-12-18T21:16:54.123Z" stand.
    constexpr struct {
        int at;
        char16_t unit;
    } kSeparators[] = {{4, u'-'},  {7, u'-'},  {10, u'T'}, {13, u':'},
                       {16, u':'}, {19, u'.'}, {23, u'Z'}};
    for (const auto& separator : kSeparators) {
        if (units[separator.at] != separator.unit) return false;
    }
    const int year = digitsAt(units, 4);
    const int month = digitsAt(units + 5, 2);
    const int day = digitsAt(units + 8, 2);
    const int hour = digitsAt(units + 11, 2);
    const int minute = digitsAt(units + 14, 2);
    const int second = digitsAt(units + 17, 2);
    const int millisecond = digitsAt(units + 20, 3);
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0) {
        return false;
    }
    const std::int64_t days = daysFromCivil(year, month, day) + kDaysFrom1601To1970;
    const std::int64_t ofDay =
        ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + millisecond;
    fileTime = (days * kMillisecondsPerDay + ofDay) * kTicksPerMillisecond;
    return true;
}

}  // namespace ludra
