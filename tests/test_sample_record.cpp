// SPDX-License-Identifier: GPL-3.0-or-later
// The made-up school year (ombrelux_sample_record) is dated by the calendar
// it is written on: it ends on the last weekday before that day, so no game
// lies after a page made the same day, and its school days are weekdays
// with a holiday in the middle.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "scores/CSampleRecord.h"
#include "shell/CalendarTime.h"

namespace
{

constexpr long long DAY = 86400;
// Tuesday 15 December 2026, 10:00 UTC.
constexpr long long TUESDAY = 1797328800;

// Monday 0 to Sunday 6 of a moment (UTC).
int Weekday(long long when)
{
    return static_cast<int>((when / DAY + 3) % 7);
}

TEST(SampleRecord, SchoolDaysAreWeekdaysEndingBeforeTheDayItIsMade)
{
    const struct
    {
        const char* what;
        long long now;
        long long lastDay; // 00:00 UTC of the year's last school day
    } cases[] = {
        {"a Tuesday: Monday before", TUESDAY, TUESDAY - 10 * 3600 - DAY},
        {"a Monday: the Friday before", TUESDAY - DAY, TUESDAY - 10 * 3600 - 4 * DAY},
        {"a Sunday: the Friday before", TUESDAY - 2 * DAY, TUESDAY - 10 * 3600 - 4 * DAY},
        {"a Saturday, one second after midnight: Friday", TUESDAY - 10 * 3600 - 3 * DAY + 1,
         TUESDAY - 10 * 3600 - 4 * DAY},
    };
    for (const auto& c : cases)
        for (int schoolDays : {1, 5, 7, 190})
        {
            const long long first = CSampleRecord::FirstDayEndingBefore(c.now, schoolDays);
            EXPECT_EQ(c.lastDay, CSampleRecord::SchoolDate(first, schoolDays - 1))
                << c.what << ", " << schoolDays << " school days";
            EXPECT_LT(Weekday(first), 5) << c.what;
            EXPECT_EQ(0, first % DAY) << c.what;
        }
    // Weekends are skipped: from a Thursday, the third school day is Monday.
    const long long thursday = TUESDAY - 10 * 3600 + 2 * DAY;
    EXPECT_EQ(thursday + 4 * DAY, CSampleRecord::SchoolDate(thursday, 2));
    EXPECT_EQ(thursday + 7 * DAY, CSampleRecord::SchoolDate(thursday, 5));
}

TEST(SampleRecord, WrittenOnTheCalendarNoGameLiesAfterIt)
{
    const std::string dir = test::MakeTempDir();
    const std::string path = dir + "/scores.db";
    SetCalendarNowSource([] { return TUESDAY; });
    CSampleRecord sample;
    sample.children = 4;
    sample.outcomes = 4000;
    std::string error;
    const bool written = sample.Write(path, error);
    SetCalendarNowSource(nullptr);
    ASSERT_TRUE(written) << error;

    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    std::vector<long long> starts;
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "select started from games order by started", -1, &statement, nullptr));
    while (sqlite3_step(statement) == SQLITE_ROW)
        starts.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    test::RemoveTree(dir);

    ASSERT_FALSE(starts.empty());
    EXPECT_LT(starts.back(), TUESDAY - 10 * 3600) << "the last game: before the day it was made";
    EXPECT_GT(starts.back(), TUESDAY - 8 * DAY) << "the last game: within the week before";
    // 190 school days are 38 weeks, with the holiday 40.
    EXPECT_GT(starts.front(), TUESDAY - 41 * 7 * DAY);
    long long widestGap = 0;
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        EXPECT_LT(Weekday(starts[i]), 5) << "game " << i << " on a weekend";
        if (i > 0)
            widestGap = std::max(widestGap, starts[i] - starts[i - 1]);
    }
    EXPECT_GE(widestGap, 2 * 7 * DAY) << "the two weeks of holiday";
}

} // namespace
