// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CSampleRecord.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <vector>

#include "scores/LearningRecordSchema.h"

static const char* const CREATE_SCORES =
    "create table if not exists scores (id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);";
static const char* const INSERT_SCORE = "insert into scores(name, score) values(?, ?);";
static const char* const INSERT_GAME =
    "insert into games(name, started, ended, score, wrongAnswers, ending) values(?, ?, ?, ?, ?, ?);";
static const char* const INSERT_OUTCOME =
    "insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)"
    " values(?, ?, ?, ?, ?, ?, ?, ?);";

static const char* const NAMES[] = {
    "Anna",  "Ben",   "Carla", "David", "Emil",  "Finja", "Greta", "Hannes", "Ida",   "Jonas",
    "Klara", "Leon",  "Mia",   "Noah",  "Olga",  "Paul",  "Quirin", "Rosa",  "Sami",  "Tilda",
    "Uwe",   "Vera",  "Wanda", "Xaver", "Yara",  "Zoe",   "Ali",   "Bea",    "Cem",   "Dana",
};

namespace
{

// The statements of one write, finalised whatever happens.
struct Statements
{
    sqlite3_stmt* score = nullptr;
    sqlite3_stmt* game = nullptr;
    sqlite3_stmt* outcome = nullptr;
    ~Statements()
    {
        sqlite3_finalize(score);
        sqlite3_finalize(game);
        sqlite3_finalize(outcome);
    }
};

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

} // namespace

bool CSampleRecord::Write(const std::string& path, std::string& error) const
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
    {
        error = path + " exists already";
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
    {
        error = std::string("cannot create ") + path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return false;
    }

    bool ok = sqlite3_exec(db, CREATE_SCORES, nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, LEARNING_RECORD_SCHEMA, nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK;
    {
        Statements statements;
        ok = ok && sqlite3_prepare_v2(db, INSERT_SCORE, -1, &statements.score, nullptr) == SQLITE_OK &&
             sqlite3_prepare_v2(db, INSERT_GAME, -1, &statements.game, nullptr) == SQLITE_OK &&
             sqlite3_prepare_v2(db, INSERT_OUTCOME, -1, &statements.outcome, nullptr) == SQLITE_OK;

        std::mt19937 random(seed);
        const int perChild = children > 0 ? outcomes / children : 0;
        for (int child = 0; ok && child < children; ++child)
        {
            std::string name = NAMES[child % 30];
            if (child >= 30)
                name += " " + std::to_string(child / 30 + 1);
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
                // Weekdays only: five school days to a calendar week.
                const long long date = firstDay + (days[g] / 5 * 7 + days[g] % 5) * 86400LL;
                const long long started =
                    date + 14 * 3600 + std::uniform_int_distribution<int>(0, 4 * 3600)(random) + g % 3 * 600;
                const int count = g + 1 == games ? quota : std::min(quota, 15 + static_cast<int>(random() % 31));
                quota -= count;

                int answered = 0;
                struct Outcome
                {
                    Task task;
                    bool hit;
                    bool horse;
                    double seconds;
                };
                std::vector<Outcome> apples;
                for (int i = 0; i < count; ++i)
                {
                    const Task task = DrawTask(random);
                    const double difficulty = 0.025 * (std::min(task.a, 12) + std::min(task.b, 12)) +
                                              (task.a > 10 || task.b > 10 ? 0.25 : 0.0) +
                                              (task.op == ':' ? 0.08 : 0.0) - 0.25;
                    const double chance = std::clamp(ability + 0.3 * progress - difficulty, 0.05, 0.98);
                    const bool hit = std::uniform_real_distribution<double>(0, 1)(random) < chance;
                    const double time = std::clamp(pace * (16.0 - 11.0 * chance) +
                                                       std::normal_distribution<double>(0.0, 2.0)(random),
                                                   1.5, 21.5);
                    apples.push_back(Outcome{task, hit, random() % 10 < 7, time});
                    if (hit)
                    {
                        ++answered;
                    }
                }
                const int score = answered * 300;
                const bool gameOver = random() % 10 < 8;

                ok = ok && sqlite3_reset(statements.game) == SQLITE_OK;
                ok = ok && sqlite3_bind_text(statements.game, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
                ok = ok && sqlite3_bind_int64(statements.game, 2, started) == SQLITE_OK;
                ok = ok && sqlite3_bind_int64(statements.game, 3, started + 60 + count * 8) == SQLITE_OK;
                ok = ok && sqlite3_bind_int(statements.game, 4, score) == SQLITE_OK;
                ok = ok && sqlite3_bind_int(statements.game, 5, static_cast<int>(random() % 4)) == SQLITE_OK;
                const char* ending = gameOver ? "gameover" : "f2";
                ok = ok && sqlite3_bind_text(statements.game, 6, ending, -1, SQLITE_STATIC) == SQLITE_OK;
                ok = ok && sqlite3_step(statements.game) == SQLITE_DONE;
                const sqlite3_int64 game = sqlite3_last_insert_rowid(db);

                for (const Outcome& apple : apples)
                {
                    if (!ok)
                        break;
                    const char op[2] = {apple.task.op, '\0'};
                    sqlite3_stmt* s = statements.outcome;
                    ok = ok && sqlite3_reset(s) == SQLITE_OK;
                    ok = ok && sqlite3_bind_int64(s, 1, game) == SQLITE_OK;
                    ok = ok && sqlite3_bind_int(s, 2, apple.task.lhs) == SQLITE_OK;
                    ok = ok && sqlite3_bind_text(s, 3, op, -1, SQLITE_TRANSIENT) == SQLITE_OK;
                    ok = ok && sqlite3_bind_int(s, 4, apple.task.rhs) == SQLITE_OK;
                    ok = ok && sqlite3_bind_int(s, 5, apple.task.result) == SQLITE_OK;
                    ok = ok && sqlite3_bind_int(s, 6, apple.task.range) == SQLITE_OK;
                    const char* outcome = apple.hit ? "answered" : (apple.horse ? "horse" : "fell");
                    ok = ok && sqlite3_bind_text(s, 7, outcome, -1, SQLITE_STATIC) == SQLITE_OK;
                    ok = ok && (apple.hit ? sqlite3_bind_double(s, 8, apple.seconds) : sqlite3_bind_null(s, 8)) ==
                                   SQLITE_OK;
                    ok = ok && sqlite3_step(s) == SQLITE_DONE;
                }
                if (ok && gameOver)
                {
                    ok = ok && sqlite3_reset(statements.score) == SQLITE_OK;
                    ok = ok &&
                         sqlite3_bind_text(statements.score, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
                    ok = ok && sqlite3_bind_int(statements.score, 2, score) == SQLITE_OK;
                    ok = ok && sqlite3_step(statements.score) == SQLITE_DONE;
                }
            }
        }
    }
    ok = ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        error = std::string("cannot write the sample record into ") + path + ": " + sqlite3_errmsg(db);
    sqlite3_close(db);
    return ok;
}
