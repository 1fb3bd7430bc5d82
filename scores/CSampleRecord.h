// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A made-up learning record of a class that played all school year, for the
// report's benchmark, its browser test and for trying the report before
// anyone has played: scores.db with the scores table and the record's
// tables, filled the way the game fills them. Children get better over the
// year, large factors are harder than small ones, and most tasks come from
// the 1-10 tables (some division, a few from the ranges 20 and 99).
class CSampleRecord
{
public:
    int children = 30;
    int outcomes = 50000;
    int schoolDays = 190;  // weekdays, from firstDay on
    // Weeks of holiday in the middle of the year, when nobody plays.
    int holidayWeeks = 2;
    unsigned seed = 12;
    // The first school day, 00:00 UTC of a weekday; 0: the school year
    // that ends on the last weekday before the day it is written (by the
    // calendar, CalendarNow), so that no game is dated after it (the
    // holiday counted in).
    long long firstDay = 0;

    // The first school day of the year of schoolDays weekdays whose last
    // day is the last weekday before the UTC day of now.
    static long long FirstDayEndingBefore(long long now, int schoolDays);
    // The day of school day index (0 the first): firstDay plus that many
    // weekdays, weekends skipped (00:00 UTC).
    static long long SchoolDate(long long firstDay, int index);

    // Writes the record into a new file at path (it must not exist yet).
    // False with a sentence in error; the file may then be half written.
    bool Write(const std::string& path, std::string& error) const;
};
