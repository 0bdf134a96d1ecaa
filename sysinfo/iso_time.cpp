/*
 * Turns a 100-nanosecond count into fixed-width text by integer arithmetic alone. formatIsoTime
 * splits the capped seconds into days and a second of the day, and civilFromDays makes the days a
 * date. Each call of digits then returns the place where the next separator goes.
 */
#include "sysinfo/iso_time.h"

namespace ludra {
namespace {

constexpr std::uint64_t kIntervalsPerSecond = 10'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDays1601To1970 = 134'774;
// 10000-01-01T00:00:00Z in seconds since 1601.
constexpr std::uint64_t kYear10000 = 265'046'774'400;

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01.
CivilDate civilFromDays(std::int64_t days) {
    // Counts from 0000-03-01 instead, so that a leap day comes last in its shifted year.
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
    // Leap days are taken out before dividing: day 1460, the last of the fourth year, gives (1460
    // - 1) / 365 = 3, not 4.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0: day 31 gives 157 / 153 = 1, April, and the next line gives 31
    // - 31 + 1 = 1.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

char16_t* digits(char16_t* at, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
    return at + width;
}

}  // namespace

void formatIsoTime(std::uint64_t fileTime, char16_t (&text)[kIsoTimeRoom]) {
    std::uint64_t seconds = fileTime / kIntervalsPerSecond;
    // A fifth year digit would not fit the text.
    if (seconds >= kYear10000) seconds = kYear10000 - 1;
    const auto days = static_cast<std::int64_t>(seconds / kSecondsPerDay);
    const auto secondOfDay = static_cast<unsigned>(seconds % kSecondsPerDay);
    const CivilDate date = civilFromDays(days - kDays1601To1970);

    char16_t* at = digits(text, static_cast<std::uint64_t>(date.year), 4);
    *at++ = u'-';
    at = digits(at, date.month, 2);
    *at++ = u'-';
    at = digits(at, date.day, 2);
    *at++ = u'T';
    at = digits(at, secondOfDay / 3600, 2);
    *at++ = u':';
    at = digits(at, secondOfDay / 60 % 60, 2);
    *at++ = u':';
    at = digits(at, secondOfDay % 60, 2);
    *at++ = u'Z';
    *at = 0;
}

}  // namespace ludra
