// SPDX-License-Identifier: GPL-3.0-or-later
#include "learning/CalendarDay.h"

#include <climits>
#include <ctime>

// Day numbers stay far enough inside int that the difference of two never
// overflows, whatever time a file claims.
static constexpr long long DAY_LIMIT = INT_MAX / 2;

static int Clamp(long long days)
{
    return static_cast<int>(days < -DAY_LIMIT ? -DAY_LIMIT : (days > DAY_LIMIT ? DAY_LIMIT : days));
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
static long long DaysFromCivil(long long year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

int CalendarDay(long long unixSeconds)
{
    const std::time_t when = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
    {
        // Outside what the C library can convert: the day in UTC.
        const long long days = unixSeconds / 86400;
        return Clamp(unixSeconds < 0 && unixSeconds % 86400 != 0 ? days - 1 : days);
    }
    return Clamp(DaysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                               static_cast<unsigned>(local.tm_mday)));
}
