// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CSampleRecord.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <vector>

#include "scores/LearningRecordSchema.h"
#include "scores/OpenUntrustedDatabase.h"
#include "scores/WriteGameRecord.h"
#include "shell/CalendarTime.h"

// Creates a new score database and fills it with invented children and their games. Write plans
// each child's share of the outcomes, spreads the games over school days, draws the tasks and
// hands each finished game to WriteGameRecord; games that end in gameover also get a row in
// scores. All rows go into one transaction. Every draw comes from one generator started with seed,
// so adding or moving a draw changes the data after it.
static const char* const CREATE_SCORES =
    "create table if not exists scores (id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);";
static const char* const INSERT_SCORE = "insert into scores(name, score) values(?, ?);";

// Write picks from this list with % 30 and / 30, so its length and those numbers must change
// together.
static const char* const NAMES[] = {
    "Anna",  "Ben",   "Carla", "David", "Emil",  "Finja", "Greta", "Hannes", "Ida",   "Jonas",
    "Klara", "Leon",  "Mia",   "Noah",  "Olga",  "Paul",  "Quirin", "Rosa",  "Sami",  "Tilda",
    "Uwe",   "Vera",  "Wanda", "Xaver", "Yara",  "Zoe",   "Ali",   "Bea",    "Cem",   "Dana",
};

namespace
{

// The score statement of one write, finalised whatever happens.
struct ScoreStatement
{
    sqlite3_stmt* score = nullptr;
    ~ScoreStatement()
    {
        sqlite3_finalize(score);
    }
};

// With factors 6 and 7 a task is 6 x 7 = 42, or 42 : 6 = 7, or 42 : 7 = 6. The factors are kept
// because the difficulty is judged by them and not by the product.
struct Task
{
    int lhs;
    char op;
    int rhs;
    int result;
    int range;
    int a; // the two factors behind the task
    int b;
};

Task DrawTask(std::mt19937& random)
{
    const int kind = std::uniform_int_distribution<int>(0, 99)(random);
    // Kinds 0 to 84 use factors up to 10, 85 to 94 up to 20 and 95 to 99 up to 99. Multiplication
    // gets 0 to 59 and the even kinds from 86, so 67 in 100.
    const int range = kind < 85 ? 10 : (kind < 95 ? 20 : 99);
    const bool multiply = kind < 60 || (kind >= 85 && kind % 2 == 0);
    std::uniform_int_distribution<int> factor(1, range);
    const int a = factor(random);
    const int b = factor(random);
    if (multiply)
        return Task{a, 'x', b, a * b, range, a, b};
    const bool divideByA = random() % 2 == 0;
    return Task{a * b, ':', divideByA ? a : b, divideByA ? b : a, range, a, b};
}

constexpr long long DAY = 86400;

// Monday 0 to Sunday 6 of a UTC day number (1 January 1970 was a Thursday).
int Weekday(long long day)
{
    // Day 0 gives 3, Thursday. The second + 7 is for days before 1970, where % can give a negative
    // remainder: day -4 becomes -1 and then 6, Sunday.
    return static_cast<int>(((day + 3) % 7 + 7) % 7);
}

} // namespace

// Gives the midnight of the weekday index school days after firstDay, which must itself be a
// weekday. From a Thursday (3), index 2 gives 5 weekdays: one full week and 0 more, the next
// Monday.
long long CSampleRecord::SchoolDate(long long firstDay, int index)
{
    const long long first = firstDay / DAY;
    // Counted from the Monday of the first day's week, in weekdays.
    const long long weekdays = Weekday(first) + index;
    return (first - Weekday(first) + weekdays / 5 * 7 + weekdays % 5) * DAY;
}

long long CSampleRecord::FirstDayEndingBefore(long long now, int schoolDays)
{
    long long last = now / DAY - 1;
    while (Weekday(last) > 4)
        --last;
    // Back from the last day: the first day is schoolDays - 1 weekdays
    // earlier.
    const int back = std::max(0, schoolDays - 1);
    // Counts in weekdays from last's Monday and borrows whole weeks of 5 when that is negative.
    // Last on a Wednesday (2) with 5 school days: 2 - 4 = -2, one week back, weekday 3, the
    // Thursday before.
    const long long lastWeekdays = Weekday(last) - back;
    const long long weeksBack = lastWeekdays >= 0 ? 0 : (-lastWeekdays + 4) / 5;
    const long long weekday = lastWeekdays + weeksBack * 5;
    return (last - Weekday(last) - weeksBack * 7 + weekday) * DAY;
}

