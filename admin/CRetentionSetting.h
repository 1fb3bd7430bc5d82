// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// How long the game keeps what it stored about a child: a number of months
// after each game. A school sets it in /etc/ombrelux/aufbewahrung.conf, a
// line "monate = 18" (blank lines and lines starting with # are skipped);
// without the file it is 18. The class server keeps its own setting in its
// settings table and counts the same way: the cutoff is now minus that many
// calendar months in UTC, on the last day of a month that is shorter (31
// August minus 6 months is 28 or 29 February); a game that ended before
// the cutoff goes, one that ended at it stays.
class CRetentionSetting
{
public:
    static constexpr int DEFAULT_MONTHS = 18;
    static constexpr int MIN_MONTHS = 1;
    static constexpr int MAX_MONTHS = 120;
    static const char* const DEFAULT_FILE;

    // The months of the file at path (DEFAULT_MONTHS without the file).
    // False with a German sentence in error when it cannot be read or says
    // anything else: then nothing is deleted on a guess.
    static bool Read(const std::string& path, int& months, std::string& error);
    // The same for the file's text.
    static bool Parse(const std::string& text, int& months, std::string& error);

    // The cutoff in Unix seconds for now (Unix seconds) and months.
    static long long Cutoff(long long now, int months);
    // When a game that ended at ended stops being kept (Unix seconds): the
    // first second whose cutoff passes it.
    static long long KeptUntil(long long ended, int months);
};
