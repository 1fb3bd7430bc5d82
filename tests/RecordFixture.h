// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// Score databases for the report's tests, written the way the game writes
// them: the scores table, the learning record's tables from the shared
// schema, and rows from a table of outcomes.
namespace test
{

// One apple of a fixture: whose game, when it started (Unix seconds), the
// task, how it ended ("answered", "horse", "fell") and for answered ones the
// seconds (a negative value stores NULL).
struct FixtureOutcome
{
    std::string name;
    long long started;
    int lhs;
    char op;
    int rhs;
    const char* outcome;
    double seconds;
    int range = 10;
};

struct FixtureScore
{
    std::string name;
    int score;
};

// A database with scores and the record: one games row per distinct
// (name, started), outcomes in the order given.
void WriteRecordDatabase(const std::string& path, const std::vector<FixtureOutcome>& outcomes,
                         const std::vector<FixtureScore>& scores = {});
// An old database: only the scores table, with these rows.
void WriteScoresOnlyDatabase(const std::string& path, const std::vector<FixtureScore>& scores);
// Runs SQL on the file (for faults the tests make on purpose).
void ExecSql(const std::string& path, const std::string& sql);

} // namespace test