bool CSampleRecord::Write(const std::string& path, std::string& error) const
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
    {
        error = path + " exists already";
        return false;
    }
    sqlite3* db = nullptr;
    if (OpenUntrustedDatabase(path.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db) != SQLITE_OK)
    {
        error = std::string("cannot create ") + path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return false;
    }

    bool ok = sqlite3_exec(db, CREATE_SCORES, nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, LEARNING_RECORD_SCHEMA, nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK;
    {
        // The inner block finalises the statement before sqlite3_close, which refuses to close a
        // connection with open statements.
        ScoreStatement statements;
        ok = ok && sqlite3_prepare_v2(db, INSERT_SCORE, -1, &statements.score, nullptr) == SQLITE_OK;

        // Whole weeks in seconds, so games moved by it stay on weekdays. A computed first day is
        // moved back by the same amount, which keeps the last day before today.
        const long long holiday = static_cast<long long>(std::max(0, holidayWeeks)) * 7 * DAY;
        const long long first =
            firstDay != 0 ? firstDay : FirstDayEndingBefore(CalendarNow(), schoolDays) - holiday;
        std::mt19937 random(seed);
        const int perChild = children > 0 ? outcomes / children : 0;
        for (int child = 0; ok && child < children; ++child)
        {
            std::string name = NAMES[child % 30];
            if (child >= 30)
                name += " " + std::to_string(child / 30 + 1);
            // The first children take the remainder: 100 outcomes for 3 children give 34, 33 and
            // 33.
            int quota = perChild + (child < outcomes - perChild * children ? 1 : 0);
            const double ability = std::uniform_real_distribution<double>(0.45, 0.8)(random);
            const double pace = std::uniform_real_distribution<double>(0.8, 1.3)(random);

            // Games of about 30 apples, spread over the school days.
            const int games = std::max(1, quota / 30);
            std::vector<int> days;
            std::uniform_int_distribution<int> day(0, std::max(0, schoolDays - 1));
            for (int g = 0; g < games; ++g)
                days.push_back(day(random));
            std::sort(days.begin(), days.end());

            for (int g = 0; ok && g < games; ++g)
            {
                const double progress = schoolDays > 1 ? static_cast<double>(days[g]) / (schoolDays - 1) : 1.0;
                const long long date = SchoolDate(first, days[g]) + (days[g] >= schoolDays / 2 ? holiday : 0);
                const long long started =
                    date + 14 * 3600 + std::uniform_int_distribution<int>(0, 4 * 3600)(random) + g % 3 * 600;
                // The last game takes all that is left, so the child's quota is met exactly. The
                // others draw 15 to 45, bounded by what is left, so a late game can have no
                // apples.
                const int count = g + 1 == games ? quota : std::min(quota, 15 + static_cast<int>(random() % 31));
                quota -= count;

                // The game as the game itself would record it.
                GameRecord record;
                record.name = name;
                record.started = started;
                record.ended = started + 60 + count * 8;
                int answered = 0;
                for (int i = 0; i < count; ++i)
                {
                    const Task task = DrawTask(random);
                    // 9 x 8 gives 0.025 * 17 - 0.25 = 0.175, and 72 : 8 gives 0.08 more. With
                    // ability 0.6 and progress 0.5 the chance for 9 x 8 is 0.6 + 0.15 - 0.175 =
                    // 0.575.
                    const double difficulty = 0.025 * (std::min(task.a, 12) + std::min(task.b, 12)) +
                                              (task.a > 10 || task.b > 10 ? 0.25 : 0.0) +
                                              (task.op == ':' ? 0.08 : 0.0) - 0.25;
                    const double chance = std::clamp(ability + 0.3 * progress - difficulty, 0.05, 0.98);
                    const bool hit = std::uniform_real_distribution<double>(0, 1)(random) < chance;
                    const double time = std::clamp(pace * (16.0 - 11.0 * chance) +
                                                       std::normal_distribution<double>(0.0, 2.0)(random),
                                                   1.5, 21.5);
                    const bool horse = random() % 10 < 7;
                    const int kind = hit ? OUTCOME_ANSWERED : (horse ? OUTCOME_HORSE : OUTCOME_FELL);
                    record.outcomes.push_back(TaskOutcome{task.lhs, task.op, task.rhs, task.result, task.range,
                                                          kind, static_cast<float>(time)});
                    if (hit)
                        ++answered;
                }
                const int score = answered * 300;
                const bool gameOver = random() % 10 < 8;
                record.score = score;
                record.wrongAnswers = static_cast<int>(random() % 4);
                record.ending = gameOver ? "gameover" : "f2";
                ok = ok && WriteGameRecord(db, record);

                if (ok && gameOver)
                {
                    // A statement that has been stepped must be reset before new values can be
                    // bound.
                    ok = ok && sqlite3_reset(statements.score) == SQLITE_OK;
                    ok = ok &&
                         sqlite3_bind_text(statements.score, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
                    ok = ok && sqlite3_bind_int(statements.score, 2, score) == SQLITE_OK;
                    ok = ok && sqlite3_step(statements.score) == SQLITE_DONE;
                }
            }
        }
    }
    // Skipped after a failure; closing the connection then rolls the rows back.
    ok = ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        error = std::string("cannot write the sample record into ") + path + ": " + sqlite3_errmsg(db);
    sqlite3_close(db);
    return ok;
}
