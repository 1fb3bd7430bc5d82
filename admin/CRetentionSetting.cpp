// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/CRetentionSetting.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

// Finds the retention period in months and works out the dates that follow from it. Read deals
// with the file and hands its text to Parse, which accepts nothing but valid month lines. Cutoff
// goes back from a moment by calendar months, and KeptUntil calls it repeatedly to answer the
// opposite question for one game. Nothing is kept between calls.
const char* const CRetentionSetting::DEFAULT_FILE = "/etc/ombrelux/aufbewahrung.conf";

static std::string Trim(const std::string& text)
{
    // Stripping \r lets files with Windows line ends through. Blank text returns early, since
    // substr would throw if it started at npos.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool CRetentionSetting::Parse(const std::string& text, int& months, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool found = false;
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber)
    {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t equals = line.find('=');
        const std::string key = equals == std::string::npos ? line : Trim(line.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : Trim(line.substr(equals + 1));
        // At most three digits keep std::stoi from throwing below: 1000 fails here, while 121
        // passes and then fails the range check.
        const bool digits = !value.empty() && value.size() <= 3 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        if (key != "monate" || !digits || std::stoi(value) < MIN_MONTHS || std::stoi(value) > MAX_MONTHS)
        {
            error = "Zeile " + std::to_string(lineNumber) + " nicht verstanden: „" + line + "“ (erwartet: monate = " +
                    std::to_string(MIN_MONTHS) + " bis " + std::to_string(MAX_MONTHS) + ")";
            return false;
        }
        // With several valid lines the last one counts, but one bad line anywhere fails the whole
        // text. months is set only at the end, so it stays unchanged on failure.
        number = std::stoi(value);
        found = true;
    }
    months = found ? number : DEFAULT_MONTHS;
    return true;
}

bool CRetentionSetting::Read(const std::string& path, int& months, std::string& error)
{
    struct stat info;
    // Only a missing file means the default; a file that exists but cannot be opened is an error.
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT)
    {
        months = DEFAULT_MONTHS;
        return true;
    }
    std::ifstream file(path, std::ios::binary);
    // On Linux a directory may open as a stream, so the file type is checked as well.
    if (!file || !S_ISREG(info.st_mode))
    {
        error = "Kann die Einstellung " + path + " nicht lesen: " +
                (file ? std::string("keine Datei") : std::string(std::strerror(errno)));
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!Parse(text.str(), months, error))
    {
        error = "Die Einstellung " + path + ": " + error;
        return false;
    }
    return true;
}

static bool IsLeap(long long year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

long long CRetentionSetting::Cutoff(long long now, int months)
{
    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm day{};
    gmtime_r(&seconds, &day);
    // tm_mon counts from 0. For March 2025 and 18 months this is 2 - 18 = -16, and the loop adds
    // 12 twice to reach 8 in 2023, which is September. months must not be negative, as only values
    // below 0 are brought back into the range of LENGTHS.
    long long month = day.tm_mon - months;
    long long year = day.tm_year + 1900LL;
    while (month < 0)
    {
        month += 12;
        --year;
    }
    static const int LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int length = LENGTHS[month] + (month == 1 && IsLeap(year) ? 1 : 0);
    day.tm_year = static_cast<int>(year - 1900);
    day.tm_mon = static_cast<int>(month);
    // Without this timegm would carry the surplus days over and turn 31 February into a day in
    // March.
    if (day.tm_mday > length)
        day.tm_mday = length;
    return static_cast<long long>(timegm(&day));
}

long long CRetentionSetting::KeptUntil(long long ended, int months)
{
    // The cutoff only grows with now: the first now whose cutoff is past
    // ended, found by halving between ended and ended plus a month more.
    long long low = ended;
    // One month more than months, at 31 days each, is longer than any such run of calendar months,
    // so the cutoff at high lies past ended.
    long long high = ended + (months + 1LL) * 31 * 24 * 3600;
    while (low < high)
    {
        const long long middle = low + (high - low) / 2;
        // The comparison is strict because a game that ended exactly at the cutoff stays: with 1
        // month, one that ended on 10 March at 12:00:00 UTC gives 10 April at 12:00:01.
        if (Cutoff(middle, months) > ended)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}
