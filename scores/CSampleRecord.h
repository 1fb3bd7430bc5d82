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
    unsigned seed = 12;
    long long firstDay = 1788134400; // Monday 31 August 2026, 00:00 UTC

    // Writes the record into a new file at path (it must not exist yet).
    // False with a sentence in error; the file may then be half written.
    bool Write(const std::string& path, std::string& error) const;
};
